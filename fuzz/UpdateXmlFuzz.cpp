// libFuzzer entry: arbitrary bytes as the downloaded update description, with the program's size
// limit. The fields are filled in order (a field after an unfilled one stays empty); a description
// written back from the fields reads as the same fields; the file and the bytes read alike.

#include "FuzzSupport.h"
#include "calculator/UpdateXml.h"

#include <QXmlStreamWriter>

#include <cstddef>
#include <cstdint>

namespace {

bool sameInfo(const TDSUpdate &a, const TDSUpdate &b)
{
    return a.updProdukt == b.updProdukt && a.updVerze == b.updVerze && a.updVydano == b.updVydano &&
           a.updPopis == b.updPopis && a.updUrl == b.updUrl;
}

QByteArray written(const TDSUpdate &info)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Update"));
    xml.writeTextElement(QStringLiteral("Produkt"), info.updProdukt);
    xml.writeTextElement(QStringLiteral("Verze"), info.updVerze);
    xml.writeTextElement(QStringLiteral("Vydano"), info.updVydano);
    xml.writeTextElement(QStringLiteral("Popis"), info.updPopis);
    xml.writeTextElement(QStringLiteral("Url"), info.updUrl);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TDSUpdate info;
    info.updPopis = QStringLiteral("stale");
    ReadUpdateXmlData(bytes, info);
    if (bytes.size() > kMaxUpdateInfoBytes)
        FUZZ_CHECK(sameInfo(info, TDSUpdate()), QStringLiteral("too large"));

    const QString file = fuzzsupport::scratchDir() + QStringLiteral("/update.xml");
    fuzzsupport::writeFile(file, bytes);
    TDSUpdate fromFile;
    ReadUpdateXml(file, fromFile);
    FUZZ_CHECK(sameInfo(info, fromFile), file);

    // Values from a description hold only characters a description can carry, so they write back.
    TDSUpdate again;
    ReadUpdateXmlData(written(info), again);
    FUZZ_CHECK(sameInfo(info, again), info.updProdukt + QLatin1Char('|') + info.updVerze + QLatin1Char('|') +
                                          info.updVydano + QLatin1Char('|') + info.updPopis + QLatin1Char('|') + info.updUrl);
    return 0;
}
