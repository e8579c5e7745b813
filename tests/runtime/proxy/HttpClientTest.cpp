#include "ProxyFixture.h"

#include "runtime/internet/KXinet.h"
#include "tests/support/HttpTestServer.h"

#include <QTcpServer>
#include <QUrl>

using proxytest::ProxyWorld;
using registry::Hive;

namespace {

QString raised(const std::function<void()> &call, int *status = nullptr)
{
    try {
        call();
    } catch (const EKXHttpError &e) {
        if (status)
            *status = e.status();
        return e.message();
    }
    return QStringLiteral("<none>");
}

} // namespace

class HttpClient : public ProxyWorld {
protected:
    HttpClient()
    {
        origin.route("/data", {200, "obsah"});
        origin.route("/empty", {200, ""});
        origin.route("/missing-page", {404, "<html>nenalezeno</html>"});
        origin.route("/moved", {302, "", {{"Location", "/data"}}});
    }
    HttpTestServer origin;
};

TEST_F(HttpClient, DirectRequestsAndTheirFailures)
{
    TKXHttp http(nullptr, origin.url(QStringLiteral("/data")));
    EXPECT_EQ(http.ConnectTimeout, 10000);
    EXPECT_EQ(http.ReadTimeout, 10000);
    EXPECT_TRUE(http.ProxyParams.ProxyServer.isEmpty());
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("PROXY: ,,0,")});

    EXPECT_EQ(http.Get(origin.url(QStringLiteral("/data"))), QByteArray("obsah"));
    EXPECT_EQ(http.ResponseCode(), 200);
    EXPECT_EQ(http.Get(origin.url(QStringLiteral("/empty"))), QByteArray());

    int status = -1;
    EXPECT_EQ(raised([&] { http.Get(origin.url(QStringLiteral("/missing-page"))); }, &status),
              QStringLiteral("Adresa \"%1\" odpověděla chybou HTTP 404.").arg(origin.url(QStringLiteral("/missing-page"))));
    EXPECT_EQ(status, 404);
    // A redirection is followed only when asked for.
    EXPECT_EQ(raised([&] { http.Get(origin.url(QStringLiteral("/moved"))); }, &status).contains(QLatin1String("302")), true);
    http.HandleRedirects = true;
    EXPECT_EQ(http.Get(origin.url(QStringLiteral("/moved"))), QByteArray("obsah"));

    // No answer: status 0, and the address's password is not shown.
    const QString dead = QStringLiteral("http://jan:tajne-heslo@127.0.0.1:%1/x").arg(HttpTestServer::deadPort());
    const QString message = raised([&] { http.Get(dead); }, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Spojení s adresou \"http://jan@127.0.0.1:"))) << qPrintable(message);
    EXPECT_FALSE(message.contains(QLatin1String("tajne-heslo")));
}

TEST_F(HttpClient, ReadTimeOut)
{
    // The answer comes only after 20 s: without the read time-out the call would return it.
    origin.route("/silent", {200, "pozdě", {}, 20000, 0});
    TKXHttp http(nullptr, origin.url());
    http.ReadTimeout = 1000;
    int status = -1;
    const QString message = raised([&] { http.Get(origin.url(QStringLiteral("/silent"))); }, &status);
    EXPECT_NE(message, QStringLiteral("<none>"));
    EXPECT_EQ(status, 0);
}

TEST_F(HttpClient, UrlReturnsContent)
{
    EXPECT_TRUE(UrlReturnsContent(origin.url(QStringLiteral("/data"))));
    EXPECT_TRUE(UrlReturnsContent(origin.url(QStringLiteral("/moved"))));
    EXPECT_FALSE(UrlReturnsContent(origin.url(QStringLiteral("/empty"))));
    EXPECT_FALSE(UrlReturnsContent(origin.url(QStringLiteral("/missing-page"))));
    EXPECT_FALSE(UrlReturnsContent(QStringLiteral("http://127.0.0.1:%1/").arg(HttpTestServer::deadPort())));
    EXPECT_FALSE(UrlReturnsContent(QStringLiteral("nejde o adresu")));
}

