// The banner with the real web engine, loading its page from a loopback server.

#include "calculator/Banner.h"
#include "calculator/BannerModule.h"
#include "calculator/Config.h"
#include "calculator/webengine/WebEngineBanner.h"
#include "tests/calculator/BannerWindow.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// The banner page on a loopback server, which the banner is sent to while this lives.
struct BannerPage {
    BannerPage()
    {
        server.route("/radaro/ledvor/banner/ledvor.html",
                     {200, "<html><head><title>Korvel banner</title></head><body>Ledvor</body></html>", {{"Content-Type", "text/html"}}});
        TMakerAddresses a;
        a.bannerHost = server.url();
        previous = setMakerAddresses(a);
    }
    ~BannerPage()
    {
        SetBannerWebViewFactory({});
        setMakerAddresses(previous);
    }
    HttpTestServer server;
    TMakerAddresses previous;
};

} // namespace

TEST(BannerWebEngine, LoadsTheBannerPageAndHidesWhenOffline)
{
    BannerPage page;
    HttpTestServer &server = page.server;
    SetBannerWebViewFactory(&CreateWebEngineBannerView);

    testsupport::BannerWindow bannerWindow;
    QWidget &window = bannerWindow.window;
    QWidget *host = bannerWindow.host;
    window.show();

    TBanner banner(host);
    banner.p_Show(true, false);
    ASSERT_TRUE(banner.webShown());
    auto *engine = banner.view()->findChild<QWebEngineView *>();
    ASSERT_NE(engine, nullptr);
    QSignalSpy loaded(engine, &QWebEngineView::loadFinished);
    ASSERT_TRUE(loaded.wait(60000) || !loaded.isEmpty());
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(engine->url(), QUrl(server.url(QStringLiteral("/radaro/ledvor/banner/ledvor.html"))));
    EXPECT_EQ(engine->title(), QStringLiteral("Korvel banner"));
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first().target, QByteArray("/radaro/ledvor/banner/ledvor.html"));

    banner.p_Show(true, true);
    EXPECT_FALSE(banner.webShown());
    EXPECT_FALSE(host->isVisible());
}

namespace {

bool moduleMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libledvor_webbanner.so");
}

} // namespace

// The program's way: the module is loaded on demand, only once the banner is to be shown and its
// window has been painted. A run that starts off-line loads it when the user later allows the
// connection, and the page shows then.
TEST(BannerWebEngine, ModuleLoadedAfterFirstPaintWhenTheBannerIsShown)
{
    BannerPage page;
    UseBannerWebModule(QStringLiteral(LEDVOR_WEBBANNER_MODULE));

    testsupport::BannerWindow bannerWindow;
    QWidget &window = bannerWindow.window;
    QWidget *host = bannerWindow.host;
    TBanner banner(host);
    // Off-line at start: nothing is loaded, whatever happens on screen.
    banner.p_Show(true, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    EXPECT_FALSE(moduleMapped());
    window.hide();

    // The user allows the connection; the window is not on screen yet: still nothing loaded.
    banner.p_Show(true, false);
    EXPECT_TRUE(banner.webShown());
    QTest::qWait(50);
    EXPECT_FALSE(moduleMapped());
    EXPECT_EQ(banner.view()->findChild<QWebEngineView *>(), nullptr);

    // Painted: the engine's view comes and loads the page.
    window.show();
    QWebEngineView *engine = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (engine = banner.view()->findChild<QWebEngineView *>()) != nullptr; }, 20000));
    EXPECT_TRUE(moduleMapped());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->title() == QStringLiteral("Korvel banner"); }, 60000));
    EXPECT_EQ(engine->url(), QUrl(page.server.url(QStringLiteral("/radaro/ledvor/banner/ledvor.html"))));

    banner.p_Show(true, true);
    EXPECT_FALSE(banner.webShown());
}

// Where widgets draw with OpenGL (under X), the engine's view coming into a window on screen must not
// re-create that window: its native window stays, and a shortcut pressed while the banner loads
// reaches it.
TEST(BannerWebEngine, MainWindowKeepsItsNativeWindowWhileTheBannerLoads)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "only under X (registered to run under xvfb-run)";
    BannerPage page;
    UseBannerWebModule(QStringLiteral(LEDVOR_WEBBANNER_MODULE));

    testsupport::BannerWindow bannerWindow;
    QWidget &window = bannerWindow.window;
    int shortcuts = 0;
    auto *parametry = new QAction(&window);
    parametry->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+P")));
    window.addAction(parametry);
    QObject::connect(parametry, &QAction::triggered, [&] { ++shortcuts; });
    TBanner banner(bannerWindow.host);
    banner.p_Show(true, false);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const WId id = window.winId();
    QWindow *const handle = window.windowHandle();
    // Counts the native windows destroyed under the window.
    struct SurfaceWatch : QObject {
        int destroyed = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::PlatformSurface &&
                static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
                ++destroyed;
            return false;
        }
    } watch;
    handle->installEventFilter(&watch);

    QWebEngineView *engine = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (engine = banner.view()->findChild<QWebEngineView *>()) != nullptr; }, 20000));
    QTest::keyClick(handle, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->title() == QStringLiteral("Korvel banner"); }, 60000));
    QTest::keyClick(handle, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();

    EXPECT_EQ(shortcuts, 2);
    EXPECT_EQ(watch.destroyed, 0);
    EXPECT_EQ(window.windowHandle(), handle);
    EXPECT_EQ(window.winId(), id);
    handle->removeEventFilter(&watch);
}

// As root the engine's sandbox refuses to start; without the caller's explicit consent the
// banner keeps its stored picture.
TEST(BannerWebEngine, RootWithoutSandboxConsentGetsNoView)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only as root";
    const QByteArray saved = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    QWidget parent;
    EXPECT_EQ(CreateWebEngineBannerView(&parent), nullptr);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", saved);
}

int main(int argc, char **argv)
{
    // Headless, and as root (CI) the engine only starts with its sandbox off.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
