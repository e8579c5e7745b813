#include "runtime/internet/KXinet.h"

#include "platform/shell/Shell.h"
#include "runtime/utilities/KXfunc.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QTemporaryFile>
#include <QUrl>

#include <curl/curl.h>

#include <functional>
#include <mutex>

#include <cstdio>
#include <unistd.h>

namespace {

QMutex gLimitsMutex;
kxinet::Limits gLimits;

void ensureCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString envText(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name)).trimmed();
}

// no_proxy: comma- or blank-separated host names or domain suffixes; "*" matches every host.
bool hostBypassesProxy(const QString &host, const QString &noProxy)
{
    const QString h = host.toLower();
    const QStringList entries = QString(noProxy).replace(QLatin1Char(' '), QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString entry : entries) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return true;
        const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !entry.contains(QLatin1Char(']')) && entry.count(QLatin1Char(':')) == 1)
            entry.truncate(colon);  // a port is not part of the match
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        if (h == entry || h.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

enum class OpenOutcome { Opened, NotOpened, BrokenOff };

struct OpenResult {
    OpenOutcome outcome = OpenOutcome::NotOpened;
    long status = 0;
};

// One request with the platform's proxy configuration and the limits of its kind. The sink gets
// the body of an answer with a status below 400 and returns false to stop; a stop with
// stopIsSuccess counts as success. With stopAtHeaders the request ends once the final answer's
// header has arrived.
class Request {
public:
    using Sink = std::function<bool(const char *data, size_t size)>;

    Request(const QString &url, const QString &agent, kxinet::Fetch kind, Sink sink)
        : fUrl(url.toUtf8()), fAgent(agent.toUtf8()), fKind(kind), fLimits(kxinet::limits()), fSink(std::move(sink)) {}

    void setStopAtHeaders(bool stop) { fStopAtHeaders = stop; }

    OpenResult run(bool stopIsSuccess)
    {
        ensureCurl();
        const std::optional<TInetProxy> proxy = SystemProxyForUrl(QString::fromUtf8(fUrl));
        OpenResult result = perform(proxy, QString(), stopIsSuccess);
        // A proxy that asks for credentials we have: answer with the scheme we choose.
        if (proxy && result.status == 407 && !proxy->userName.isEmpty()) {
            const QString scheme = ChooseProxyAuthScheme(fHeaders);
            if (!scheme.isEmpty())
                result = perform(proxy, scheme, stopIsSuccess);
        }
        return result;
    }

private:
    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *r = static_cast<Request *>(self);
        const QByteArray line(data, qsizetype(size * count));
        r->fHeaders.append(line);
        if (line.startsWith("HTTP/"))
            r->fLocation = false;
        else if (line.toLower().startsWith("location:"))
            r->fLocation = true;
        else if (r->fStopAtHeaders && line.trimmed().isEmpty()) {
            long status = 0;
            curl_easy_getinfo(r->fCurl, CURLINFO_RESPONSE_CODE, &status);
            const bool followed = status >= 300 && status < 400 && r->fLocation;
            if (status >= 200 && !followed) {
                r->fStopped = true;
                return 0;
            }
        }
        return size * count;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *r = static_cast<Request *>(self);
        long status = 0;
        curl_easy_getinfo(r->fCurl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400)
            return 0;  // an error page is no content: stop reading it
        if (!r->fSink(data, size * count)) {
            r->fStopped = true;
            return 0;
        }
        return size * count;
    }

    // Before every request of the chain, the first and each redirection.
    static int onRequest(void *self, char *, char *, int, int)
    {
        auto *r = static_cast<Request *>(self);
        const char *url = nullptr;
        curl_easy_getinfo(r->fCurl, CURLINFO_EFFECTIVE_URL, &url);
        const QString next = QString::fromUtf8(url ? url : "");
        if (!r->fPreviousUrl.isEmpty() && !kxinet::redirectAllowed(r->fPreviousUrl, next)) {
            r->fRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        r->fPreviousUrl = next;
        return CURL_PREREQFUNC_OK;
    }

    // A worker asked to stop ends its request.
    static int onProgress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return QThread::currentThread()->isInterruptionRequested() ? 1 : 0;
    }

    OpenResult perform(const std::optional<TInetProxy> &proxy, const QString &authScheme, bool stopIsSuccess)
    {
        fHeaders.clear();
        fStopped = false;
        fRefused = false;
        fLocation = false;
        fPreviousUrl.clear();
        CURL *curl = curl_easy_init();
        if (!curl)
            return {};
        fCurl = curl;
        curl_slist *headers = nullptr;
        // A forced reload: no cached copy anywhere on the way.
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");

        curl_easy_setopt(curl, CURLOPT_URL, fUrl.constData());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, fAgent.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Request::onRequest);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(fLimits.connectSeconds));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, long(fLimits.lowSpeedBytes));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(fLimits.lowSpeedSeconds));
        if (fKind == kxinet::Fetch::Small)
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(fLimits.totalSeconds));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Request::onProgress);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Request::onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Request::onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);

        QByteArray proxyUrl, proxyUser, proxyPassword;
        if (proxy) {
            proxyUrl = proxy->url.toUtf8();
            curl_easy_setopt(curl, CURLOPT_PROXY, proxyUrl.constData());
            if (!authScheme.isEmpty()) {
                proxyUser = proxy->userName.toUtf8();
                proxyPassword = proxy->password.toUtf8();
                curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
                curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
                const unsigned long auth = authScheme == QLatin1String("NTLM")    ? CURLAUTH_NTLM
                                           : authScheme == QLatin1String("Basic") ? CURLAUTH_BASIC
                                                                                  : CURLAUTH_DIGEST;
                curl_easy_setopt(curl, CURLOPT_PROXYAUTH, auth);
            }
        } else {
            // Direct: curl must not pick a proxy from the environment on its own.
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
        }

        const CURLcode code = curl_easy_perform(curl);
        OpenResult result;
        long connectCode = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (result.status == 0 && connectCode >= 400)
            result.status = connectCode;
        const bool success = code == CURLE_OK || (fStopped && stopIsSuccess);
        // A redirection that could not be followed (refused, unknown scheme, too many) never
        // reached the content.
        const bool redirected = result.status >= 300 && result.status < 400 && fLocation;
        const bool answered = result.status > 0 && result.status < 400 && !fRefused && !(redirected && !success);
        if (!answered)
            result.outcome = OpenOutcome::NotOpened;
        else if (success)
            result.outcome = OpenOutcome::Opened;
        else
            result.outcome = OpenOutcome::BrokenOff;

        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        fCurl = nullptr;
        return result;
    }

    QByteArray fUrl;
    QByteArray fAgent;
    kxinet::Fetch fKind;
    kxinet::Limits fLimits;
    Sink fSink;
    CURL *fCurl = nullptr;
    QByteArray fHeaders;
    QString fPreviousUrl;
    bool fStopAtHeaders = false;
    bool fStopped = false;
    bool fRefused = false;
    bool fLocation = false;  // the latest answer names a new location
};

} // namespace

