/*
 * Pins down a decimal number kept as a whole count of units in a qint64 and a scale, the number of
 * decimal places. Text, doubles and variants are converted to a requested scale, rounding halves
 * away from zero. A value that does not fit the units is reported through the overflow flag,
 * separately from input that is no number, and the tests follow both outcomes up to the ends of
 * the qint64 range.
 */
#include "platform/core/Decimal.h"

#include <gtest/gtest.h>

#include <QDate>

#include <limits>

namespace {

// Turns the three outcomes of a parse into one text, so a table row can name the expected one. The
// flag starts as false because it is read after a failure, to tell a number too large from text
// that is no number.
QString parsed(const QString &text, int scale)
{
    Decimal d;
    bool overflow = false;
    if (!Decimal::parse(text, scale, d, &overflow))
        return overflow ? QStringLiteral("<overflow>") : QStringLiteral("<no number>");
    return d.toString();
}

} // namespace

TEST(Decimal, TextAtAScaleRoundsHalfAwayFromZeroAndNeverWraps)
{
    // The limit applies to the units after rounding. At scale 4, 922337203685477.58074 rounds down
    // to 9223372036854775807 units and fits, while 922337203685477.58075 rounds up to one unit
    // more and overflows. 18446744073709551615 would become -1 if it wrapped.
    struct Case {
        const char *text;
        int scale;
        const char *result;
    } cases[] = {
        {"0", 0, "0"},
        {"1234,56", 4, "1234.5600"},
        {" -0.05 ", 1, "-0.1"},
        {"0.049", 1, "0.0"},
        {"+7", 2, "7.00"},
        {".5", 0, "1"},
        {"5.", 0, "5"},
        {"2.5E-3", 4, "0.0025"},
        {"1e-400", 4, "0.0000"},
        {"000000000000000000000000000001", 0, "1"},
        {"9223372036854775807", 0, "9223372036854775807"},
        {"-9223372036854775808", 0, "-9223372036854775808"},
        {"922337203685477.5807", 4, "922337203685477.5807"},
        {"922337203685477.58074", 4, "922337203685477.5807"},
        {"922337203685477.58075", 4, "<overflow>"},
        {"9223372036854775808", 0, "<overflow>"},
        {"1e15", 4, "<overflow>"},
        {"1e999999999999", 0, "<overflow>"},
        {"18446744073709551615", 0, "<overflow>"},
        {"", 0, "<no number>"},
        {" ", 0, "<no number>"},
        {"-", 0, "<no number>"},
        {".", 0, "<no number>"},
        {"1.2.3", 0, "<no number>"},
        {"1e", 0, "<no number>"},
        {"1e+", 0, "<no number>"},
        {"0x10", 0, "<no number>"},
        {"1 5", 0, "<no number>"},
        {"١٢", 0, "<no number>"},
        {"NaN", 0, "<no number>"},
        {"inf", 0, "<no number>"},
        {"12abc", 0, "<no number>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.text), c.scale), QString::fromUtf8(c.result)) << c.text;
    // Huge input is read without trouble: long runs of digits either way.
    EXPECT_EQ(parsed(QStringLiteral("0.") + QString(1000000, QLatin1Char('0')) + QStringLiteral("1"), 18),
              QStringLiteral("0.000000000000000000"));
    EXPECT_EQ(parsed(QString(1000000, QLatin1Char('9')), 0), QStringLiteral("<overflow>"));
    // The digits alone are far beyond the range, but the exponent brings the value back to 1, so
    // overflow cannot be decided from the digit count before the exponent is applied.
    EXPECT_EQ(parsed(QStringLiteral("1") + QString(100000, QLatin1Char('0')) + QStringLiteral("e-100000"), 2),
              QStringLiteral("1.00"));
}

TEST(Decimal, ConversionsKeepEveryDigit)
{
    // The lowest qint64 has no positive counterpart, so writing it by negating the units in the
    // same type would overflow.
    const Decimal min(std::numeric_limits<qint64>::min(), 4);
    EXPECT_EQ(min.toString(), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(min.toString(QLatin1Char(',')), QStringLiteral("-922337203685477,5808"));
    EXPECT_EQ(Decimal(5, 3).toString(), QStringLiteral("0.005"));
    EXPECT_EQ(Decimal(-5, 3).toString(), QStringLiteral("-0.005"));
    EXPECT_EQ(Decimal(12, 0).toString(), QStringLiteral("12"));

    Decimal d;
    // Without a given scale the text sets it: the trailing zero of 12.340 counts, which makes
    // three places.
    ASSERT_TRUE(Decimal::parse(QStringLiteral("12.340"), d));
    EXPECT_EQ(d.scale(), 3);
    ASSERT_TRUE(Decimal::fromDouble(0.1, 4, d));
    EXPECT_EQ(d.toString(), QStringLiteral("0.1000"));
    // The double nearest to 2.675 lies slightly below it, so rounding its exact binary value would
    // give 2.67; the expected 2.68 follows the short decimal form.
    ASSERT_TRUE(Decimal::fromDouble(2.675, 2, d));
    EXPECT_EQ(d.toString(), QStringLiteral("2.68"));
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN(), 2, d));
    bool overflow = false;
    EXPECT_FALSE(Decimal::fromDouble(1e300, 0, d, &overflow));
    EXPECT_TRUE(overflow);

    EXPECT_EQ(Decimal(4200, 2).rescaled(0, d), true);
    EXPECT_EQ(d.units(), 42);
    // One more decimal place multiplies the units by ten, which the largest qint64 cannot take, so
    // the call returns false.
    EXPECT_FALSE(Decimal(std::numeric_limits<qint64>::max(), 0).rescaled(1, d));
    qint64 whole = 0;
    EXPECT_TRUE(Decimal(-4200, 2).toWholeInt64(whole));
    EXPECT_EQ(whole, -42);
    // 42.50 has a fraction, so the exact conversion refuses it, while roundedInt64 takes it to 43
    // and its negative to -43.
    EXPECT_FALSE(Decimal(4250, 2).toWholeInt64(whole));
    EXPECT_EQ(Decimal(4250, 2).roundedInt64(), 43);
    EXPECT_EQ(Decimal(-4250, 2).roundedInt64(), -43);
    EXPECT_EQ(Decimal(12345, 2).toDouble(), 123.45);

    EXPECT_EQ(Decimal(150, 2), Decimal(15, 1));
    // Both sides have the same units but stand for about -9.2e18 and -9.2. Bringing the first to
    // scale 18 would not fit a qint64, so the order must not depend on such a product.
    EXPECT_LT(Decimal(std::numeric_limits<qint64>::min(), 0), Decimal(std::numeric_limits<qint64>::min(), 18));

    // Any number a variant holds, never through a double unless it is one.
    struct ValueCase {
        QVariant value;
        const char *result;
    } values[] = {
        {QVariant(std::numeric_limits<quint64>::max()), "<overflow>"},
        {QVariant(quint64(std::numeric_limits<qint64>::max())), "9223372036854775807"},
        {QVariant(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {QVariant(true), "1"},
        {QVariant(QStringLiteral("1,5")), "2"},
        {QVariant(2.5), "3"},
        {Decimal(-25, 1).toVariant(), "-3"},
        {QVariant(QDate(2020, 1, 1)), "<no number>"},
    };
    // The scale is 0 throughout, so 1,5 given as text becomes 2 and -2.5 held as a Decimal becomes
    // -3. A date is refused without setting the flag.
    for (const ValueCase &c : values) {
        bool over = false;
        const QString got = Decimal::fromValue(c.value, 0, d, &over) ? d.toString()
                            : over                                  ? QStringLiteral("<overflow>")
                                                                    : QStringLiteral("<no number>");
        EXPECT_EQ(got, QString::fromLatin1(c.result)) << c.value.toString().toStdString();
    }

    // In a QVariant it still converts for callers that ask for a double, text or integer.
    const QVariant v = Decimal(-12345, 2).toVariant();
    EXPECT_EQ(v.toDouble(), -123.45);
    EXPECT_EQ(v.toString(), QStringLiteral("-123.45"));
    EXPECT_EQ(v.toLongLong(), -123);
    EXPECT_TRUE(Decimal::fromVariant(v, d));
    // fromVariant does not convert a plain double, though fromValue accepts one.
    EXPECT_FALSE(Decimal::fromVariant(QVariant(1.5), d));
}
