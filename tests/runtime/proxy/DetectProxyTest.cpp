#include "ProxyFixture.h"

#include "runtime/internet/KXinet.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

using proxytest::ProxyWorld;
using registry::Hive;
using testsupport::ScopedEnv;

TEST(ParseProxyText, Cases)
{
    const struct {
        const char *text, *scheme;
        bool ok;
        const char *server;
        int port;
    } cases[] = {
        {"http=proxy1:8080;https=proxy2:443", "https", true, "proxy2", 443},
        {"http=proxy1:8080;https=proxy2:443", "http", true, "proxy1", 8080},
        {"http=proxy1:8080;https=proxy2:443", "ftp", false, "", 0},
        {"https=proxy2:443;http=proxy1:80", "http", true, "proxy1", 80},
        {"http=proxy1:8080 https=proxy2:443", "https", true, "proxy2", 443},
        {"http=proxy1:8080", "https", false, "", 0},
        {"proxy1:3128 proxy2:8080", "http", true, "proxy1", 3128},
        {"proxy1:3128;proxy2:8080", "ftp", true, "proxy1", 3128},
        {"proxy1", "http", true, "proxy1", 0},
        {"proxy1:", "http", true, "proxy1", 0},
        {"proxy1:abc", "http", true, "proxy1", 0},
        {"proxy1:99999999999", "http", true, "proxy1", 0},
        {"proxy1:80:90", "http", true, "proxy1", 0},
        {"10.0.0.1:8080", "http", true, "10.0.0.1", 8080},
        {"", "http", true, "", 0},
        {"http=https=proxy3:1", "http", true, "https=proxy3", 1},
        // Bracketed IPv6 hosts: the host without its brackets, the port after "]:".
        {"[2001:db8::1]:8080", "http", true, "2001:db8::1", 8080},
        {"http=[::1]:3128;https=[2001:db8::2]:443", "https", true, "2001:db8::2", 443},
        {"[::1]:3128 proxy2:8080", "http", true, "::1", 3128},
        {"[::1]", "http", true, "::1", 0},
        {"[::1]:", "http", true, "::1", 0},
        {"[::1]3128", "http", true, "::1", 0},
        {"[::1]:31:28", "http", true, "::1", 0},
        // A scheme's name is matched whole.
        {"sftp=s:22;ftp=f:21", "ftp", true, "f", 21},
        {"sftp=s:22 ftp=f:21", "ftp", true, "f", 21},
        {"sftp=s:22;xftp=x:1", "ftp", false, "", 0},
        {"ftp=f:21;sftp=s:22", "ftp", true, "f", 21},
    };
    // A huge list: the entry for the scheme at its end.
    QString server;
    int port = 0;
    EXPECT_TRUE(ParseProxyText(QStringLiteral("ftp=f:1;").repeated(200000) + QStringLiteral("https=last:9"), QStringLiteral("https"), server, port));
    EXPECT_EQ(server, QStringLiteral("last"));
    EXPECT_EQ(port, 9);
    for (const auto &c : cases) {
        QString server = QStringLiteral("old");
        int port = -1;
        EXPECT_EQ(ParseProxyText(QString::fromLatin1(c.text), QString::fromLatin1(c.scheme), server, port), c.ok) << c.text << " " << c.scheme;
        if (c.ok) {
            EXPECT_EQ(server, QString::fromLatin1(c.server)) << c.text << " " << c.scheme;
            EXPECT_EQ(port, c.port) << c.text << " " << c.scheme;
        } else {
            EXPECT_EQ(server, QStringLiteral("old"));  // a failed text leaves the outputs alone
            EXPECT_EQ(port, -1);
        }
    }
}

