/*
 * Provides the walks over class descriptions and the text forms of the date-time, date and decimal
 * objects. Reading a date goes through shared helpers in sequence: readDatePart() takes the date
 * and moves the position, the time follows for a date-time, and parseZone() must accept all that
 * remains. Fields are assigned only after every check has passed, so a failed read or set leaves
 * the old value in place. The setters apply the same limits on year and zone as the reader, which
 * keeps written values readable.
 */
#include "platform/soap/Remotable.h"

#include "platform/core/Exception.h"
#include "platform/soap/SoapError.h"
#include "platform/soap/XmlTree.h"

#include <QRegularExpression>

namespace soap {

// The base class is initialised first, so the message is built before code and text are moved into
// the fields.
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

// Compares descriptions by address, and a type counts as inheriting from itself.
bool TypeInfo::inherits(const TypeInfo &other) const
{
    for (const TypeInfo *t = this; t; t = t->base ? &t->base() : nullptr)
        if (t == &other)
            return true;
    return false;
}

// The nearest class with simple content decides, so a class derived from TXSDateTime that declares
// only properties is still handled as a date-time.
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
    // The chain runs from this class up to the root, so it is read backwards: for C derived from
    // B, the properties of B come before those of C.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const PropertyInfo &p : (*it)->properties)
            props.push_back({&p, *it});
    return props;
}

TRemotable::~TRemotable() = default;

const TypeInfo &TRemotable::staticType()
{
    // The null base marks the root and ends the walks up the class chain.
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
    // type() is virtual, so the message names the actual class of the object.
    throw EConvertError(QStringLiteral("%1 has no text content").arg(QLatin1String(type().name)));
}

