#pragma once

// The windows' face: Tahoma, or, where the system has none, the metric-compatible free Tahoma
// of the desktop's font package (fonts-wine), so that texts take the room their windows give them.
//
// That package's bold face has the bold widths but the regular strokes. It is registered as a
// demi-bold face without its bold flags, so that a bold request picks it and Qt thickens its
// strokes: bold widths and bold strokes.

#include <QString>

namespace forms {

// Makes the face available; safe to call more than once.
void ensureWindowFonts();

// The free faces' files (regular, bold).
inline const QString kFreeTahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
inline const QString kFreeTahomaBold = QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf");

} // namespace forms
