#include "calculator/UpdateXml.h"

#include "platform/core/XmlText.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace {

// Elements inside a field are read as the field's text; nesting deeper than this is no description.
constexpr int kMaxFieldNesting = 32;

} // namespace

void ReadUpdateXml(const QString &fileName, TDSUpdate &info)
{
    info = TDSUpdate();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxUpdateInfoBytes)
        return;
    ReadUpdateXmlData(file.read(kMaxUpdateInfoBytes + 1), info);
}

void ReadUpdateXmlData(const QByteArray &data, TDSUpdate &info)
{
    info = TDSUpdate();
    if (data.size() > kMaxUpdateInfoBytes)
        return;
    QXmlStreamReader xml(data);

    // The first element of each name directly below the root `Update`.
    QHash<QString, QString> values;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            return;  // no document type processing at all
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!haveRoot) {
            if (xml.name() != QLatin1String("Update"))
                return;
            haveRoot = true;
            continue;
        }
        const QString name = xml.name().toString();
        const QString text = xmltext::readJoinedText(xml, kMaxFieldNesting);
        if (!values.contains(name))
            values.insert(name, text);
    }
    if (xml.hasError() || !haveRoot)
        return;

    QString *const fields[] = {&info.updProdukt, &info.updVerze, &info.updVydano, &info.updPopis, &info.updUrl};
    const char *const names[] = {"Produkt", "Verze", "Vydano", "Popis", "Url"};
    for (int i = 0; i < 5; ++i) {
        const auto it = values.constFind(QLatin1String(names[i]));
        if (it == values.constEnd())
            break;
        *fields[i] = *it;
    }
}
