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

// Downloads url into fileName (created or replaced only when the whole answer arrived).
// Fails, with "Nepodařilo se otevřít sdresu \"%s\"!" unless silent, when the address does not
// answer or answers with an HTTP error status; with "Stažení souboru se nezdařilo!" when the
// answer breaks off, exceeds maxBytes (when >= 0) or the file cannot be written.
bool DownloadUrlToFile(const QString &url, const QString &fileName, bool silent, qint64 maxBytes = -1);

// True when the address answers with content (at least one byte, at most 16384 are read).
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

namespace kxinet {
// Time-outs of every request: connecting, and the longest silence while an answer arrives.
// Defaults 10 s and 10 s; tests shorten them.
void setTimeouts(int connectSeconds, int readSeconds);
} // namespace kxinet
