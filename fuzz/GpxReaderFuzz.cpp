// libFuzzer entry: arbitrary text as a route document. Each gives route points or the reader's
// own "Chybný dokument GPX" error, never a crash; every point read lies east of Greenwich and off
// the equator; the points written back as a document read as the same points.

#include "FuzzSupport.h"
#include "platform/core/Exception.h"
#include "runtime/maps/uMapFunc.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

bool near(double a, double b)
{
    // The document holds up to 15 significant digits.
    return std::fabs(a - b) <= 1e-13 * std::fmax(std::fabs(a), std::fabs(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TMapRoutePointsArray points;
    try {
        points = TMapFunc::p_FillFieldOfRoutePoints(text);
    } catch (const Exception &e) {
        FUZZ_CHECK(e.message().startsWith(QStringLiteral("Chybný dokument GPX: ")), e.message());
        return 0;
    }
    for (const TMapRoutePoint &p : std::as_const(points))
        FUZZ_CHECK(std::isfinite(p.Coord.Lng) && std::isfinite(p.Coord.Lat) && p.Coord.Lng > 0 && p.Coord.Lat != 0, p.Name);

    const auto written = TMapFunc::p_CreateXMLFromRoute(points);
    const TMapRoutePointsArray again = TMapFunc::p_FillFieldOfRoutePoints(QString::fromUtf8(written->readAll()));
    FUZZ_CHECK(again.size() == points.size(), QString::number(points.size()));
    for (qsizetype i = 0; i < points.size(); ++i) {
        FUZZ_CHECK(again[i].Name == points[i].Name, points[i].Name);
        FUZZ_CHECK(near(again[i].Coord.Lng, points[i].Coord.Lng) && near(again[i].Coord.Lat, points[i].Coord.Lat), points[i].Name);
    }
    return 0;
}
