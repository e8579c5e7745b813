#include "platform/core/XmlText.h"

#include <QBuffer>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

namespace {

TEST(XmlText, CharactersXmlCannotHoldBecomeReplacementCharacters)
{
    const QChar r(QChar::ReplacementCharacter);
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("Žluťoučký kůň"), QStringLiteral("Žluťoučký kůň")},
        {QStringLiteral("a\tb\nc\rd\x7F"), QStringLiteral("a\tb\nc\rd\x7F")},
        {QString(QChar(0)) + QStringLiteral("\x01\x0B\x1F"), QString(4, r)},
        {QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF), QStringLiteral("x") + r + r},
        {pair + QStringLiteral("!"), pair + QStringLiteral("!")},
        {QString(QChar(0xD83D)) + QStringLiteral("a") + QChar(0xDE00), r + QStringLiteral("a") + r},
        {pair.left(1), QString(r)},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(xmltext::toXmlText(c.in), c.out);
        EXPECT_EQ(xmltext::isXmlText(c.in), c.in == c.out);
        // What comes out, the writer takes.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter xml(&buffer);
        xml.writeTextElement(QStringLiteral("t"), xmltext::toXmlText(c.in));
        EXPECT_FALSE(xml.hasError());
    }
}

} // namespace