namespace {

// n ASCII digits at pos, as a number; -1 when there are not.
int asciiDigits(QStringView t, qsizetype pos, int n)
{
    // Reading past the end is an ordinary -1, so callers may probe positions before they know the
    // text's length.
    if (pos < 0 || pos + n > t.size())
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = t[pos + i].unicode();
        // Compared by hand because QChar::isDigit() would also accept digits of other scripts.
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// Zone suffix of xs:date and xs:dateTime: nothing, "Z" or "+hh:mm" / "-hh:mm" up to 14:00 either way.
bool parseZone(QStringView zone, std::optional<int> &offset, bool &zulu)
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
    const int h = asciiDigits(zone, 1, 2);
    const int m = asciiDigits(zone, 4, 2);
    // The size is tested first, so the characters are indexed only in a text of exactly six.
    // "+14:00" passes and "+14:01" does not.
    if (zone.size() != 6 || (zone[0] != u'+' && zone[0] != u'-') || zone[3] != u':' || h < 0 || m < 0 || h > 14 ||
        m > 59 || (h == 14 && m != 0))
        return false;
    // The sign covers hours and minutes together: "-05:30" becomes -(5 * 60 + 30) = -330.
    offset = (zone[0] == u'-' ? -1 : 1) * (h * 60 + m);
    return true;
}

QString zoneText(const std::optional<int> &offset, bool zulu)
{
    if (!offset)
        return {};
    // "Z" and "+00:00" both have offset 0; the flag keeps them apart so that each is written as it
    // was read.
    if (zulu && *offset == 0)
        return QStringLiteral("Z");
    // The sign is taken from the whole offset, since the hours alone would lose it: -30 has 0
    // hours and must give "-00:30".
    const int a = std::abs(*offset);
    return QStringLiteral("%1%2:%3")
        .arg(*offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(a / 60, 2, 10, QLatin1Char('0'))
        .arg(a % 60, 2, 10, QLatin1Char('0'));
}

QString dateText(QDate d)
{
    // An invalid date has 0 for all its parts and would give "0000-00-00", so hasContent() has to
    // be asked before writing.
    return QStringLiteral("%1-%2-%3")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// The text itself stays out of the message: it may come from a message with personal data.
[[noreturn]] void malformed(const char *what)
{
    throw EConvertError(QStringLiteral("not a valid %1").arg(QLatin1String(what)));
}

// The first and last years the date types hold: four digits, as they are written.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

[[noreturn]] void yearOutOfRange(const char *what)
{
    throw EConvertError(QStringLiteral("a %1 outside the years %2 to %3, which the type cannot hold")
                            .arg(QLatin1String(what))
                            .arg(kFirstYear, 4, 10, QLatin1Char('0'))
                            .arg(kLastYear));
}

// "[-]yyyy-mm-dd" at the start of t, the date part of xs:date and xs:dateTime alike; pos is set past
// it. A year has four digits or more (no leading zero then) and may be negative: such a text is
// well formed, but a year the types cannot hold is refused as such.
QDate readDatePart(QStringView t, qsizetype &pos, const char *what)
{
    qsizetype p = t.startsWith(u'-') ? 1 : 0;
    const qsizetype yearFrom = p;
    while (p < t.size() && t[p] >= u'0' && t[p] <= u'9')
        ++p;
    const qsizetype yearDigits = p - yearFrom;
    // With "2024-02-29", p is 4 after the year, so the month is at 5, the day at 8 and the date
    // ends at 10.
    const int month = asciiDigits(t, p + 1, 2), day = asciiDigits(t, p + 4, 2);
    // The month and day tests come before t[p] and t[p + 3]: once both are numbers, the text is
    // known to reach that far.
    if (yearDigits < 4 || (yearDigits > 4 && t[yearFrom] == u'0') || month < 0 || day < 0 || t[p] != u'-' ||
        t[p + 3] != u'-')
        malformed(what);
    // A negative year or one of more than four digits becomes -1 and is refused below as out of
    // range, as is "0000". This also avoids converting a year too long for an int.
    const int year = yearFrom == 0 && yearDigits == 4 ? asciiDigits(t, 0, 4) : -1;
    if (year < kFirstYear || year > kLastYear)
        yearOutOfRange(what);
    // Catches days that the calendar lacks, such as 2023-02-29.
    const QDate d(year, month, day);
    if (!d.isValid())
        malformed(what);
    pos = p + 6;
    return d;
}

// What the setters take: only a value that is written in a form the reader reads back. A year has
// four digits and a zone is at most 14 hours away.
void requireWritable(QDate date, std::optional<int> utcOffsetMinutes, const char *what)
{
    // An invalid date passes, because it is how a caller clears the value.
    if (date.isValid() && (date.year() < kFirstYear || date.year() > kLastYear))
        yearOutOfRange(what);
    if (utcOffsetMinutes && std::abs(*utcOffsetMinutes) > 14 * 60)
        malformed(what);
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
    // Cuts to milliseconds without rounding: "5" is padded to 500 and "1239" gives 123. The full
    // digits stay in fFraction.
    const int ms = fFraction.isEmpty() ? 0 : fFraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    return QTime(fHour, fMinute, fSecond, ms);
}

void TXSDateTime::setDateTime(QDate date, QTime time, std::optional<int> utcOffsetMinutes)
{
    requireWritable(date, utcOffsetMinutes, "date-time");
    // An invalid time is let through only with an invalid date, when hasContent() is false and
    // there is nothing to write.
    if (date.isValid() && !time.isValid())
        malformed("date-time");
    fDate = date;
    fHour = time.hour();
    fMinute = time.minute();
    fSecond = time.second();
    // Padded to three digits, as 50 ms is ".050" and not ".50"; zero milliseconds leave the
    // fraction out.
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
    // [-]yyyy-mm-ddThh:mm:ss[.f+][zone], read by hand: answers carry thousands of them.
    const QStringView t = xmlTrimmed(text);
    qsizetype pos = 0;
    QDate d = readDatePart(t, pos, "date-time");
    const int h = asciiDigits(t, pos + 1, 2), mi = asciiDigits(t, pos + 4, 2), s = asciiDigits(t, pos + 7, 2);
    // pos stands at the "T". The digit tests come first because they prove that the text reaches
    // pos + 9, which makes the separators below it readable.
    if (h < 0 || mi < 0 || s < 0 || t[pos] != u'T' || t[pos + 3] != u':' || t[pos + 6] != u':')
        malformed("date-time");
    pos += 9;
    // The fraction is kept digit for digit: rounding it would carry into the seconds and days.
    QString fraction;
    bool fractionZero = true;
    if (pos < t.size() && t[pos] == u'.') {
        const qsizetype from = ++pos;
        for (; pos < t.size() && t[pos] >= u'0' && t[pos] <= u'9'; ++pos)
            fractionZero = fractionZero && t[pos] == u'0';
        // A dot needs at least one digit after it.
        if (pos == from)
            malformed("date-time");
        fraction = t.sliced(from, pos - from).toString();
    }
    std::optional<int> offset;
    bool zulu;
    // Hour 24 is accepted only as 24:00:00 with a fraction of zeros, and second 60 is refused.
    // parseZone() runs last; zulu is set whenever this test lets the text through.
    if (h > 24 || mi > 59 || s > 59 || (h == 24 && (mi || s || !fractionZero)) || !parseZone(t.sliced(pos), offset, zulu))
        malformed("date-time");
    int hour = h;
    if (h == 24) { // the end of a day is the start of the next, in the same zone
        // 2024-12-31T24:00:00 is stored, and later written, as 2025-01-01T00:00:00. From
        // 9999-12-31 the step would leave the supported years, hence the second year check.
        d = d.addDays(1);
        hour = 0;
        if (d.year() > kLastYear)
            yearOutOfRange("date-time");
    }
    fDate = d;
    fHour = hour;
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
    requireWritable(date, utcOffsetMinutes, "date");
    fDate = date;
    fOffset = utcOffsetMinutes;
    // An offset of 0 given by a caller is written as "Z".
    fZulu = utcOffsetMinutes && *utcOffsetMinutes == 0;
}

QString TXSDate::contentText() const
{
    return dateText(fDate) + zoneText(fOffset, fZulu);
}

void TXSDate::setContentText(const QString &text)
{
    const QStringView t = xmlTrimmed(text);
    qsizetype pos = 0;
    const QDate d = readDatePart(t, pos, "date");
    std::optional<int> offset;
    bool zulu;
    // Everything after the date must be a zone, so a full date-time text is refused here.
    if (!parseZone(t.sliced(pos), offset, zulu))
        malformed("date");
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
    // Accepts "5.", ".5" and "+1.50", but not an empty text, a lone dot or an exponent such as
    // "1e3". The accepted text is kept with its sign and zeros.
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    const QString t = xmlTrimmed(text).toString();
    if (!re.match(t).hasMatch())
        malformed("decimal");
    fText = t;
}

} // namespace soap
