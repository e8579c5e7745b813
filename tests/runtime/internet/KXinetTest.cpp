#include "runtime/internet/KXinet.h"

#include "platform/dialogs/MessageBox.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>

using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

QByteArray readAll(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &fileName, const QByteArray &data)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A port on which nothing listens.
quint16 deadPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

const QString kOpenFailed = QStringLiteral("Nepodařilo se otevřít sdresu \"%1\"!");
const QString kDownloadFailed = QStringLiteral("Stažení souboru se nezdařilo!");

struct Answered {
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
};

} // namespace

TEST(DownloadUrlToFile, StoresTheAnswerAndFollowsRedirections)
{
    HttpTestServer server;
    server.route("/a.xml", {200, "<Update/>"});
    server.route("/moved", {302, "", {{"Location", "/a.xml"}}});
    TempFolder dir;
    Answered a;
    for (const char *path : {"/a.xml", "/moved"}) {
        const QString file = dir.file(QStringLiteral("out.xml"));
        QFile::remove(file);
        EXPECT_TRUE(DownloadUrlToFile(server.url(QString::fromLatin1(path)), file, false)) << path;
        EXPECT_EQ(readAll(file), QByteArray("<Update/>"));
    }
    EXPECT_TRUE(a.boxes.requests().isEmpty());
    // Forced reload: nothing cached on the way, and the program names itself.
    const auto request = server.requests().first();
    EXPECT_EQ(request.headers.value("cache-control"), QByteArray("no-cache"));
    EXPECT_EQ(request.headers.value("user-agent"), QByteArray("kxinet_tests"));
}

TEST(DownloadUrlToFile, EmptyAnswerGivesEmptyFile)
{
    HttpTestServer server;
    server.route("/empty", {200, ""});
    TempFolder dir;
    EXPECT_TRUE(DownloadUrlToFile(server.url(QStringLiteral("/empty")), dir.file(QStringLiteral("e")), true));
    EXPECT_EQ(readAll(dir.file(QStringLiteral("e"))), QByteArray());
}

// An error status is a failed download: reported, and the file keeps what it held.
TEST(DownloadUrlToFile, FailuresAreReportedAndLeaveTheFileAlone)
{
    HttpTestServer server;
    server.route("/e500", {500, "<html>Server error</html>"});
    server.route("/slow", {200, "late", {}, 3000, 0});
    TempFolder dir;
    const QString file = dir.file(QStringLiteral("keep.xml"));
    kxinet::setTimeouts(10, 1);
    struct Case {
        QString url;
        QString box;
    } cases[] = {
        {server.url(QStringLiteral("/missing")), kOpenFailed.arg(server.url(QStringLiteral("/missing")))},
        {server.url(QStringLiteral("/e500")), kOpenFailed.arg(server.url(QStringLiteral("/e500")))},
        {QStringLiteral("http://127.0.0.1:%1/x").arg(deadPort()), kOpenFailed.arg(QStringLiteral("http://127.0.0.1:%1/x").arg(deadPort()))},
        {server.url(QStringLiteral("/slow")), kOpenFailed.arg(server.url(QStringLiteral("/slow")))},
        {QStringLiteral("file:///etc/hostname"), kOpenFailed.arg(QStringLiteral("file:///etc/hostname"))},
    };
    for (const Case &c : cases) {
        writeFile(file, "old");
        {
            Answered a;
            const bool ok = DownloadUrlToFile(c.url, file, false);
            EXPECT_FALSE(ok) << qPrintable(c.url);
            ASSERT_EQ(a.boxes.requests().size(), 1) << qPrintable(c.url);
            // The dead port's number may not repeat; compare what does not depend on it.
            if (!c.url.contains(QLatin1String("/x")))
                EXPECT_EQ(a.boxes.requests()[0].text, c.box);
            else
                EXPECT_TRUE(a.boxes.requests()[0].text.startsWith(QStringLiteral("Nepodařilo se otevřít sdresu \"http://127.0.0.1:")));
            EXPECT_EQ(a.boxes.requests()[0].caption, QStringLiteral("Chyba!"));
            EXPECT_EQ(a.boxes.requests()[0].flags, 16);
        }
        {
            Answered a;
            EXPECT_FALSE(DownloadUrlToFile(c.url, file, true));
            EXPECT_TRUE(a.boxes.requests().isEmpty()) << "silent";
        }
        EXPECT_EQ(readAll(file), QByteArray("old")) << qPrintable(c.url);
    }
    kxinet::setTimeouts(10, 10);
}

