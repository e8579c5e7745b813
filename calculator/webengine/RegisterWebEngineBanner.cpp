// Linked into the program only: gives the banner its web view.
#include "calculator/webengine/WebEngineBanner.h"

namespace {
const bool kRegistered = [] {
    SetBannerWebViewFactory(&CreateWebEngineBannerView);
    return true;
}();
} // namespace
