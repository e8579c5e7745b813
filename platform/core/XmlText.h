#pragma once

// Text in XML: what XML 1.0 can hold, writing text so that readers give it back unchanged, and the
// text of an element of outside XML read without recursion.

#include <QString>
#include <QXmlStreamReader>

namespace xmltext {

// Whether the character at i (a pair of surrogates counting as one) is one XML 1.0 can hold; its
// length in UTF-16 units goes to *length.
inline bool isXmlChar(const QString &text, qsizetype i, qsizetype *length)
{
    const char16_t c = text[i].unicode();
    *length = 1;
    if (QChar::isHighSurrogate(c)) {
        if (i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            *length = 2;
            return true;
        }
        return false;
    }
    if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
        return false;
    return c >= 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// Whether XML 1.0 can hold every character of the text.
inline bool isXmlText(const QString &text)
{
    qsizetype length = 1;
    for (qsizetype i = 0; i < text.size(); i += length)
        if (!isXmlChar(text, i, &length))
            return false;
    return true;
}

// The text with each character XML 1.0 cannot hold (a control character other than tab, line
// feed and carriage return, a lone surrogate, U+FFFE, U+FFFF) replaced by U+FFFD, so that one
// stored value never stops a document from being written.
inline QString toXmlText(const QString &text)
{
    if (isXmlText(text))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype length = 1;
    for (qsizetype i = 0; i < text.size(); i += length) {
        if (isXmlChar(text, i, &length))
            out += QStringView(text).mid(i, length);
        else
            out += QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// Character data that every XML reader gives back as it was written: a carriage return goes as a
// character reference, since a reader turns a raw one (and CR LF) into a line feed. The stream
// writer escapes "<", "&" and ">" itself. The text must be one XML 1.0 can hold (toXmlText).
inline void writeCharacters(QXmlStreamWriter &xml, const QString &text)
{
    qsizetype from = 0;
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
        if (cr > from)
            xml.writeCharacters(text.mid(from, cr - from));
        xml.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    if (from < text.size())
        xml.writeCharacters(from ? text.mid(from) : text);
}

// An element of character data only, written as writeCharacters writes it.
inline void writeTextElement(QXmlStreamWriter &xml, const QString &namespaceUri, const QString &name, const QString &text)
{
    xml.writeStartElement(namespaceUri, name);
    writeCharacters(xml, text);
    xml.writeEndElement();
}
inline void writeTextElement(QXmlStreamWriter &xml, const QString &qualifiedName, const QString &text)
{
    xml.writeStartElement(qualifiedName);
    writeCharacters(xml, text);
    xml.writeEndElement();
}

// An attribute value that every reader gives back as it was written: the stream writer already
// writes CR, LF and tab in attribute values as character references (a reader would turn each raw
// one into a blank).
inline void writeAttribute(QXmlStreamWriter &xml, const QString &namespaceUri, const QString &name, const QString &value)
{
    xml.writeAttribute(namespaceUri, name, value);
}

// The text of an element of outside XML, read without recursion: the reader's own
// readElementText with IncludeChildElements calls itself once per nesting level, so a document
// of deeply nested elements would run the stack out.

// The reader stands on an element's start. Gives the text of the element and of every element
// inside it, joined in document order, and leaves the reader on the element's end. Elements
// nested more than maxNesting levels below it are an error of the reader, as is any error of the
// document; the text read until then is given.
inline QString readJoinedText(QXmlStreamReader &xml, int maxNesting)
{
    QString text;
    for (int open = 1; open > 0;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (open > maxNesting) {
                xml.raiseError(QStringLiteral("prvky vnořené hlouběji než %1 úrovní").arg(maxNesting));
                return text;
            }
            ++open;
            break;
        case QXmlStreamReader::EndElement:
            --open;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += xml.text();
            break;
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::EndDocument:
            return text;
        default:
            break;  // comments and processing instructions carry no text
        }
    }
    return text;
}

} // namespace xmltext