// The direct connection is direct: a proxy variable set later does not slip in.
TEST_F(HttpClient, DirectConnectionIgnoresProxyVariables)
{
    HttpTestServer listening;
    listening.setHandler([](const HttpTestServer::Request &) -> HttpTestServer::Response { return {200, "z proxy"}; });
    TKXHttp http(nullptr, origin.url(QStringLiteral("/data")));
    ASSERT_TRUE(http.ProxyParams.ProxyServer.isEmpty());
    testsupport::ScopedEnv p("http_proxy", listening.url());
    testsupport::ScopedEnv a("all_proxy", listening.url());
    EXPECT_EQ(http.Get(origin.url(QStringLiteral("/data"))), QByteArray("obsah"));
    EXPECT_TRUE(listening.requests().isEmpty());
    EXPECT_EQ(origin.requests().size(), 1);
}

// A proxy of our own shows exactly what the client sends after each challenge.
TEST_F(HttpClient, SchemeChoiceAgainstAScriptedProxy)
{
    struct Case {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> challenge;
        const char *chosen;
        const char *authorizationStart;  // of the last request; "" = no second request
        int finalStatus;
    } cases[] = {
        {"NTLM before Basic", {{"Proxy-Authenticate", "Basic realm=\"k\""}, {"Proxy-Authenticate", "NTLM"}}, "NTLM", "NTLM TlRMTVNTUAAB", 407},
        {"lower-case names, Basic before Digest",
         {{"proxy-authenticate", "digest realm=\"k\", nonce=\"abc\""}, {"proxy-authenticate", "basic realm=\"k\""}}, "Basic",
         "Basic amFuOnRham7DqQ==", 200},
        {"Digest alone", {{"Proxy-Authenticate", "Digest realm=\"k\", nonce=\"abc\", qop=\"auth\""}}, "Digest",
         "Digest username=\"jan\"", 200},
        {"nothing we speak", {{"Proxy-Authenticate", "Negotiate"}}, "", "", 407},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestServer proxy;
        const auto challenge = c.challenge;
        proxy.setHandler([challenge](const HttpTestServer::Request &r) -> HttpTestServer::Response {
            const QByteArray auth = r.headers.value("proxy-authorization");
            if (auth.isEmpty() || auth.startsWith("NTLM "))
                return {407, "", challenge};
            return {200, "přes proxy"};
        });
        testsupport::ScopedEnv p("http_proxy", QStringLiteral("http://jan:tajn%C3%A9@127.0.0.1:%1").arg(proxy.port()));
        const QString target = QStringLiteral("http://www.korvel.example/data");
        TKXHttp http(nullptr, target);
        ASSERT_EQ(http.ProxyParams.ProxyServer, QStringLiteral("127.0.0.1"));
        ASSERT_EQ(http.ProxyParams.ProxyUsername, QStringLiteral("jan"));
        int status = 0;
        const QString error = raised([&] { http.Get(target); }, &status);
        if (c.finalStatus == 200)
            EXPECT_EQ(error, QStringLiteral("<none>"));
        else
            EXPECT_EQ(status, c.finalStatus);
        EXPECT_EQ(http.ProxyAuthScheme(), QString::fromLatin1(c.chosen));
        const auto requests = proxy.requests();
        ASSERT_GE(requests.size(), 1);
        EXPECT_EQ(requests[0].target, target.toUtf8());
        EXPECT_FALSE(requests[0].headers.contains("proxy-authorization"));
        if (*c.authorizationStart) {
            ASSERT_GE(requests.size(), 2);
            // Digest needs the nonce of a challenge first: the answer goes with the last request.
            const QByteArray answer = requests.last().headers.value("proxy-authorization");
            EXPECT_TRUE(answer.startsWith(c.authorizationStart)) << answer.constData();
        } else {
            EXPECT_EQ(requests.size(), 1);
        }
        EXPECT_FALSE(error.contains(QStringLiteral("tajné")));
    }
}

// A proxy at an IPv6 address, found in the process's variable, is used as found and logged so.
TEST_F(HttpClient, ProxyAtAnIpv6Address)
{
    HttpTestServer proxy(HttpTestServer::Loopback::Ipv6);
    proxy.setHandler([](const HttpTestServer::Request &) -> HttpTestServer::Response { return {200, "přes proxy"}; });
    testsupport::ScopedEnv p("http_proxy", QStringLiteral("http://jan:tajne@[::1]:%1/").arg(proxy.port()));
    const QString target = QStringLiteral("http://www.korvel.example/data");
    TKXHttp http(nullptr, target);
    EXPECT_EQ(http.ProxyParams.ProxyServer, QStringLiteral("::1"));
    EXPECT_EQ(http.ProxyParams.ProxyPort, proxy.port());
    EXPECT_EQ(http.Get(target), QByteArray("přes proxy"));
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests()[0].target, target.toUtf8());
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("PROXY: WinInet"), QStringLiteral("PROXY: ::1,::1,%1,jan").arg(proxy.port())}));
}