namespace kxinet {
QString programAgent()
{
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return path.isEmpty() ? QStringLiteral("KORVEL") : QFileInfo(path).fileName();
}

Limits limits()
{
    QMutexLocker lock(&gLimitsMutex);
    return gLimits;
}

void setLimits(const Limits &limits)
{
    QMutexLocker lock(&gLimitsMutex);
    gLimits.connectSeconds = qMax(1, limits.connectSeconds);
    gLimits.lowSpeedBytes = qMax(1, limits.lowSpeedBytes);
    gLimits.lowSpeedSeconds = qMax(1, limits.lowSpeedSeconds);
    gLimits.totalSeconds = qMax(1, limits.totalSeconds);
}

bool redirectAllowed(const QString &from, const QString &to)
{
    const QString fromScheme = QUrl(from).scheme().toLower();
    const QString toScheme = QUrl(to).scheme().toLower();
    if (toScheme != QLatin1String("http") && toScheme != QLatin1String("https"))
        return false;
    return fromScheme != QLatin1String("https") || toScheme == QLatin1String("https");
}
} // namespace kxinet

std::optional<TInetProxy> SystemProxyForUrl(const QString &url)
{
    const QUrl target(url);
    QString scheme = target.scheme().toLower();
    if (scheme.isEmpty())
        scheme = QStringLiteral("http");
    const QString host = target.host();

    QString noProxy = envText("no_proxy");
    if (noProxy.isEmpty())
        noProxy = envText("NO_PROXY");
    if (!host.isEmpty() && hostBypassesProxy(host, noProxy))
        return std::nullopt;

    // Upper-case HTTP_PROXY is left alone: web servers' CGI puts a request header there.
    QString text = envText(QStringLiteral("%1_proxy").arg(scheme).toLatin1().constData());
    if (text.isEmpty() && scheme != QLatin1String("http"))
        text = envText(QStringLiteral("%1_PROXY").arg(scheme.toUpper()).toLatin1().constData());
    if (text.isEmpty())
        text = envText("all_proxy");
    if (text.isEmpty())
        text = envText("ALL_PROXY");
    if (text.isEmpty())
        return std::nullopt;

    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl proxy(text);
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("socks4"),
                                        QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
    if (!proxy.isValid() || proxy.host().isEmpty() || !schemes.contains(proxy.scheme().toLower()))
        return std::nullopt;

    TInetProxy result;
    const QString proxyScheme = proxy.scheme().toLower();
    const int defaultPort = proxyScheme.startsWith(QLatin1String("socks")) ? 1080 : proxyScheme == QLatin1String("https") ? 443 : 80;
    QString proxyHost = proxy.host(QUrl::FullyEncoded);
    if (proxyHost.contains(QLatin1Char(':')))
        proxyHost = QLatin1Char('[') + proxyHost + QLatin1Char(']');
    result.url = QStringLiteral("%1://%2:%3").arg(proxyScheme, proxyHost).arg(proxy.port(defaultPort));
    result.userName = proxy.userName(QUrl::FullyDecoded);
    result.password = proxy.password(QUrl::FullyDecoded);
    return result;
}

