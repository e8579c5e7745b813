#pragma once

// QR codes written as PNG pictures (libqrencode for the symbol, Qt for the picture).

#include <QString>

namespace qrcode {

enum class Level { Low, Medium, Quartile, High };

// The text (UTF-8, byte mode) as a QR code PNG: each module pixelSize × pixelSize pixels, a white
// margin of `margin` modules. Raises Exception with a Czech message when the text cannot be
// encoded. The caller writes the picture where it belongs.
QByteArray pngData(const QString &text, Level level, int pixelSize, int margin);

} // namespace qrcode
