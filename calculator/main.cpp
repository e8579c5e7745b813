// Ledvor: the deadline calculator.

#include "calculator/BannerModule.h"
#include "calculator/Startup.h"
#include "calculator/fMain.h"
#include "platform/forms/Application.h"

int main(int argc, char **argv)
{
    forms::Application app(argc, argv);
    // The banner's web engine is loaded only when the banner is shown, after the first paint.
    UseBannerWebModule();
    return startup::run(app, [] { return std::make_unique<TfrmMain>(); });
}
