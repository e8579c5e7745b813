#pragma once

// The text of an element of outside XML, read without recursion: the reader's own
// readElementText with IncludeChildElements calls itself once per nesting level, so a document
// of deeply nested elements would run the stack out.

#include <QString>
#include <QXmlStreamReader>

namespace xmltext {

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
