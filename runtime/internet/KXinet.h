#pragma once

// Module KXinet: the library's ways to the internet.
//   ShellOpenUrl / SendMailTo   open an address or a mail to it with the desktop's programs
//   DownloadUrlToFile           HTTP(S) download into a file, with Czech error boxes unless silent
//   UrlIsReachable, UrlOpens    probes of whether an address answers
//   TKXHttp, UrlReturnsContent  an HTTP client that finds its proxy (DetectProxyForUrl) and
//                               answers the proxy's challenge itself
// The plain routines go through the system's proxy configuration (SystemProxyForUrl).

#include <QByteArray>
#include <QObject>
#include <QString>

#include "platform/core/Exception.h"

#include <functional>
#include <optional>

void ShellOpenUrl(const QString &url);
void SendMailTo(const QString &address);

namespace kxinet {
// Limits of every request. A transfer slower than lowSpeedBytes per second over lowSpeedSeconds
// breaks off; a small fetch (a description, a probe) also ends after totalSeconds in all.
struct Limits {
    int connectSeconds = 10;
    int lowSpeedBytes = 1024;
    int lowSpeedSeconds = 30;
    int totalSeconds = 30;
};
Limits limits();
// Tests shorten them.
void setLimits(const Limits &limits);

enum class Fetch { File, Small };
enum class DownloadOutcome { Done, NotOpened, Failed };

// The agent name of a download: the executable's file name (read it on the GUI thread).
QString programAgent();

// DownloadUrlToFile without any box; safe on any thread. A request on a thread that was asked
// to stop (QThread::requestInterruption) breaks off.
DownloadOutcome download(const QString &url, const QString &fileName, qint64 maxBytes, Fetch kind, const QString &agent);
// The box DownloadUrlToFile shows for an outcome (nothing for Done); GUI thread only.
void reportDownloadFailure(DownloadOutcome outcome, const QString &url);

// The address as shown to the user: without its password.
QString displayedUrl(const QString &url);

// Whether a redirection from one address to the next may be followed: never from https to
// anything but https.
bool redirectAllowed(const QString &from, const QString &to);
} // namespace kxinet

// Downloads url into fileName (created or replaced only when the whole answer arrived; a link of
// that name is replaced by the file, never written through).
// Fails, with "Nepodařilo se otevřít sdresu \"%s\"!" unless silent, when the address does not
// answer or answers with an HTTP error status; with "Stažení souboru se nezdařilo!" when the
// answer breaks off, is too slow, exceeds maxBytes (when >= 0) or the file cannot be written.
bool DownloadUrlToFile(const QString &url, const QString &fileName, bool silent, qint64 maxBytes = -1,
                       kxinet::Fetch kind = kxinet::Fetch::File);

// True when the address answers with content (at least one byte, at most 16384 are read).
// Both probes are small fetches.
bool UrlIsReachable(const QString &url);

// True when the address answers (a status below 400 after redirections); agent names the caller.
bool UrlOpens(const QString &url, const QString &agent);

// Host, path with query and port of an address (port 0 when the scheme has no known default).
void SplitUrl(const QString &url, QString &host, QString &pathAndExtra, quint16 &port);

// The proxy the system configures for an address: the lower-case <scheme>_proxy variable
// (http_proxy, https_proxy, ftp_proxy; HTTPS_PROXY and FTP_PROXY too), else all_proxy/ALL_PROXY,
// unless no_proxy/NO_PROXY names the host. Empty when the connection is direct.
struct TInetProxy {
    QString url;       // with an explicit scheme: "http://host:port"
    QString userName;
    QString password;
};
std::optional<TInetProxy> SystemProxyForUrl(const QString &url);

// Which proxy authentication to answer a challenge with, from the proxy's header lines:
// NTLM when offered, else Basic, else Digest; empty when none of them is offered. Header and
// scheme names are compared without regard to case, as HTTP has them.
QString ChooseProxyAuthScheme(const QByteArray &headerLines);

// ==== HTTP client with proxy detection =====================================================

// The desktop's proxy for an address: a proxy text (see ParseProxyText) and its bypass list.
struct TProxyInfo {
    QString ProxyURL;
    QString ProxyBypass;
    bool ProxyAutoDetected = false;
};

// The proxy for an address. The outputs are cleared; then the sources are asked in this order
// until one gives a proxy text that ParseProxyText accepts for the address's scheme (the part
// before the first ":", "http" without one):
//   QueryWinInetProxy  the process's proxy; its user name and password go into the outputs
//   QueryWinHttpProxy  the desktop's manual proxy setting
//   ReadRegistryProxy  the proxy of the registry's internet settings
// The map log gets "PROXY: WinInet", "PROXY: IEProxyConfig" or "PROXY: Register" for the source
// that gave it. An address on that source's bypass list goes direct (outputs cleared, and the log
// says so). Never raises.
void DetectProxyForUrl(const QString &url, QString &server, int &port, QString &password, QString &userName);

