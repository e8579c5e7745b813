/*
 * Resets the map records, tests coordinates and turns a place type code into a Czech label.
 * CeskyTyp relies on the p_PlaceIs tests, so a new code needs both a test and a branch there.
 */
#include "runtime/maps/uMapTypes.h"

void TMapCoord::Init()
{
    Lng = 0;
    Lat = 0;
}

bool TMapCoord::IsEmpty() const
{
    return Lng == 0 || Lat == 0;
}

bool TMapCoord::IsCr() const
{
    // The test is a rectangle, not the border, so places just outside the country can pass too.
    // 14.42 east, 50.08 north passes.
    return Lat > 48.42 && Lat < 51.1 && Lng > 12 && Lng < 19;
}

void TGeoInfo::Clear()
{
    ID = -1;
    Location.Init();
    LongDescription.clear();
    PlaceType.clear();
}

bool TGeoInfo::p_PlaceIsMuni() const
{
    return PlaceType.compare(QLatin1String("muni"), Qt::CaseInsensitive) == 0;
}

bool TGeoInfo::p_PlaceIsStreet() const
{
    return PlaceType.compare(QLatin1String("stre"), Qt::CaseInsensitive) == 0;
}

bool TGeoInfo::p_PlaceIsFirm() const
{
    return PlaceType.compare(QLatin1String("firm"), Qt::CaseInsensitive) == 0;
}

bool TGeoInfo::p_PlaceIsAddress() const
{
    return PlaceType.compare(QLatin1String("addr"), Qt::CaseInsensitive) == 0;
}

QString TGeoInfo::CeskyTyp() const
{
    if (p_PlaceIsStreet())
        return QStringLiteral("Ulice");
    if (p_PlaceIsFirm())
        return QStringLiteral("Firma");
    if (p_PlaceIsAddress())
        return QStringLiteral("Adresa");
    if (p_PlaceIsMuni())
        return QStringLiteral("Obec");
    return QString();
}