TEST(DownloadUrlToFile, AnswerThatCannotBeStored)
{
    HttpTestServer server;
    server.route("/big", {200, QByteArray(5000, 'x')});
    TempFolder dir;
    // Too large for the caller's limit, and a folder where the file should go.
    QDir().mkpath(dir.file(QStringLiteral("folder")));
    const struct {
        QString file;
        qint64 max;
    } cases[] = {{dir.file(QStringLiteral("limited")), 4096}, {dir.file(QStringLiteral("folder")), -1}};
    for (const auto &c : cases) {
        Answered a;
        EXPECT_FALSE(DownloadUrlToFile(server.url(QStringLiteral("/big")), c.file, false, c.max));
        ASSERT_EQ(a.boxes.requests().size(), 1);
        EXPECT_EQ(a.boxes.requests()[0].text, kDownloadFailed);
    }
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("limited"))));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("folder"))).isDir());
}

TEST(DownloadUrlToFile, SlowButSteadyAnswerArrivesWhole)
{
    HttpTestServer server;
    // About 4 s in all, twice the longest silence allowed, with no gap near that limit.
    server.route("/trickle", {200, "0123456789", {}, 200, 400});
    TempFolder dir;
    kxinet::setTimeouts(10, 2);
    EXPECT_TRUE(DownloadUrlToFile(server.url(QStringLiteral("/trickle")), dir.file(QStringLiteral("t")), true));
    kxinet::setTimeouts(10, 10);
    EXPECT_EQ(readAll(dir.file(QStringLiteral("t"))), QByteArray("0123456789"));
}

TEST(UrlProbes, ReachableAndOpens)
{
    HttpTestServer server;
    server.route("/page", {200, "<html>hello</html>"});
    server.route("/huge", {200, QByteArray(200000, 'x')});
    server.route("/empty", {200, ""});
    server.route("/e404", {404, "not here"});
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(deadPort());
    EXPECT_TRUE(UrlIsReachable(server.url(QStringLiteral("/page"))));
    EXPECT_TRUE(UrlIsReachable(server.url(QStringLiteral("/huge"))));
    EXPECT_FALSE(UrlIsReachable(server.url(QStringLiteral("/empty"))));
    EXPECT_FALSE(UrlIsReachable(server.url(QStringLiteral("/e404"))));
    EXPECT_FALSE(UrlIsReachable(dead));
    EXPECT_EQ(server.requests().first().headers.value("user-agent"), QByteArray("KORVEL"));

    EXPECT_TRUE(UrlOpens(server.url(QStringLiteral("/huge")), QStringLiteral("Ledvor - Korvel s.r.o.")));
    EXPECT_TRUE(UrlOpens(server.url(QStringLiteral("/empty")), QStringLiteral("x")));
    EXPECT_FALSE(UrlOpens(server.url(QStringLiteral("/e404")), QStringLiteral("x")));
    EXPECT_FALSE(UrlOpens(dead, QStringLiteral("x")));
    EXPECT_EQ(server.requests().last().headers.value("user-agent"), QByteArray("x"));
}

TEST(SplitUrl, Parts)
{
    QString host, path;
    quint16 port = 0;
    SplitUrl(QStringLiteral("http://www.korvel.example/radaro/update/ledvor.xml?a=1"), host, path, port);
    EXPECT_EQ(host, QStringLiteral("www.korvel.example"));
    EXPECT_EQ(path, QStringLiteral("/radaro/update/ledvor.xml?a=1"));
    EXPECT_EQ(port, 80);
    SplitUrl(QStringLiteral("https://h.example:8443/x"), host, path, port);
    EXPECT_EQ(port, 8443);
}

