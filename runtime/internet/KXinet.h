#pragma once

// Module KXinet: the library's ways to the internet.
//   ShellOpenUrl / SendMailTo   open an address or a mail to it with the desktop's programs
//   DownloadUrlToFile           HTTP(S) download into a file, with Czech error boxes unless silent
//   UrlIsReachable, UrlOpens    probes of whether an address answers
// Every request goes through the system's proxy configuration (SystemProxyForUrl).

#include <QString>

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
// NTLM when offered, else Basic, else Digest; empty when none of them is offered.
QString ChooseProxyAuthScheme(const QByteArray &headerLines);
