// The program as main() starts it, ended on the main window's first paint. Benchmark only.
// KVOR_BENCH_HOME (a loopback address) takes the place of the maker's servers, so that the run
// is on-line without traffic leaving the machine.

#include "bench/startup/PaintExit.h"
#include "calculator/BannerModule.h"
#include "calculator/Config.h"
#include "calculator/Online.h"
#include "calculator/Startup.h"
#include "calculator/fMain.h"
#include "platform/forms/Application.h"

int main(int argc, char **argv)
{
    const QString home = qEnvironmentVariable("KVOR_BENCH_HOME");
    if (!home.isEmpty()) {
        TMakerAddresses a = makerAddresses();
        a.homePage = a.bannerHost = a.updateHost = home;
        setMakerAddresses(a);
        SetConnectionProbe([] { return true; });
    }
    forms::Application app(argc, argv);
    PaintExit exitOnPaint([](QWidget *w) { return qobject_cast<TfrmMain *>(w) != nullptr; });
    UseBannerWebModule();
    return startup::run(app, [] { return std::make_unique<TfrmMain>(); });
}