QString ChooseProxyAuthScheme(const QByteArray &headerLines)
{
    if (headerLines.contains("Proxy-Authenticate: NTLM"))
        return QStringLiteral("NTLM");
    if (headerLines.contains("Proxy-Authenticate: Basic"))
        return QStringLiteral("Basic");
    if (headerLines.contains("Proxy-Authenticate: Digest"))
        return QStringLiteral("Digest");
    return QString();
}

void ShellOpenUrl(const QString &url)
{
    shell::execute(QString(), url, QString(), QString());
}

void SendMailTo(const QString &address)
{
    // The address is one recipient: "?", "&", "," and the like are its characters, never the
    // start of headers or of further recipients.
    const QByteArray encoded = QUrl::toPercentEncoding(address, "@");
    shell::execute(QStringLiteral("open"), QStringLiteral("mailto:") + QString::fromLatin1(encoded), QString(), QString());
}

namespace kxinet {
DownloadOutcome download(const QString &url, const QString &fileName, qint64 maxBytes, Fetch kind, const QString &agent)
{
    // The answer is written into a new file beside the final name, which replaces whatever is
    // there (a link too, never written through) only when all arrived.
    const QFileInfo target(fileName);
    QTemporaryFile file(target.absolutePath() + QLatin1Char('/') + target.fileName() + QStringLiteral(".XXXXXX"));
    bool fileFailed = false;
    qint64 received = 0;
    const auto sink = [&](const char *data, size_t size) {
        received += qint64(size);
        if (maxBytes >= 0 && received > maxBytes)
            return false;
        if (!file.isOpen() && !file.open()) {
            fileFailed = true;
            return false;
        }
        if (file.write(data, qint64(size)) != qint64(size)) {
            fileFailed = true;
            return false;
        }
        return true;
    };
    const OpenResult result = Request(url, agent, kind, sink).run(false);

    if (result.outcome == OpenOutcome::NotOpened)
        return DownloadOutcome::NotOpened;
    bool ok = result.outcome == OpenOutcome::Opened && !fileFailed;
    if (ok && !file.isOpen())
        ok = file.open();  // an empty answer is an empty file
    ok = ok && file.flush() && ::fsync(file.handle()) == 0;
    if (ok) {
        file.close();
        ok = ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(fileName).constData()) == 0;
        if (ok)
            file.setAutoRemove(false);
    }
    return ok && QFileInfo::exists(fileName) ? DownloadOutcome::Done : DownloadOutcome::Failed;
}

void reportDownloadFailure(DownloadOutcome outcome, const QString &url)
{
    if (outcome == DownloadOutcome::NotOpened)
        MsgError(QStringLiteral("Nepodařilo se otevřít sdresu \"%1\"!").arg(url));
    else if (outcome == DownloadOutcome::Failed)
        MsgError(QStringLiteral("Stažení souboru se nezdařilo!"));
}
} // namespace kxinet

bool DownloadUrlToFile(const QString &url, const QString &fileName, bool silent, qint64 maxBytes, kxinet::Fetch kind)
{
    const kxinet::DownloadOutcome outcome = kxinet::download(url, fileName, maxBytes, kind, kxinet::programAgent());
    if (!silent)
        kxinet::reportDownloadFailure(outcome, url);
    return outcome == kxinet::DownloadOutcome::Done;
}

bool UrlIsReachable(const QString &url)
{
    constexpr qint64 kProbeBytes = 16384;
    qint64 received = 0;
    const auto sink = [&](const char *, size_t size) {
        received += qint64(size);
        return received < kProbeBytes;
    };
    const OpenResult result = Request(url, QStringLiteral("KORVEL"), kxinet::Fetch::Small, sink).run(true);
    return result.outcome == OpenOutcome::Opened && received > 0;
}

bool UrlOpens(const QString &url, const QString &agent)
{
    // Only the answer matters: the request ends with its header.
    Request request(url, agent, kxinet::Fetch::Small, [](const char *, size_t) { return false; });
    request.setStopAtHeaders(true);
    return request.run(true).outcome == OpenOutcome::Opened;
}

void SplitUrl(const QString &url, QString &host, QString &pathAndExtra, quint16 &port)
{
    const QUrl u(url);
    host = u.host();
    pathAndExtra = u.path(QUrl::FullyDecoded);
    if (u.hasQuery())
        pathAndExtra += QLatin1Char('?') + u.query(QUrl::FullyDecoded);
    if (u.hasFragment())
        pathAndExtra += QLatin1Char('#') + u.fragment(QUrl::FullyDecoded);
    const QString scheme = u.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : scheme == QLatin1String("ftp") ? 21 : 0;
    port = quint16(u.port(defaultPort));
}
