/*
 * Supplies awkward strings and two independent ways to read XML back, so a test can compare what
 * both parsers return with what was stored. Each reader takes the document as bytes and returns a
 * list of strings. Failures become marker entries in that list, so they surface in the comparison.
 */
#include "tests/support/XmlReadBack.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QXmlStreamReader>

namespace testsupport {

const QStringList &xmlRoundTripValues()
{
    // A parser turns a raw CR LF or lone CR into LF, so an unescaped "\r\r\n" would come back as
    // "\n\n".
    static const QStringList values{
        QStringLiteral("A\r\nB"),
        QStringLiteral("lone\rCR"),
        QStringLiteral("\r"),
        QStringLiteral("\r\r\n"),
        QStringLiteral("řádek 1\rřádek 2"),
        QStringLiteral("první\r\ndruhý"),
        QStringLiteral("popis\rskupiny"),
        QStringLiteral("jen\nLF"),
        QStringLiteral("tab\tznak"),
        QStringLiteral("  mezery na krajích  "),
        QStringLiteral("\t\n \r "),
        QStringLiteral("]]> & <b> \"'"),
    };
    return values;
}

QStringList qtXmlValues(const QByteArray &xml, const QString &localName, const QString &attribute)
{
    QStringList values;
    QXmlStreamReader reader(xml);
    QString text;
    // Counts open elements from the matched one: for <a>x<b>y</b>z</a> and the name a it goes 1,
    // 2, 1, 0, and at 0 the text "xyz" is stored.
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth > 0) {
                ++depth;
            } else if (reader.name() == localName) {
                if (!attribute.isEmpty()) {
                    values << reader.attributes().value(attribute).toString();
                } else {
                    depth = 1;
                    text.clear();
                }
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth > 0 && --depth == 0)
                values << text;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (depth > 0)
                text += reader.text();
            break;
        default:
            break;
        }
    }
    // Values read before the error stay in the list; the extra entry keeps a truncated document
    // from passing as complete.
    if (reader.hasError())
        values << QStringLiteral("<error: %1>").arg(reader.errorString());
    return values;
}

std::optional<QStringList> pythonXmlValues(const QByteArray &xml, const QString &localName, const QString &attribute)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        return std::nullopt;
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("doc.xml"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(xml) != xml.size())
        return QStringList{QStringLiteral("<not written>")};
    // Flushes buffered bytes to disk before python opens the file.
    out.close();
    // ElementTree names a tag "{uri}item"; rsplit leaves "item". json.dumps escapes control and
    // non-ASCII characters, so a CR crosses the pipe intact.
    static const char *const script = R"(
import sys, json, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
name, attr = sys.argv[2], sys.argv[3]
out = []
for e in root.iter():
    if e.tag.rsplit('}', 1)[-1] == name:
        out.append(e.get(attr, '') if attr else ''.join(e.itertext()))
sys.stdout.write(json.dumps(out))
)";
    QProcess p;
    // After -c, file is sys.argv[1]; an empty attribute still fills argv[3] and selects the text.
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), file, localName, attribute});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringList{QStringLiteral("<python failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()))};
    QStringList values;
    for (const QJsonValue &v : QJsonDocument::fromJson(p.readAllStandardOutput()).array())
        values << v.toString();
    return values;
}

} // namespace testsupport
