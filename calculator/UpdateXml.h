#pragma once

// The update description ("update.xml"), a downloaded file: its fields and its reader.

#include <QByteArray>
#include <QString>

struct TDSUpdate {
    QString updProdukt;
    QString updVerze;
    QString updVydano;
    QString updPopis;
    QString updUrl;
};

// The most a description may hold; a larger one is no description.
inline constexpr qint64 kMaxUpdateInfoBytes = 256 * 1024;

// Reads "update.xml": root `Update` with `Produkt`, `Verze`, `Vydano`, `Popis`, `Url`, looked up in
// that order; the first missing one ends the reading. A document that is not well-formed, has a
// DTD, is too large or nests elements more than 32 levels inside a field leaves every field empty.
void ReadUpdateXml(const QString &fileName, TDSUpdate &info);
// The same for the description's bytes.
void ReadUpdateXmlData(const QByteArray &data, TDSUpdate &info);
