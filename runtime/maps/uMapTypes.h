#pragma once

// Module uMapTypes: the record types of the map routines (uMapFunc.h).

#include <QList>
#include <QString>

// A point in decimal degrees, east and north positive.
struct TMapCoord {
    double Lng = 0;
    double Lat = 0;

    void Init();
    // A coordinate of 0 counts as unset, so a point on the prime meridian or the equator is empty
    // (stored routes rely on it within the Czech use).
    bool IsEmpty() const;
    // Strictly inside the Czech bounding box: latitude 48.42..51.1, longitude 12..19.
    bool IsCr() const;
};

// Degrees, minutes and seconds. The degrees are wide enough for any angle of the routines: a
// longitude of a destination point is not brought back into -180..180.
struct TMapCoordDMS {
    qint32 Deg = 0;
    qint32 Min = 0;
    double Sec = 0;
};

// One answer of a geocoding service. PlaceType is "muni", "stre", "firm" or "addr".
struct TGeoInfo {
    qint64 ID = -1;
    TMapCoord Location;
    QString LongDescription;
    QString PlaceType;

    void Clear();
    bool p_PlaceIsMuni() const;
    bool p_PlaceIsStreet() const;
    bool p_PlaceIsFirm() const;
    bool p_PlaceIsAddress() const;
    // "Ulice", "Firma", "Adresa", "Obec", or empty for another type.
    QString CeskyTyp() const;
};

struct TMapRoutePoint {
    QString Name;
    TMapCoord Coord;
};

using TMapRoutePointsArray = QList<TMapRoutePoint>;

// A split address; Vraceno is the caller's.
struct TMapAddress {
    bool Vraceno = false;
    QString Nazev;
    QString Ulice;
    QString Psc;
    QString Obec;
    QString Okres;
    QString Kraj;
};
