#pragma once

// Module KXdpi: sizes designed at 96 dots per inch scaled to the screen's density.
//
// Qt already scales windows for high-density screens (device-independent pixels), so the density
// used here is the screen's logical density in those pixels: 96 on a screen that Qt scales, so
// nothing is scaled twice; more only where the desktop asks for larger text without scaling.

class TDpi {
public:
    TDpi() = delete;

    // pValue * PixelsPerInch() / 96, truncated toward zero.
    static int PrepoctiDpi(int pValue);

    // The primary screen's logical pixels per inch (96 without a screen), or the value set.
    static int PixelsPerInch();
    // Fixes the density (tests, or a host that knows better); 0 goes back to the screen's.
    static void SetPixelsPerInch(int pixelsPerInch);
};
