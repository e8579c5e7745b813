// Proxy detection of KXinet: the order of the sources, the proxy text and the bypass lists.

#include "runtime/internet/KXinet.h"

#include "platform/regional/FormatSettings.h"
#include "runtime/maps/uMapFunc.h"
#include "runtime/registry/KXregistry.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString kInternetSettingsKey = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");

// "*" any run, "?" one character; the whole text. Linear in practice, never exponential: on a
// mismatch only the latest "*" takes one more character.
bool wildcardMatches(const QString &pattern, const QString &text)
{
    qsizetype p = 0, t = 0, star = -1, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            resume = t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// A name, pattern or subnet of a bypass list against the host (both in lower case).
bool entryMatches(QString entry, const QString &host, const QHostAddress &address)
{
    const bool isAddress = !address.isNull();
    if (entry == QLatin1String("*"))
        return true;
    if (entry == QLatin1String("<local>"))
        return host == QLatin1String("localhost") || (isAddress ? address.isLoopback() : !host.contains(QLatin1Char('.')));
    if (const qsizetype scheme = entry.indexOf(QLatin1String("://")); scheme >= 0)
        entry.remove(0, scheme + 3);
    if (entry.contains(QLatin1Char('/'))) {
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(entry);
        return isAddress && !subnet.first.isNull() && address.isInSubnet(subnet);
    }
    // A port is not part of the match.
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        entry = entry.mid(1, close < 0 ? -1 : close - 1);
    } else if (entry.count(QLatin1Char(':')) == 1) {
        entry.truncate(entry.indexOf(QLatin1Char(':')));
    }
    if (entry.startsWith(QLatin1String("*.")))
        entry.remove(0, 2);
    else if (entry.startsWith(QLatin1Char('.')))
        entry.remove(0, 1);
    if (entry.isEmpty())
        return false;
    if (entry.contains(QLatin1Char('*')) || entry.contains(QLatin1Char('?')))
        return wildcardMatches(entry, host);
    if (isAddress) {
        const QHostAddress other(entry);
        return !other.isNull() && other.isEqual(address, QHostAddress::TolerantConversion);
    }
    return host == entry || host.endsWith(QLatin1Char('.') + entry);
}

// The source's proxy is set, unless the address is on its bypass list.
void takeProxy(const QString &source, const QString &url, const QString &bypass, QString &server, int &port,
               QString &password, QString &userName)
{
    const QString host = QUrl(url).host();
    if (!host.isEmpty() && kxinet::hostBypassesProxy(host, bypass)) {
        server.clear();
        port = 0;
        password.clear();
        userName.clear();
        TMapFunc::DoLog(QStringLiteral("PROXY: %1 - adresa %2 je ve výjimkách, bez proxy").arg(source, host));
        return;
    }
    TMapFunc::DoLog(QStringLiteral("PROXY: ") + source);
}

} // namespace

namespace kxinet {
bool hostBypassesProxy(const QString &host, const QString &bypassList)
{
    QString h = host.trimmed().toLower();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (h.isEmpty())
        return false;
    const QHostAddress address(h);
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    const QStringList entries = bypassList.toLower().split(separators, Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (entryMatches(entry, h, address))
            return true;
    }
    return false;
}
} // namespace kxinet

bool ParseProxyText(const QString &text, const QString &scheme, QString &server, int &port)
{
    QString t = text;
    t.replace(QLatin1Char(' '), QLatin1Char(';'));
    if (t.contains(QLatin1Char('='))) {
        const QString key = scheme + QLatin1Char('=');
        const qsizetype at = t.indexOf(key);
        if (at < 0)
            return false;
        t = t.mid(at + key.size());
    }
    if (const qsizetype semicolon = t.indexOf(QLatin1Char(';')); semicolon >= 0)
        t.truncate(semicolon);
    QString portText;
    if (const qsizetype colon = t.indexOf(QLatin1Char(':')); colon >= 0) {
        portText = t.mid(colon + 1);
        t.truncate(colon);
    }
    server = t;
    port = regional::strToIntDef(portText, 0);
    return true;
}

QString ReadRegistryProxy()
{
    QString text;
    int enable = 0;
    try {
        TKXRegistry::p_Read(kInternetSettingsKey, QStringLiteral("ProxyEnable"), enable, HKEY_CURRENT_USER);
        if (enable == 1) {
            TKXRegistry::p_Read(kInternetSettingsKey, QStringLiteral("ProxyServer"), text, HKEY_CURRENT_USER);
        } else {
            enable = 0;
            TKXRegistry::p_Read(kInternetSettingsKey, QStringLiteral("ProxyEnable"), enable, HKEY_LOCAL_MACHINE);
            if (enable == 1)
                TKXRegistry::p_Read(kInternetSettingsKey, QStringLiteral("ProxyServer"), text, HKEY_LOCAL_MACHINE);
        }
    } catch (...) {
    }
    text = text.trimmed();
    return enable == 1 ? text : QString();
}

void DetectProxyForUrl(const QString &url, QString &server, int &port, QString &password, QString &userName)
{
    server.clear();
    port = 0;
    password.clear();
    userName.clear();
    try {
        const qsizetype colon = url.indexOf(QLatin1Char(':'));
        const QString scheme = colon >= 0 ? url.left(colon).toLower() : QStringLiteral("http");

        QString text, user, secret, bypass;
        QueryWinInetProxy(url, text, user, secret, bypass);
        if (!user.isEmpty())
            userName = user;
        if (!secret.isEmpty())
            password = secret;
        if (!text.isEmpty() && ParseProxyText(text, scheme, server, port)) {
            takeProxy(QStringLiteral("WinInet"), url, bypass, server, port, password, userName);
            return;
        }

        TProxyInfo info;
        QueryWinHttpProxy(info, url);
        if (!info.ProxyURL.isEmpty() && ParseProxyText(info.ProxyURL, scheme, server, port)) {
            takeProxy(QStringLiteral("IEProxyConfig"), url, info.ProxyBypass, server, port, password, userName);
            return;
        }

        text = ReadRegistryProxy();
        if (!text.isEmpty() && ParseProxyText(text, scheme, server, port))
            takeProxy(QStringLiteral("Register"), url, QString(), server, port, password, userName);
    } catch (...) {
    }
}