// After a Basic challenge the client sends its credentials at once; after NTLM it no longer does.
TEST_F(HttpClient, BasicByDefaultFollowsTheChoice)
{
    HttpTestServer proxy;
    proxy.setHandler([](const HttpTestServer::Request &r) -> HttpTestServer::Response {
        if (!r.headers.value("proxy-authorization").startsWith("Basic "))
            return {407, "", {{"Proxy-Authenticate", "Basic realm=\"k\""}}};
        return {200, "ok"};
    });
    testsupport::ScopedEnv p("http_proxy", QStringLiteral("http://jan:tajne@127.0.0.1:%1").arg(proxy.port()));
    const QString target = QStringLiteral("http://www.korvel.example/a");
    TKXHttp http(nullptr, target);
    EXPECT_FALSE(http.ProxyParams.BasicAuthentication);
    EXPECT_EQ(http.Get(target), QByteArray("ok"));
    EXPECT_TRUE(http.ProxyParams.BasicAuthentication);
    EXPECT_EQ(proxy.requests().size(), 2);
    proxy.clearRequests();
    EXPECT_EQ(http.Get(target), QByteArray("ok"));
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests()[0].headers.value("proxy-authorization"), "Basic " + QByteArray("jan:tajne").toBase64());
}

// A proxy found without credentials answers its challenge with an error; nothing is retried.
TEST_F(HttpClient, ChallengeWithoutCredentials)
{
    HttpTestServer proxy;
    proxy.setHandler([](const HttpTestServer::Request &) -> HttpTestServer::Response {
        return {407, "", {{"Proxy-Authenticate", "Basic realm=\"k\""}}};
    });
    setRegistry(Hive::CurrentUser, 1, QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    const QString target = QStringLiteral("http://www.korvel.example/a");
    TKXHttp http(nullptr, target);
    EXPECT_EQ(http.ProxyParams.ProxyServer, QStringLiteral("127.0.0.1"));
    int status = 0;
    raised([&] { http.Get(target); }, &status);
    EXPECT_EQ(status, 407);
    EXPECT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("PROXY: Register"), QStringLiteral("PROXY: 127.0.0.1,127.0.0.1,%1,").arg(proxy.port())}));
}

// Addresses on a bypass list go direct; the rest through the proxy.
TEST_F(HttpClient, BypassListHolds)
{
    if (!desktopSchemaInstalled())
        GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
    HttpTestServer proxy;
    proxy.setHandler([](const HttpTestServer::Request &) -> HttpTestServer::Response { return {200, "z proxy"}; });
    const QString local = origin.url(QStringLiteral("/data"));
    const QString localByName = QStringLiteral("http://localhost:%1/data").arg(origin.port());
    struct Case {
        const char *name;
        std::function<void()> setUp;
        QString url;
        QByteArray body;
    } cases[] = {
        {"no_proxy", [&] { qputenv("no_proxy", "localhost,127.0.0.1"); }, local, "obsah"},
        {"no_proxy by name", [&] { qputenv("no_proxy", "localhost,127.0.0.1"); }, localByName, "obsah"},
        {"no_proxy for others", [&] { qputenv("no_proxy", "intranet.korvel.example"); }, local, "z proxy"},
        {"<local>", [&] { qputenv("no_proxy", "<local>"); }, localByName, "obsah"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qunsetenv("no_proxy");
        testsupport::ScopedEnv p("http_proxy", QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
        c.setUp();
        proxy.clearRequests();
        origin.clearRequests();
        TKXHttp http(nullptr, c.url);
        EXPECT_EQ(http.Get(c.url), c.body);
        EXPECT_EQ(proxy.requests().size(), c.body == "z proxy" ? 1 : 0);
        EXPECT_EQ(origin.requests().size(), c.body == "z proxy" ? 0 : 1);
    }
    qunsetenv("no_proxy");

    // The desktop's ignored hosts.
    setDesktop("manual", {{"http", QStringLiteral("127.0.0.1"), proxy.port()}}, {QStringLiteral("localhost"), QStringLiteral("127.0.0.0/8"), QStringLiteral("::1")});
    proxy.clearRequests();
    clearLog();
    TKXHttp http(nullptr, local);
    EXPECT_TRUE(http.ProxyParams.ProxyServer.isEmpty());
    EXPECT_EQ(http.Get(local), QByteArray("obsah"));
    EXPECT_TRUE(proxy.requests().isEmpty());
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("PROXY: IEProxyConfig - adresa 127.0.0.1 je ve výjimkách, bez proxy"),
                                       QStringLiteral("PROXY: ,,0,")}));
    // An address not on the list goes through it.
    const QString outside = QStringLiteral("http://www.korvel.example/x");
    TKXHttp viaDesktop(nullptr, outside);
    EXPECT_EQ(viaDesktop.ProxyParams.ProxyPort, proxy.port());
    EXPECT_EQ(viaDesktop.Get(outside), QByteArray("z proxy"));
    EXPECT_EQ(proxy.requests().size(), 1);
}

