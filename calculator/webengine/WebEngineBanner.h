#pragma once

// The banner's web view on the web engine. Built as a module of its own (ledvor_webbanner) that
// the program loads on demand (calculator/BannerModule.h), so that only a program that shows the
// banner ever loads the engine.

#include "calculator/Banner.h"

#include <QtGlobal>

#include <unistd.h>

// As root the engine's sandbox refuses to start unless the caller disabled it
// (QTWEBENGINE_DISABLE_SANDBOX=1).
inline bool WebEngineCanRunHere()
{
    return geteuid() != 0 || qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1";
}

// nullptr when the engine cannot run here.
TBannerWebView *CreateWebEngineBannerView(QWidget *parent);

// The module's entry point, looked up by name when the module is loaded.
extern "C" TBannerWebView *ledvor_create_banner_view(QWidget *parent);
