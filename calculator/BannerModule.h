#pragma once

// The banner's web view from the on-demand module ledvor_webbanner (calculator/webengine/):
//   UseBannerWebModule();   at start, before the main window (main.cpp)
// registers a banner view factory that loads nothing itself. The module, and the web engine with
// it, is loaded only when the banner is to be shown, and never before the view's window has been
// painted once: until then, and whenever the module cannot be loaded, the stored picture shows.
// OpenGL context sharing, which the engine wants, is set up right before the module is loaded.

#include <QString>

// modulePath: the module's file; empty for "libledvor_webbanner.so" next to the executable.
void UseBannerWebModule(const QString &modulePath = {});

// The module's file that UseBannerWebModule() loads by default.
QString DefaultBannerWebModulePath();
