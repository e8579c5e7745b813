#pragma once

// The banner's web view on the web engine. Kept apart from the calculator library so that only
// the program (and this view's own test) link the engine.

#include "calculator/Banner.h"

// nullptr when the engine cannot run here: as root its sandbox refuses to start unless the
// caller disabled it (QTWEBENGINE_DISABLE_SANDBOX=1).
TBannerWebView *CreateWebEngineBannerView(QWidget *parent);
