// The route document of TMapFunc: a route in the GPX element vocabulary, written and read back.

#include "runtime/maps/uMapFunc.h"

#include "platform/core/Exception.h"
#include "platform/core/XmlText.h"
#include "platform/regional/FormatSettings.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

// Text nested inside a point's name is read as the name; nesting deeper than this is no route.
constexpr int kMaxNameNesting = 32;

// Built once on first use and shared by the writer and the reader, so numbers in the document do
// not follow the user's regional settings: 50.08 is written with a dot even where the user has a
// comma.
const regional::FormatSettings &dotSettings()
{
    static const regional::FormatSettings settings = [] {
        regional::FormatSettings fs;
        fs.decimalSeparator = QLatin1Char('.');
        return fs;
    }();
    return settings;
}

// A coordinate attribute: a dot or a comma as the decimal separator; 0 when it is no number.
double coordinate(QString text)
{
    // With the comma turned into a dot, one parse serves both spellings: "14,42" and "14.42" both
    // give 14.42.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    double value = 0;
    // A text that parses to an infinity or NaN is treated like one that does not parse, so callers
    // get finite values only.
    if (!regional::tryStrToFloat(text, value, dotSettings()) || !std::isfinite(value))
        return 0;
    return value;
}

} // namespace

// Works in three steps: check the names, write the XML into a byte array, then hand those bytes to
// the buffer that the caller will own. An empty route still gives a valid document, with an empty
// rte element.
std::unique_ptr<QBuffer> TMapFunc::p_CreateXMLFromRoute(const TMapRoutePointsArray &pRoute)
{
    auto stream = std::make_unique<QBuffer>();
    try {
        // The names are checked before anything is written, so the error can quote the point at
        // fault; simplified() keeps the quoted name on one line.
        for (const TMapRoutePoint &point : pRoute) {
            if (!xmltext::isXmlText(point.Name))
                throw Exception(QStringLiteral("Název bodu „%1“ obsahuje znak, který XML nepřipouští.").arg(point.Name.simplified()));
        }
        QByteArray document("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
        {
            QBuffer out(&document);
            // Append makes the writer continue behind the XML declaration already in the array;
            // from position 0 it would write over it.
            out.open(QIODevice::WriteOnly | QIODevice::Append);
            QXmlStreamWriter xml(&out);
            xml.setAutoFormatting(true);
            xml.setAutoFormattingIndent(2);
            xml.writeStartElement(QStringLiteral("gpx"));
            xml.writeAttribute(QStringLiteral("creator"), QStringLiteral("VUZaze"));
            xml.writeStartElement(QStringLiteral("rte"));
            for (const TMapRoutePoint &point : pRoute) {
                xml.writeStartElement(QStringLiteral("rtept"));
                xml.writeAttribute(QStringLiteral("lat"), regional::floatToStr(point.Coord.Lat, dotSettings()));
                xml.writeAttribute(QStringLiteral("lon"), regional::floatToStr(point.Coord.Lng, dotSettings()));
                xmltext::writeTextElement(xml, QStringLiteral("name"), point.Name);
                xml.writeEndElement();
            }
            xml.writeEndElement();
            xml.writeEndElement();
            xml.writeEndDocument();
            if (xml.hasError())
                throw Exception(QStringLiteral("Dokument se nepodařilo zapsat."));
        }
        // QBuffer takes new data only while it is closed, so setData must come before open.
        // Opening afterwards also leaves the position at 0.
        stream->setData(document);
        stream->open(QIODevice::ReadOnly);
    } catch (const Exception &e) {
        throw Exception(QStringLiteral("Chyba při vytváření GPX vystupu\r\n") + e.message());
    }
    return stream;
}

// Walks the document once, with depth as the level of the current element: gpx 1, rte 2, rtept 3,
// name 4. An element counts only at its own level and under the right parent, so a name deeper
// inside a point is not taken for the point's name.
TMapRoutePointsArray TMapFunc::p_FillFieldOfRoutePoints(const QString &pGPX)
{
    TMapRoutePointsArray result;
    QXmlStreamReader xml(pGPX);
    int depth = 0;
    bool inGpx = false, rteSeen = false, inRte = false, inPoint = false, nameSeen = false;
    QString lon, lat, name;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Raising an error makes atEnd() true, so the loop stops here and the check after it
            // throws.
            xml.raiseError(QStringLiteral("Dokument s DTD se nečte."));
            break;
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView tag = xml.qualifiedName();
            if (depth == 1) {
                inGpx = tag == QLatin1String("gpx");
            } else if (depth == 2 && inGpx && !rteSeen && tag == QLatin1String("rte")) {
                // rteSeen stays set while inRte is cleared at the end of the element, so a second
                // rte is passed over.
                rteSeen = inRte = true;
            } else if (depth == 3 && inRte && tag == QLatin1String("rtept")) {
                inPoint = true;
                // Reset for each point; otherwise a point without a name would inherit the name of
                // the one before it.
                nameSeen = false;
                lon = xml.attributes().value(QLatin1String("lon")).toString();
                lat = xml.attributes().value(QLatin1String("lat")).toString();
                name.clear();
            } else if (depth == 4 && inPoint && !nameSeen && tag == QLatin1String("name")) {
                nameSeen = true;
                name = xmltext::readJoinedText(xml, kMaxNameNesting);
                // readJoinedText has consumed the end tag, so the EndElement case will not see it.
                // Without this step depth would stay at 4 and the closing rtept, expected at 3,
                // would be missed.
                --depth;  // the reader now stands on the end of the name
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // The level is compared before it is lowered, so an end tag sees the same depth as its
            // start tag.
            if (depth == 3 && inPoint) {
                inPoint = false;
                TMapRoutePoint point;
                point.Name = name;
                point.Coord.Lng = coordinate(lon);
                point.Coord.Lat = coordinate(lat);
                // A missing or unreadable attribute arrives here as 0, so such a point is left out
                // as well.
                if (point.Coord.Lng > 0 && point.Coord.Lat != 0)
                    result.append(point);
            } else if (depth == 2) {
                inRte = false;
            }
            --depth;
            break;
        default:
            break;
        }
    }
    // Checked after the loop because errors end it quietly; the points gathered up to the error
    // are dropped with the exception.
    if (xml.hasError())
        throw Exception(QStringLiteral("Chybný dokument GPX: %1 (řádek %2, sloupec %3)")
                            .arg(xml.errorString())
                            .arg(xml.lineNumber())
                            .arg(xml.columnNumber()));
    return result;
}