// ---- Through a real squid (scripts/services/squid) -------------------------------------------

namespace {

struct Squid {
    QString host, user, password;
    QString otherUser;  // an account of the proxy whose password no test knows
    quint16 basic = 0, digest = 0, ntlm = 0;
    quint16 basicIpv6 = 0;  // Basic on [::1], when the machine has IPv6 loopback
};

bool squid(Squid &s)
{
    s.host = qEnvironmentVariable("KVOR_SQUID_HOST");
    s.user = qEnvironmentVariable("KVOR_SQUID_USER");
    s.password = qEnvironmentVariable("KVOR_SQUID_PASSWORD");
    s.otherUser = qEnvironmentVariable("KVOR_SQUID_OTHER_USER");
    s.basic = quint16(qEnvironmentVariableIntValue("KVOR_SQUID_BASIC_PORT"));
    s.digest = quint16(qEnvironmentVariableIntValue("KVOR_SQUID_DIGEST_PORT"));
    s.ntlm = quint16(qEnvironmentVariableIntValue("KVOR_SQUID_NTLM_PORT"));
    s.basicIpv6 = quint16(qEnvironmentVariableIntValue("KVOR_SQUID_BASIC_IPV6_PORT"));
    return !s.host.isEmpty() && !s.otherUser.isEmpty() && s.basic && s.digest && s.ntlm;
}

} // namespace

#define KVOR_REQUIRE_SQUID(s)                                                                                        \
    Squid s;                                                                                                         \
    if (!squid(s))                                                                                                   \
    GTEST_SKIP() << "KVOR_SQUID_* not set: run through scripts/test to start the proxy"

TEST_F(HttpClient, SquidBasicDigestAndNtlm)
{
    KVOR_REQUIRE_SQUID(s);
    const QString target = origin.url(QStringLiteral("/data"));
    const struct {
        const char *scheme;
        quint16 port;
        bool basicByDefault;
    } cases[] = {{"Basic", s.basic, true}, {"Digest", s.digest, false}, {"NTLM", s.ntlm, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scheme);
        clearLog();
        origin.clearRequests();
        const QString proxyUrl = QStringLiteral("http://%1:%2@%3:%4/")
                                     .arg(s.user, QString::fromLatin1(QUrl::toPercentEncoding(s.password)), s.host)
                                     .arg(c.port);
        testsupport::ScopedEnv p("http_proxy", proxyUrl);
        TKXHttp http(nullptr, target);
        EXPECT_EQ(http.ProxyParams.ProxyPort, c.port);
        EXPECT_EQ(http.Get(target), QByteArray("obsah"));
        EXPECT_EQ(http.ProxyAuthScheme(), QString::fromLatin1(c.scheme));
        EXPECT_EQ(http.ProxyParams.BasicAuthentication, c.basicByDefault);
        // A second request on the same client works as well.
        EXPECT_EQ(http.Get(target), QByteArray("obsah"));
        const auto requests = origin.requests();
        ASSERT_EQ(requests.size(), 2);
        EXPECT_TRUE(requests[0].headers.value("via").contains("kvor-test-proxy")) << requests[0].headers.value("via").constData();
        EXPECT_FALSE(requests[0].headers.contains("proxy-authorization"));
        EXPECT_TRUE(UrlReturnsContent(target));

        EXPECT_EQ(logLines(), (QStringList{QStringLiteral("PROXY: WinInet"),
                                           QStringLiteral("PROXY: %1,%1,%2,%3").arg(s.host).arg(c.port).arg(s.user),
                                           QStringLiteral("PROXY: WinInet"),
                                           QStringLiteral("PROXY: %1,%1,%2,%3").arg(s.host).arg(c.port).arg(s.user)}));
        EXPECT_FALSE(logBytes().contains(s.password.toUtf8()));
    }
}

