#include "runtime/registry/KXcrypt.h"
#include "runtime/registry/KXdpi.h"

#include "platform/core/Exception.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Passwords stored by earlier versions must stay readable: these digit strings were written
// once and must never change (they pin the two scrambling constants and the digit form).
struct Golden {
    const char16_t *text;
    quint16 key;
    const char *digits;
};

const Golden kGolden[] = {
    {u"heslo", 12345, "088173117027198"},
    {u"masterkey", 0, "109057163095011179053215173"},
    {u"SYSDBA", 65535, "172064229207240087"},
    {u"\u00e1\u00ff\u0001", 777, "226214203"},
};

} // namespace

TEST(Scrambler, GoldenDigitStrings)
{
    for (const Golden &g : kGolden) {
        const QString text = QString::fromUtf16(g.text);
        EXPECT_EQ(ScrambleToDigits(text, g.key), QLatin1String(g.digits)) << text.toStdString();
        EXPECT_EQ(DigitsToUnscrambled(QLatin1String(g.digits), g.key), text);
    }
}

TEST(Scrambler, RoundTripsEveryByteAndKeepsLength)
{
    QString all;
    for (int c = 0; c <= 255; ++c)
        all += QChar(char16_t(c));
    for (quint16 key : {quint16(0), quint16(1), quint16(0x8000), quint16(54321), quint16(65535)}) {
        const QString scrambled = ScrambleText(all, key);
        ASSERT_EQ(scrambled.size(), all.size());
        for (QChar c : scrambled)
            EXPECT_LE(c.unicode(), 255);
        EXPECT_EQ(UnscrambleText(scrambled, key), all);
        const QString digits = ScrambleToDigits(all, key);
        EXPECT_EQ(digits.size(), 3 * all.size());
        EXPECT_EQ(DigitsToUnscrambled(digits, key), all);
    }
    EXPECT_EQ(ScrambleToDigits(QString(), 99), QString());
    EXPECT_EQ(ScrambleToDigits(QStringLiteral("abc"), 99).size(), 9);
    // Another key reads other characters.
    EXPECT_NE(DigitsToUnscrambled(ScrambleToDigits(QStringLiteral("heslo"), 1), 2), QStringLiteral("heslo"));
}

TEST(Scrambler, RefusesCharactersAboveCode255)
{
    // Kept as its low byte, "ř" would come back as "Y" and the stored password would never match.
    const std::pair<QString, QChar> cases[] = {
        {QStringLiteral("heslo\u0159"), QChar(0x0159)},
        {QStringLiteral("\u010d"), QChar(0x010d)},
        {QStringLiteral("a\u20acb"), QChar(0x20ac)},
    };
    for (const auto &[text, bad] : cases) {
        const QString message = testsupport::raisedMessage([&] { ScrambleToDigits(text, 7); });
        EXPECT_NE(message, QStringLiteral("<none>")) << text.toStdString();
        EXPECT_TRUE(message.contains(bad)) << message.toStdString();
    }
}

TEST(Scrambler, DigitGroupsAreReadStrictly)
{
    const QString digits = ScrambleToDigits(QStringLiteral("abcd"), 4242);
    const QString firstTwo = UnscrambleText(ScrambleText(QStringLiteral("ab"), 4242), 4242);
    ASSERT_EQ(firstTwo, QStringLiteral("ab"));
    struct Case {
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("12"), QString()},                         // shorter than one group
        {digits.left(6) + QStringLiteral("x12"), QStringLiteral("ab")}, // a letter in the third group
        {digits.left(3) + QStringLiteral("1a3") + digits.mid(6), QStringLiteral("a")},
        {digits.left(3) + QStringLiteral(" 12") + digits.mid(6), QStringLiteral("a")},
        {digits.left(3) + QStringLiteral("+12") + digits.mid(6), QStringLiteral("a")},
        {digits.left(3) + QStringLiteral("-12") + digits.mid(6), QStringLiteral("a")},
        {digits.left(3) + QStringLiteral("\u0661\u0662\u0663") + digits.mid(6), QStringLiteral("a")}, // other digits
        {digits + QStringLiteral("12"), QStringLiteral("abcd")},   // trailing characters ignored
        {digits.left(11), QStringLiteral("abc")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DigitsToUnscrambled(c.input, 4242), c.expected) << c.input.toStdString();
    // A huge text is read in one pass.
    EXPECT_EQ(DigitsToUnscrambled(QString(3'000'000, QLatin1Char('7')), 1).size(), 1'000'000);
    // A group above 255 counts by its low byte; reading never raises.
    EXPECT_EQ(DigitsToUnscrambled(QStringLiteral("999"), 0).size(), 1);
    EXPECT_EQ(DigitsToUnscrambled(QStringLiteral("999"), 0), UnscrambleText(QString(QChar(char16_t(999 & 0xFF))), 0));
}

TEST(Sha1Hex, KnownDigestsOfWindows1250Bytes)
{
    struct Case {
        QString text;
        const char *digest;
    };
    const Case cases[] = {
        {QString(), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {QStringLiteral("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {QStringLiteral("\u010d"), "768aab37c292010133979e821ad5ac081ade388a"}, // č is byte 0xE8
        {QStringLiteral("P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148"),
         "7fb6517a59db734a62bd7ebbf2f8a90932a5a46a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Sha1Hex(c.text), QLatin1String(c.digest)) << c.text.toStdString();
    // Never the digest of a substitute character.
    EXPECT_NE(testsupport::raisedMessage([] { Sha1Hex(QStringLiteral("\u4e2d")); }), QStringLiteral("<none>"));
}

TEST(Dpi, ScalesFrom96AndTruncates)
{
    struct Case {
        int value, ppi, expected;
    };
    const Case cases[] = {
        {10, 144, 15}, {10, 120, 12}, {13, 120, 16}, {254, 120, 317}, {274, 144, 411},
        {-10, 120, -12}, {0, 144, 0},   {1, 95, 0},    {254, 96, 254},  {-7, 96, -7},
    };
    for (const Case &c : cases) {
        TDpi::SetPixelsPerInch(c.ppi);
        EXPECT_EQ(TDpi::PrepoctiDpi(c.value), c.expected) << c.value << " at " << c.ppi;
    }
    TDpi::SetPixelsPerInch(0);
    // Without a fixed density, the screen's logical density in Qt's own (already scaled) pixels.
    EXPECT_EQ(TDpi::PixelsPerInch(), qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
}