TEST(SystemProxy, FromTheEnvironment)
{
    struct Case {
        const char *httpProxy, *httpsProxy, *allProxy, *noProxy;
        const char *url;
        const char *expected;  // "" = direct
        const char *user, *password;
    } cases[] = {
        {"", "", "", "", "http://a.example/", "", "", ""},
        {"proxy1:3128", "", "", "", "http://a.example/", "http://proxy1:3128", "", ""},
        {"http://proxy1", "", "", "", "http://a.example/", "http://proxy1:80", "", ""},
        {"http://proxy1:3128", "https://proxy2:443", "", "", "https://a.example/", "https://proxy2:443", "", ""},
        {"", "", "socks5://s:1080", "", "https://a.example/", "socks5://s:1080", "", ""},
        {"http://u%40d:p%3Aw@proxy1:8080", "", "", "", "http://a.example/", "http://proxy1:8080", "u@d", "p:w"},
        {"proxy1:3128", "", "", "localhost,.korvel.example", "http://www.korvel.example/", "", "", ""},
        {"proxy1:3128", "", "", "korvel.example", "http://korvel.example/", "", "", ""},
        {"proxy1:3128", "", "", "korvel.example", "http://notkorvel.example/", "http://proxy1:3128", "", ""},
        {"proxy1:3128", "", "", "*", "http://a.example/", "", "", ""},
        {"ftp://weird:21", "", "", "", "http://a.example/", "", "", ""},
    };
    for (const Case &c : cases) {
        ScopedEnv e1("http_proxy", QString::fromLatin1(c.httpProxy));
        ScopedEnv e2("https_proxy", QString::fromLatin1(c.httpsProxy));
        ScopedEnv e3("all_proxy", QString::fromLatin1(c.allProxy));
        ScopedEnv e4("no_proxy", QString::fromLatin1(c.noProxy));
        const auto proxy = SystemProxyForUrl(QString::fromLatin1(c.url));
        EXPECT_EQ(proxy ? proxy->url : QString(), QString::fromLatin1(c.expected)) << c.url << " " << c.httpProxy;
        if (proxy) {
            EXPECT_EQ(proxy->userName, QString::fromLatin1(c.user));
            EXPECT_EQ(proxy->password, QString::fromLatin1(c.password));
        }
    }
}

TEST(SystemProxy, AuthSchemeChoice)
{
    EXPECT_EQ(ChooseProxyAuthScheme("Proxy-Authenticate: Basic realm=\"x\"\r\nProxy-Authenticate: NTLM\r\n"), QStringLiteral("NTLM"));
    EXPECT_EQ(ChooseProxyAuthScheme("Proxy-Authenticate: Digest realm=\"x\"\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"), QStringLiteral("Basic"));
    EXPECT_EQ(ChooseProxyAuthScheme("Proxy-Authenticate: Digest realm=\"x\", nonce=\"1\"\r\n"), QStringLiteral("Digest"));
    EXPECT_EQ(ChooseProxyAuthScheme("Proxy-Authenticate: Negotiate\r\n"), QString());
}

// The loopback server stands in for the proxy: it sees the absolute address it is asked for.
TEST(SystemProxy, RequestsGoThroughTheConfiguredProxy)
{
    HttpTestServer proxy;
    proxy.setHandler([](const HttpTestServer::Request &r) -> HttpTestServer::Response {
        if (!r.headers.contains("proxy-authorization"))
            return {407, "", {{"Proxy-Authenticate", "Digest realm=\"k\", nonce=\"abc\""}, {"Proxy-Authenticate", "Basic realm=\"k\""}}};
        return {200, "via proxy"};
    });
    TempFolder dir;
    const QString target = QStringLiteral("http://www.korvel.example/radaro/update/ledvor.xml");
    {
        ScopedEnv p("http_proxy", QStringLiteral("http://jan:tajne@127.0.0.1:%1").arg(proxy.port()));
        ScopedEnv n("no_proxy", QString());
        EXPECT_TRUE(DownloadUrlToFile(target, dir.file(QStringLiteral("p")), true));
        EXPECT_EQ(readAll(dir.file(QStringLiteral("p"))), QByteArray("via proxy"));
    }
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, target.toUtf8());
    EXPECT_FALSE(requests[0].headers.contains("proxy-authorization"));
    EXPECT_EQ(requests[1].headers.value("proxy-authorization"), "Basic " + QByteArray("jan:tajne").toBase64());

    // Bypassed host: straight to the server, which the proxy never hears of.
    HttpTestServer direct;
    direct.route("/d", {200, "direct"});
    proxy.clearRequests();
    {
        ScopedEnv p("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()));
        ScopedEnv n("no_proxy", QStringLiteral("127.0.0.1"));
        EXPECT_TRUE(DownloadUrlToFile(direct.url(QStringLiteral("/d")), dir.file(QStringLiteral("d")), true));
    }
    EXPECT_EQ(readAll(dir.file(QStringLiteral("d"))), QByteArray("direct"));
    EXPECT_TRUE(proxy.requests().isEmpty());
}

// The opener is a stand-in on PATH that records its arguments.
TEST(ShellRoutines, OpenAddressesWithTheDesktopOpener)
{
    testsupport::FakeOpener opener;
    ShellOpenUrl(QStringLiteral("http://www.korvel.example/"));
    SendMailTo(QStringLiteral("info@korvel.example"));
    EXPECT_EQ(opener.opened(), std::string("http://www.korvel.example/\nmailto:info@korvel.example\n"));
}