TEST_F(HttpClient, SquidRefusesWrongOrMissingCredentials)
{
    KVOR_REQUIRE_SQUID(s);
    const QString target = origin.url(QStringLiteral("/data"));
    // Sent for an account no other test logs in with at the same time (see the squid service).
    for (quint16 port : {s.basic, s.digest}) {
        testsupport::ScopedEnv p("http_proxy", QStringLiteral("http://%1:spatne-heslo@%2:%3/").arg(s.otherUser, s.host).arg(port));
        TKXHttp http(nullptr, target);
        int status = 0;
        const QString message = raised([&] { http.Get(target); }, &status);
        EXPECT_EQ(status, 407) << port;
        EXPECT_FALSE(message.contains(QLatin1String("spatne-heslo")));
        EXPECT_FALSE(UrlReturnsContent(target));
    }
    // Found in the registry, which holds no credentials.
    setRegistry(Hive::CurrentUser, 1, QStringLiteral("%1:%2").arg(s.host).arg(s.basic));
    TKXHttp http(nullptr, target);
    EXPECT_EQ(http.ProxyParams.ProxyPort, s.basic);
    int status = 0;
    raised([&] { http.Get(target); }, &status);
    EXPECT_EQ(status, 407);
    EXPECT_TRUE(origin.requests().isEmpty());
}

TEST_F(HttpClient, SquidAtAnIpv6Address)
{
    KVOR_REQUIRE_SQUID(s);
    if (!s.basicIpv6)
        GTEST_SKIP() << "the proxy does not listen on [::1]";
    const QString target = origin.url(QStringLiteral("/data"));
    testsupport::ScopedEnv p("http_proxy", QStringLiteral("http://%1:%2@[::1]:%3/")
                                               .arg(s.user, QString::fromLatin1(QUrl::toPercentEncoding(s.password)))
                                               .arg(s.basicIpv6));
    TKXHttp http(nullptr, target);
    EXPECT_EQ(http.ProxyParams.ProxyServer, QStringLiteral("::1"));
    EXPECT_EQ(http.Get(target), QByteArray("obsah"));
    EXPECT_EQ(http.ProxyAuthScheme(), QStringLiteral("Basic"));
    ASSERT_EQ(origin.requests().size(), 1);
    EXPECT_TRUE(origin.requests()[0].headers.value("via").contains("kvor-test-proxy"));
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("PROXY: WinInet"), QStringLiteral("PROXY: ::1,::1,%1,%2").arg(s.basicIpv6).arg(s.user)}));
}

// With detection finding nothing the request goes straight to the origin, even with a proxy
// variable set after the client was made.
TEST_F(HttpClient, SquidGetsNothingWhenNoProxyIsFound)
{
    KVOR_REQUIRE_SQUID(s);
    const QString target = origin.url(QStringLiteral("/data"));
    TKXHttp http(nullptr, target);
    testsupport::ScopedEnv p("http_proxy", QStringLiteral("http://%1:%2@%3:%4/").arg(s.user, s.password, s.host).arg(s.basic));
    EXPECT_EQ(http.Get(target), QByteArray("obsah"));
    ASSERT_EQ(origin.requests().size(), 1);
    EXPECT_FALSE(origin.requests()[0].headers.contains("via"));
    // And a bypassed address with the proxy found.
    testsupport::ScopedEnv n("no_proxy", QStringLiteral("127.0.0.1"));
    TKXHttp bypassing(nullptr, target);
    EXPECT_TRUE(bypassing.ProxyParams.ProxyServer.isEmpty());
    EXPECT_EQ(bypassing.Get(target), QByteArray("obsah"));
    ASSERT_EQ(origin.requests().size(), 2);
    EXPECT_FALSE(origin.requests()[1].headers.contains("via"));
}
