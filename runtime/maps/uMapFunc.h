#pragma once

// Module uMapFunc: small geographic routines of the maker's products, the route document in the
// GPX vocabulary and the appending map log "mapy.log", which the HTTP client's proxy detection
// (KXinet) writes into as well.
//
//     TMapCoord praha{14.42, 50.08}, brno{16.61, 49.19};
//     int metres = TMapFunc::p_CountDistance(praha, brno);
//     std::unique_ptr<QBuffer> gpx = TMapFunc::p_CreateXMLFromRoute(route);

#include "runtime/maps/uMapTypes.h"

#include <QBuffer>
#include <QString>

#include <memory>

class TMapFunc {
public:
    TMapFunc() = delete;

    // Degrees truncated toward zero, minutes and seconds (negative values give negative parts).
    // A value that is not a finite angle raises EConvertError.
    static TMapCoordDMS p_Float2Degrees(double pFloat);
    // `50° 30' 12,5"`: the seconds with up to three decimals under the user's decimal separator;
    // empty on any error.
    static QString p_Float2DegreesText(double pFloat);
    static double p_Degrees2Float(const TMapCoordDMS &pCoord);

    static QString p_CommaToDot(const QString &pString);
    static QString p_DotToComma(const QString &pString);

    // Great-circle distance on a sphere of 6371 km, in whole metres (halves to even); -1 when the
    // coordinates give no number.
    static qint32 p_CountDistance(const TMapCoord &pCoord1, const TMapCoord &pCoord2);
    // The point reached from the start along the bearing (degrees) after the distance (metres).
    // The longitude is not brought back into -180..180.
    static TMapCoord p_CountDestinationPoint(const TMapCoord &pStartCoord, double pBearing, qint64 pDistance);

    // Splits the geocoder's one-line description by its place type. False (and the whole
    // description in Ulice) when the description lacks the parts its type needs; fields set
    // before that keep their values. False and nothing changed for an empty description.
    static bool ZiskejAdresu(const TGeoInfo &pGeoInfo, TMapAddress &pAdresa);

    // The route as a GPX document (UTF-8, numbers with a dot) in a new buffer open for reading at
    // position 0. A point name that XML cannot hold raises Exception "Chyba při vytváření GPX
    // vystupu\r\n...".
    static std::unique_ptr<QBuffer> p_CreateXMLFromRoute(const TMapRoutePointsArray &pRoute);
    // The points of the first route (gpx/rte/rtept) of a GPX text. Points with a longitude of 0 or
    // less or a latitude of 0 are skipped. Elements inside a name read as their joined text. A
    // malformed document (or one with a DTD, or one nesting elements more than 32 levels inside a
    // name) raises Exception "Chybný dokument GPX: ..." with the reader's error.
    static TMapRoutePointsArray p_FillFieldOfRoutePoints(const QString &pGPX);

    // Appends "<short date> <time>: <text>" and CR LF to Korvel/mapy.log in the common
    // application-data folder (WIN1250; characters it cannot hold become "?", line breaks in the
    // text become blanks). A user who cannot write there (Korvel, or the folder above it when it is
    // missing) gets Korvel/mapy.log in the own state folder ($XDG_STATE_HOME, else ~/.local/state).
    // Never raises; a line that cannot be written is lost.
    static void DoLog(const QString &pText) noexcept;
};