TEST(BypassList, Matches)
{
    const struct {
        const char *host, *list;
        bool bypass;
    } cases[] = {
        {"www.korvel.example", "localhost;.korvel.example", true},
        {"korvel.example", "korvel.example", true},
        {"www.korvel.example", "korvel.example", true},
        {"notkorvel.example", "korvel.example", false},
        {"www.korvel.example", "*.korvel.example", true},
        {"WWW.Korvel.Example", "*.KORVEL.example", true},
        {"a.example", "*", true},
        {"a.example", "", false},
        {"intranet", "<local>", true},
        {"127.0.0.1", "<local>", true},
        {"127.1.2.3", "<local>", true},
        {"::1", "<local>", true},
        {"localhost", "<local>", true},
        {"www.korvel.example", "<local>", false},
        {"10.1.2.3", "<local>", false},
        {"192.168.5.7", "192.168.*", true},
        {"192.169.5.7", "192.168.*", false},
        {"web1.korvel.example", "web?.korvel.example", true},
        {"127.0.0.1", "127.0.0.0/8", true},
        {"10.0.0.1", "localhost, 127.0.0.0/8, ::1", false},
        {"::1", "localhost, 127.0.0.0/8, ::1", true},
        {"[::1]", "[::1]:8080", true},
        {"127.0.0.1", "127.0.0.1:8080", true},
        {"127.0.0.1", "0.0.1", false},
        {"127.0.0.1", "http://127.0.0.1", true},
        {"a.example", "b.example c.example,a.example", true},
        {"a.example", ";;,, ", false},
        // Addresses in their other forms, subnets in theirs.
        {"127.0.0.1", "127.1", true},
        {"127.0.0.1", "::ffff:127.0.0.1", true},
        {"127.0.0.1", "::1", true},
        {"::ffff:127.0.0.1", "<local>", true},
        {"fe80::1", "fe80::1%eth0", true},
        {"192.168.5.7", "192.168/16", true},
        {"192.169.5.7", "192.168/16", false},
        {"10.1.2.3", "10.0.0.0/255.0.0.0", true},
        {"11.1.2.3", "10.0.0.0/255.0.0.0", false},
        {"10.1.2.3", "10.0.0.0/255.0.255.0", false},
        {"10.0.0.1", "10.0.0.0/33", false},
        {"10.0.0.1", "10.0.0.0/x", false},
        {"10.0.0.1", "10.0.0.0/4294967304", false},
        {"fd00::5", "fd00::/8", true},
        {"fe00::5", "fd00::/8", false},
        {"10.0.0.1", "::/0", false},
        {"1.2.3.4 x", "1.2.3.4", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kxinet::hostBypassesProxy(QString::fromLatin1(c.host), QString::fromLatin1(c.list)), c.bypass) << c.host << " | " << c.list;

    // Hostile lists: long, many entries, patterns made to backtrack.
    const QString host = QString(200, QLatin1Char('a')) + QStringLiteral(".example");
    EXPECT_FALSE(kxinet::hostBypassesProxy(host, QStringLiteral("*a").repeated(200) + QStringLiteral("*b")));
    EXPECT_TRUE(kxinet::hostBypassesProxy(host, QStringLiteral("*a").repeated(200) + QStringLiteral("*")));
    EXPECT_FALSE(kxinet::hostBypassesProxy(host, QStringLiteral("x.example;").repeated(100000)));
    EXPECT_FALSE(kxinet::hostBypassesProxy(QString(), QStringLiteral("*")));
}

namespace {

struct Detected {
    QString server;
    int port = 0;
    QString password, userName;
};

Detected detect(const QString &url)
{
    Detected d;
    d.server = QStringLiteral("x");
    d.port = 1;
    d.password = QStringLiteral("x");
    d.userName = QStringLiteral("x");
    DetectProxyForUrl(url, d.server, d.port, d.password, d.userName);
    return d;
}

} // namespace

class DetectProxy : public ProxyWorld {};

// The sources in their order: the process, the desktop, the registry.
TEST_F(DetectProxy, SourceOrder)
{
    if (!desktopSchemaInstalled())
        GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
    struct Case {
        const char *name;
        std::function<void()> setUp;
        const char *url;
        Detected expected;
        QStringList log;
    };
    const auto registryAndDesktop = [] {
        setRegistry(Hive::CurrentUser, 1, QStringLiteral("reg.korvel.example:8081"));
        setDesktop("manual", {{"http", QStringLiteral("desk.korvel.example"), 8082}, {"https", QStringLiteral("desks.korvel.example"), 8083}});
    };
    const Case cases[] = {
        {"nothing configured", [] {}, "http://www.korvel.example/", {QString(), 0, QString(), QString()}, {}},
        {"process first",
         [&] {
             registryAndDesktop();
             qputenv("http_proxy", "http://jan:tajn%C3%A9@proc.korvel.example:3128/");
         },
         "http://www.korvel.example/", {QStringLiteral("proc.korvel.example"), 3128, QStringLiteral("tajné"), QStringLiteral("jan")},
         {QStringLiteral("PROXY: WinInet")}},
        {"process without a port",
         [] { qputenv("all_proxy", "proc.korvel.example"); },
         "https://www.korvel.example/", {QStringLiteral("proc.korvel.example"), 80, QString(), QString()},
         {QStringLiteral("PROXY: WinInet")}},
        {"process proxy of another scheme: the desktop",
         [&] {
             registryAndDesktop();
             qputenv("https_proxy", "http://proc.korvel.example:3128");
         },
         "http://www.korvel.example/", {QStringLiteral("desk.korvel.example"), 8082, QString(), QString()},
         {QStringLiteral("PROXY: IEProxyConfig")}},
        {"a socks proxy is none for this client",
         [&] {
             registryAndDesktop();
             qputenv("all_proxy", "socks5://jan:tajne@proc.korvel.example:1080");
         },
         "https://www.korvel.example/", {QStringLiteral("desks.korvel.example"), 8083, QString(), QString()},
         {QStringLiteral("PROXY: IEProxyConfig")}},
        {"desktop proxy not set for ftp: the registry",
         [&] { registryAndDesktop(); },
         "ftp://ftp.korvel.example/", {QStringLiteral("reg.korvel.example"), 8081, QString(), QString()},
         {QStringLiteral("PROXY: Register")}},
        {"desktop without a manual proxy: the registry",
         [] {
             setDesktop("none", {{"http", QStringLiteral("desk.korvel.example"), 8082}});
             setRegistry(Hive::CurrentUser, 1, QStringLiteral("reg.korvel.example:8081"));
         },
         "http://www.korvel.example/", {QStringLiteral("reg.korvel.example"), 8081, QString(), QString()},
         {QStringLiteral("PROXY: Register")}},
        {"a configuration script is never fetched",
         [] {
             setDesktop("auto", {{"http", QStringLiteral("desk.korvel.example"), 8082}}, {}, "http://127.0.0.1:9/wpad.dat");
         },
         "http://www.korvel.example/", {QString(), 0, QString(), QString()}, {}},
        {"registry list by scheme",
         [] { setRegistry(Hive::CurrentUser, 1, QStringLiteral(" http=r1.korvel.example:81;https=r2.korvel.example:82 ")); },
         "https://www.korvel.example/", {QStringLiteral("r2.korvel.example"), 82, QString(), QString()},
         {QStringLiteral("PROXY: Register")}},
        {"registry list without the scheme",
         [] { setRegistry(Hive::CurrentUser, 1, QStringLiteral("http=r1.korvel.example:81;https=r2.korvel.example:82")); },
         "ftp://www.korvel.example/", {QString(), 0, QString(), QString()}, {}},
        {"an address without a colon is http",
         [] { setRegistry(Hive::CurrentUser, 1, QStringLiteral("http=r1.korvel.example:81;https=r2.korvel.example:82")); },
         "www.korvel.example", {QStringLiteral("r1.korvel.example"), 81, QString(), QString()},
         {QStringLiteral("PROXY: Register")}},
        {"registry switched off for the user, on for the machine",
         [] {
             setRegistry(Hive::CurrentUser, 0, QStringLiteral("user.korvel.example:81"));
             setRegistry(Hive::LocalMachine, 1, QStringLiteral("machine.korvel.example:83"));
         },
         "http://www.korvel.example/", {QStringLiteral("machine.korvel.example"), 83, QString(), QString()},
         {QStringLiteral("PROXY: Register")}},
        {"registry switched on, but no server",
         [] {
             setRegistry(Hive::CurrentUser, 1, QStringLiteral("   "));
             setRegistry(Hive::LocalMachine, 1, QStringLiteral("machine.korvel.example:83"));
         },
         "http://www.korvel.example/", {QString(), 0, QString(), QString()}, {}},
        {"registry switched off everywhere",
         [] {
             setRegistry(Hive::CurrentUser, 0, QStringLiteral("user.korvel.example:81"));
             setRegistry(Hive::LocalMachine, 2, QStringLiteral("machine.korvel.example:83"));
         },
         "http://www.korvel.example/", {QString(), 0, QString(), QString()}, {}},
        {"a switch of the wrong kind is no proxy",
         [] { setRegistry(Hive::CurrentUser, QStringLiteral("1"), QStringLiteral("user.korvel.example:81")); },
         "http://www.korvel.example/", {QString(), 0, QString(), QString()}, {}},
        {"process bypass list",
         [&] {
             registryAndDesktop();
             qputenv("http_proxy", "http://jan:tajne@proc.korvel.example:3128/");
             qputenv("no_proxy", "localhost,.korvel.example");
         },
         "http://www.korvel.example/x", {QString(), 0, QString(), QString()},
         {QStringLiteral("PROXY: WinInet - adresa www.korvel.example je ve výjimkách, bez proxy")}},
        {"desktop ignored hosts",
         [] {
             setDesktop("manual", {{"http", QStringLiteral("desk.korvel.example"), 8082}}, {QStringLiteral("localhost"), QStringLiteral("127.0.0.0/8")});
         },
         "http://127.0.0.1:8080/", {QString(), 0, QString(), QString()},
         {QStringLiteral("PROXY: IEProxyConfig - adresa 127.0.0.1 je ve výjimkách, bez proxy")}},
        {"process proxy at an IPv6 address",
         [] { qputenv("http_proxy", "http://jan:tajne@[::1]:3128/"); },
         "http://www.korvel.example/", {QStringLiteral("::1"), 3128, QStringLiteral("tajne"), QStringLiteral("jan")},
         {QStringLiteral("PROXY: WinInet")}},
        {"desktop proxy at an IPv6 address",
         [] { setDesktop("manual", {{"http", QStringLiteral("2001:db8::5"), 8082}}); },
         "http://www.korvel.example/", {QStringLiteral("2001:db8::5"), 8082, QString(), QString()},
         {QStringLiteral("PROXY: IEProxyConfig")}},
        {"registry proxy at an IPv6 address",
         [] { setRegistry(Hive::CurrentUser, 1, QStringLiteral("http=[2001:db8::6]:81;https=[2001:db8::7]:82")); },
         "https://www.korvel.example/", {QStringLiteral("2001:db8::7"), 82, QString(), QString()},
         {QStringLiteral("PROXY: Register")}},
        {"desktop ignored hosts that do not match",
         [] {
             setDesktop("manual", {{"http", QStringLiteral("desk.korvel.example"), 8082}}, {QStringLiteral("localhost"), QStringLiteral("127.0.0.0/8")});
         },
         "http://www.korvel.example/", {QStringLiteral("desk.korvel.example"), 8082, QString(), QString()},
         {QStringLiteral("PROXY: IEProxyConfig")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetDesktop();
        QDir(folder.file(QStringLiteral("registry"))).removeRecursively();
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"})
            qunsetenv(name);
        clearLog();
        c.setUp();
        const Detected d = detect(QString::fromLatin1(c.url));
        EXPECT_EQ(d.server, c.expected.server);
        EXPECT_EQ(d.port, c.expected.port);
        EXPECT_EQ(d.userName, c.expected.userName);
        EXPECT_EQ(d.password, c.expected.password);
        EXPECT_EQ(logLines(), c.log);
    }
}

// Without the desktop's schema the desktop source gives nothing. The default schema source is
// made once per process, so the case runs in a child with no schemas on its search path.
TEST_F(DetectProxy, DesktopSourceWithoutSchema)
{
    if (qEnvironmentVariableIsSet("KVOR_PROXY_TEST_CHILD")) {
        ASSERT_FALSE(desktopSchemaInstalled());
        TProxyInfo info;
        info.ProxyURL = QStringLiteral("x");
        EXPECT_EQ(QueryWinHttpProxy(info, QStringLiteral("http://www.korvel.example/")), 0u);
        EXPECT_TRUE(info.ProxyURL.isEmpty());
        EXPECT_TRUE(info.ProxyBypass.isEmpty());
        setRegistry(Hive::CurrentUser, 1, QStringLiteral("reg.korvel.example:8081"));
        EXPECT_EQ(detect(QStringLiteral("http://www.korvel.example/")).server, QStringLiteral("reg.korvel.example"));
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KVOR_PROXY_TEST_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), folder.path());
    environment.remove(QStringLiteral("GSETTINGS_SCHEMA_DIR"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DetectProxy.DesktopSourceWithoutSchema")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