// The process's proxy for the address's scheme (<scheme>_proxy, else all_proxy, as
// SystemProxyForUrl reads them) as "host:port" (an HTTP proxy only), its user name and password,
// and the bypass list (no_proxy). All empty when there is none.
void QueryWinInetProxy(const QString &url, QString &proxyText, QString &userName, QString &password, QString &bypass);
// The desktop's manual proxy (GSettings "org.gnome.system.proxy" in mode "manual") as the
// per-scheme list "http=host:port;https=host:port;ftp=host:port" with the ignored hosts as bypass
// list. Nothing when the schema is not installed or no manual proxy is set; a proxy
// configuration script (mode "auto") is never fetched. Returns 0 (no system error).
quint32 QueryWinHttpProxy(TProxyInfo &info, const QString &url);
// ProxyServer under "\Software\Microsoft\Windows\CurrentVersion\Internet Settings" when
// ProxyEnable is 1 there: the current user's, else the local machine's. Trimmed; empty otherwise.
QString ReadRegistryProxy();
// A proxy text: "host:port", or a per-scheme list "http=host:port;https=host:port" (entries
// separated by ";" or blanks). False when a list has no entry for the scheme (its name matched
// whole); otherwise the first matching entry's host and port (0 when the port is missing or no
// number). An IPv6 host is written in brackets ("[2001:db8::1]:8080") and given without them.
bool ParseProxyText(const QString &text, const QString &scheme, QString &server, int &port);

namespace kxinet {
// Whether a host is on a bypass list: entries separated by ";", "," or blanks; "*" for every host,
// "<local>" for names without a dot and loopback addresses, "a.b.c.d/n" subnets, "*" and "?"
// wildcards, and names that match the host itself or a domain above it ("korvel.example",
// ".korvel.example" and "*.korvel.example" match "www.korvel.example"). A port is ignored.
bool hostBypassesProxy(const QString &host, const QString &bypassList);
// An IPv6 address in brackets, as it stands before a port; other hosts (and a bracketed one) as they are.
QString bracketedHost(const QString &host);
} // namespace kxinet

// An HTTP failure of TKXHttp: the answer's status (0 when none came) and a Czech message
// that names the address without its password.
class EKXHttpError : public Exception {
public:
    EKXHttpError(QString message, int status) : Exception(std::move(message)), fStatus(status) {}
    int status() const { return fStatus; }

private:
    int fStatus;
};

class TKXHttp : public QObject {
public:
    // Connect and read time-outs of 10 s; the proxy DetectProxyForUrl finds for pUrl (SetupProxy;
    // a failure leaves the client direct). With a proxy, a challenge (407) is answered in the
    // scheme the proxy offers: NTLM, else Basic, else Digest.
    TKXHttp(QObject *pOwner, const QString &pUrl);
    ~TKXHttp() override;

    struct TProxyParams {
        QString ProxyServer;  // empty: direct
        int ProxyPort = 0;
        QString ProxyUsername;
        QString ProxyPassword;
        bool BasicAuthentication = false;  // Basic credentials go with the first request
    };
    TProxyParams ProxyParams;
    int ConnectTimeout = 10000;  // ms
    int ReadTimeout = 10000;     // ms without enough data (the limits' low speed) ends the request
    bool HandleRedirects = false;

    // The body of a successful answer (2xx, after redirections when HandleRedirects). Raises
    // EKXHttpError for an error status, a redirection not followed, no answer or a broken one.
    QByteArray Get(const QString &pUrl);
    // The status of the last answer (0 when none came).
    int ResponseCode() const { return fResponseCode; }
    // The scheme the last proxy challenge was answered with; empty when none was.
    QString ProxyAuthScheme() const { return fProxyAuthScheme; }

private:
    friend bool UrlReturnsContent(const QString &url);
    void SetupProxy(const QString &pUrl);
    // The proxy-authentication selection: the scheme for a challenge and the basic-by-default
    // switch that goes with it.
    void SelectProxyAuthentication(const QString &scheme);
    // One GET into the sink; raises as Get.
    void Fetch(const QString &pUrl, const std::function<bool(const char *, size_t)> &sink, bool stopIsSuccess, bool small);

    bool fInProcessAuth = false;
    int fResponseCode = 0;
    QString fProxyAuthScheme;
};

// True when a GET of the address (redirections followed) answers with a success status and at
// least one byte; false on any failure.
bool UrlReturnsContent(const QString &url);
