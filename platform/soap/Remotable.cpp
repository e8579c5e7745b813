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

// n ASCII digits at pos, as a number; -1 when there are not.
static int asciiDigits(QStringView t, qsizetype pos, int n)
{
    if (pos + n > t.size())
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = t[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// A zone suffix of the form parseZone takes: nothing, "Z" or a sign, two digits, ':', two digits.
static bool isZoneForm(QStringView z)
{
    return z.isEmpty() || z == QLatin1String("Z") ||
           (z.size() == 6 && (z[0] == u'+' || z[0] == u'-') && asciiDigits(z, 1, 2) >= 0 && z[3] == u':' &&
            asciiDigits(z, 4, 2) >= 0);
}

void TXSDateTime::setContentText(const QString &text)
{
    // yyyy-mm-ddThh:mm:ss[.f{1,9}][zone], read by hand: answers carry thousands of them.
    const QStringView t = QStringView(text).trimmed();
    const int y = asciiDigits(t, 0, 4), mo = asciiDigits(t, 5, 2), dd = asciiDigits(t, 8, 2);
    const int h = asciiDigits(t, 11, 2), mi = asciiDigits(t, 14, 2), s = asciiDigits(t, 17, 2);
    if (t.size() < 19 || y < 0 || mo < 0 || dd < 0 || h < 0 || mi < 0 || s < 0 || t[4] != u'-' || t[7] != u'-' ||
        t[10] != u'T' || t[13] != u':' || t[16] != u':')
        malformed("date-time", text);
    qsizetype pos = 19;
    QString fraction;
    if (pos < t.size() && t[pos] == u'.') {
        const qsizetype from = ++pos;
        while (pos < t.size() && t[pos] >= u'0' && t[pos] <= u'9')
            ++pos;
        if (pos == from || pos - from > 9)
            malformed("date-time", text);
        fraction = t.mid(from, pos - from).toString();
    }
    const QStringView zone = t.mid(pos);
    const QDate d(y, mo, dd);
    std::optional<int> offset;
    bool zulu;
    if (!isZoneForm(zone) || !d.isValid() || h > 23 || mi > 59 || s > 59 || !parseZone(zone.toString(), offset, zulu))
        malformed("date-time", text);
    fDate = d;
    fHour = h;
    fMinute = mi;
    fSecond = s;
    fFraction = fraction;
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
