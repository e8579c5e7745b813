#include "platform/soap/Remotable.h"

#include "platform/core/Exception.h"
#include "platform/soap/SoapError.h"

#include <QRegularExpression>

namespace soap {

SoapFault::SoapFault(QString code, QString text, QString detail, QStringList subcodes)
    : Exception(QStringLiteral("SOAP fault %1: %2").arg(code, text)), fCode(std::move(code)),
      fText(std::move(text)), fDetail(std::move(detail)), fSubcodes(std::move(subcodes))
{
}

const char *kindName(Kind kind)
{
    switch (kind) {
    case Kind::String: return "string";
    case Kind::Int32: return "int32";
    case Kind::Int64: return "int64";
    case Kind::Boolean: return "Boolean";
    case Kind::Bytes: return "bytes";
    case Kind::Enum: return "enumeration";
    case Kind::Object: return "object";
    case Kind::Array: return "array";
    }
    return "?";
}

bool TypeInfo::inherits(const TypeInfo &other) const
{
    for (const TypeInfo *t = this; t; t = t->base ? &t->base() : nullptr)
        if (t == &other)
            return true;
    return false;
}

Content TypeInfo::effectiveContent() const
{
    for (const TypeInfo *t = this; t; t = t->base ? &t->base() : nullptr)
        if (t->content != Content::Elements)
            return t->content;
    return Content::Elements;
}

std::vector<TypeInfo::Slot> TypeInfo::allProperties() const
{
    std::vector<const TypeInfo *> chain;
    for (const TypeInfo *t = this; t; t = t->base ? &t->base() : nullptr)
        chain.push_back(t);
    std::vector<Slot> props;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const PropertyInfo &p : (*it)->properties)
            props.push_back({&p, *it});
    return props;
}

TRemotable::~TRemotable() = default;

const TypeInfo &TRemotable::staticType()
{
    static const TypeInfo info{"TRemotable", nullptr, &createInstance<TRemotable>, {}, Content::Elements};
    return info;
}

const TypeInfo &TRemotable::type() const
{
    return staticType();
}

QString TRemotable::contentText() const
{
    return {};
}

void TRemotable::setContentText(const QString &)
{
    throw EConvertError(QStringLiteral("%1 has no text content").arg(QLatin1String(type().name)));
}

namespace {

// Zone suffix of xs:date and xs:dateTime: nothing, "Z" or "+hh:mm" / "-hh:mm".
bool parseZone(const QString &zone, std::optional<int> &offset, bool &zulu)
{
    zulu = false;
    offset.reset();
    if (zone.isEmpty())
        return true;
    if (zone == QLatin1String("Z")) {
        zulu = true;
        offset = 0;
        return true;
    }
    const int h = zone.mid(1, 2).toInt();
    const int m = zone.mid(4, 2).toInt();
    if (h > 14 || m > 59 || (h == 14 && m != 0))
        return false;
    offset = (zone[0] == QLatin1Char('-') ? -1 : 1) * (h * 60 + m);
    return true;
}

QString zoneText(const std::optional<int> &offset, bool zulu)
{
    if (!offset)
        return {};
    if (zulu && *offset == 0)
        return QStringLiteral("Z");
    const int a = std::abs(*offset);
    return QStringLiteral("%1%2:%3")
        .arg(*offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(a / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'));
}

QString dateText(QDate d)
{
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// The text itself stays out of the message: it may come from a message with personal data.
[[noreturn]] void malformed(const char *what, const QString &)
{
    throw EConvertError(QStringLiteral("not a valid %1").arg(QLatin1String(what)));
}

} // namespace

const TypeInfo &TXSDateTime::staticType()
{
    static const TypeInfo info{"TXSDateTime", &TRemotable::staticType, &createInstance<TXSDateTime>, {},
                               Content::DateTime};
    return info;
}

const TypeInfo &TXSDateTime::type() const
{
    return staticType();
}

QTime TXSDateTime::time() const
{
    const int ms = fFraction.isEmpty() ? 0 : fFraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    return QTime(fHour, fMinute, fSecond, ms);
}

void TXSDateTime::setDateTime(QDate date, QTime time, std::optional<int> utcOffsetMinutes)
{
    fDate = date;
    fHour = time.hour();
    fMinute = time.minute();
    fSecond = time.second();
    fFraction = time.msec() ? QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0')) : QString();
    fOffset = utcOffsetMinutes;
    fZulu = utcOffsetMinutes && *utcOffsetMinutes == 0;
}

QString TXSDateTime::contentText() const
{
    QString s = dateText(fDate) + QStringLiteral("T%1:%2:%3")
                                      .arg(fHour, 2, 10, QLatin1Char('0'))
                                      .arg(fMinute, 2, 10, QLatin1Char('0'))
                                      .arg(fSecond, 2, 10, QLatin1Char('0'));
    if (!fFraction.isEmpty())
        s += QLatin1Char('.') + fFraction;
    return s + zoneText(fOffset, fZulu);
}

void TXSDateTime::setContentText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,9}))?(Z|[+-]\d{2}:\d{2})?$)"));
    const QString t = text.trimmed();
    const auto m = re.match(t);
    if (!m.hasMatch())
        malformed("date-time", text);
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
    std::optional<int> offset;
    bool zulu;
    if (!d.isValid() || h > 23 || mi > 59 || s > 59 || !parseZone(m.captured(8), offset, zulu))
        malformed("date-time", text);
    fDate = d;
    fHour = h;
    fMinute = mi;
    fSecond = s;
    fFraction = m.captured(7);
    fOffset = offset;
    fZulu = zulu;
}

const TypeInfo &TXSDate::staticType()
{
    static const TypeInfo info{"TXSDate", &TRemotable::staticType, &createInstance<TXSDate>, {}, Content::Date};
    return info;
}

const TypeInfo &TXSDate::type() const
{
    return staticType();
}

void TXSDate::setDate(QDate date, std::optional<int> utcOffsetMinutes)
{
    fDate = date;
    fOffset = utcOffsetMinutes;
    fZulu = utcOffsetMinutes && *utcOffsetMinutes == 0;
}

QString TXSDate::contentText() const
{
    return dateText(fDate) + zoneText(fOffset, fZulu);
}

void TXSDate::setContentText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(Z|[+-]\d{2}:\d{2})?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        malformed("date", text);
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    std::optional<int> offset;
    bool zulu;
    if (!d.isValid() || !parseZone(m.captured(4), offset, zulu))
        malformed("date", text);
    fDate = d;
    fOffset = offset;
    fZulu = zulu;
}

const TypeInfo &TXSDecimal::staticType()
{
    static const TypeInfo info{"TXSDecimal", &TRemotable::staticType, &createInstance<TXSDecimal>, {},
                               Content::Decimal};
    return info;
}

const TypeInfo &TXSDecimal::type() const
{
    return staticType();
}

void TXSDecimal::setValue(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        malformed("decimal", text);
    fText = t;
}

} // namespace soap
