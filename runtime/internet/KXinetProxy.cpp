// Proxy detection of KXinet: the order of the sources, the proxy text and the bypass lists.

#include "runtime/internet/KXinet.h"

#include "platform/regional/FormatSettings.h"
#include "runtime/maps/uMapFunc.h"
#include "runtime/registry/KXregistry.h"

#include <QRegularExpression>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <bit>
#include <cstring>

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

// A numeric address of a host or a bypass entry; family 0 when the text is none. Read as the
// toolkit's own address class reads it (IPv4 also in its short forms such as "127.1"), without
// its network library, which the first window does not need.
struct IpAddress {
    int family = 0; // AF_INET (bytes 0-3) or AF_INET6
    std::array<unsigned char, 16> bytes{};

    bool isNull() const { return family == 0; }
};

IpAddress parseAddress(const QString &text)
{
    IpAddress result;
    QByteArray latin = text.toUtf8();
    if (latin.isEmpty())
        return result;
    for (const char c : std::as_const(latin)) {
        // The C library's IPv4 reader accepts anything after a space.
        if (c <= ' ' || static_cast<unsigned char>(c) >= 0x7f)
            return result;
    }
    if (latin.contains(':')) {
        // A zone ("%eth0") does not take part in the comparisons here.
        if (const qsizetype zone = latin.indexOf('%'); zone >= 0)
            latin.truncate(zone);
        if (::inet_pton(AF_INET6, latin.constData(), result.bytes.data()) == 1)
            result.family = AF_INET6;
        return result;
    }
    in_addr v4;
    if (::inet_aton(latin.constData(), &v4) != 0) {
        result.family = AF_INET;
        std::memcpy(result.bytes.data(), &v4, 4);
    }
    return result;
}

// The IPv4 address an IPv6 one stands for (mapped, compatible, "::" and "::1"), if any.
bool embeddedIpv4(const IpAddress &v6, std::array<unsigned char, 4> &v4)
{
    static const unsigned char zeros[10] = {};
    if (std::memcmp(v6.bytes.data(), zeros, 10) != 0)
        return false;
    const bool mapped = v6.bytes[10] == 0xff && v6.bytes[11] == 0xff;
    if (!mapped && (v6.bytes[10] != 0 || v6.bytes[11] != 0))
        return false;
    std::memcpy(v4.data(), v6.bytes.data() + 12, 4);
    if (!mapped && v4 == std::array<unsigned char, 4>{0, 0, 0, 1})
        v4 = {127, 0, 0, 1};
    return true;
}

// Equal, IPv6 forms of an IPv4 address counting as it.
bool sameAddress(const IpAddress &a, const IpAddress &b)
{
    if (a.isNull() || b.isNull())
        return false;
    if (a.family == b.family)
        return a.bytes == b.bytes;
    const IpAddress &v4 = a.family == AF_INET ? a : b;
    std::array<unsigned char, 4> embedded;
    return embeddedIpv4(a.family == AF_INET ? b : a, embedded) &&
           std::memcmp(embedded.data(), v4.bytes.data(), 4) == 0;
}

bool isLoopback(const IpAddress &address)
{
    if (address.family == AF_INET)
        return address.bytes[0] == 127;
    static const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(address.bytes.data(), loopback6, 16) == 0)
        return true;
    static const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(address.bytes.data(), mappedPrefix, 12) == 0 && address.bytes[12] == 127;
}

// A subnet entry: "a.b.c.d/n", its shorter IPv4 forms ("192.168/16"), "a.b.c.d/255.255.0.0" or
// "x::/n". Host bits are cleared; prefix -1 when the entry is none.
struct Subnet {
    IpAddress network;
    int prefix = -1;
};

void clearHostBits(IpAddress &address, int prefix)
{
    const int total = address.family == AF_INET ? 32 : 128;
    for (int bit = prefix; bit < total; ++bit)
        address.bytes[static_cast<std::size_t>(bit / 8)] &= static_cast<unsigned char>(~(0x80 >> (bit % 8)));
}

Subnet parseSubnet(const QString &entry)
{
    Subnet invalid;
    const qsizetype slash = entry.indexOf(QLatin1Char('/'));
    const QString net = slash < 0 ? entry : entry.left(slash);
    const bool isIpv6 = net.contains(QLatin1Char(':'));
    int prefix = -1;
    if (slash >= 0) {
        const QString mask = entry.mid(slash + 1);
        if (!isIpv6 && mask.contains(QLatin1Char('.'))) {
            // A dotted mask: its ones must be contiguous.
            const IpAddress m = parseAddress(mask);
            if (m.family != AF_INET)
                return invalid;
            const quint32 bits = (quint32(m.bytes[0]) << 24) | (quint32(m.bytes[1]) << 16) |
                                 (quint32(m.bytes[2]) << 8) | quint32(m.bytes[3]);
            const quint32 inverted = ~bits;
            if ((inverted & (inverted + 1)) != 0)
                return invalid;
            prefix = 32 - std::popcount(inverted);
        } else {
            bool ok = false;
            prefix = static_cast<int>(mask.toUInt(&ok));
            if (!ok || mask.toUInt() > 128)
                return invalid;
        }
    }
    Subnet result;
    if (isIpv6) {
        if (prefix > 128)
            return invalid;
        result.network = parseAddress(net);
        if (result.network.family != AF_INET6)
            return invalid;
        result.prefix = prefix < 0 ? 128 : prefix;
        clearHostBits(result.network, result.prefix);
        return result;
    }
    if (prefix > 32)
        return invalid;
    QStringList parts = net.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return invalid;
    if (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    result.network.family = AF_INET;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok);
        if (!ok || value > 255)
            return invalid;
        result.network.bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(value);
    }
    result.prefix = prefix < 0 ? 8 * static_cast<int>(parts.size()) : prefix;
    clearHostBits(result.network, result.prefix);
    return result;
}

bool inSubnet(const IpAddress &address, const Subnet &subnet)
{
    if (subnet.prefix < 0 || address.family != subnet.network.family)
        return false;
    IpAddress masked = address;
    clearHostBits(masked, subnet.prefix);
    return masked.bytes == subnet.network.bytes;
}

// A name, pattern or subnet of a bypass list against the host (both in lower case).
bool entryMatches(QString entry, const QString &host, const IpAddress &address)
{
    const bool isAddress = !address.isNull();
    if (entry == QLatin1String("*"))
        return true;
    if (entry == QLatin1String("<local>"))
        return host == QLatin1String("localhost") || (isAddress ? isLoopback(address) : !host.contains(QLatin1Char('.')));
    if (const qsizetype scheme = entry.indexOf(QLatin1String("://")); scheme >= 0)
        entry.remove(0, scheme + 3);
    if (entry.contains(QLatin1Char('/'))) {
        return isAddress && inSubnet(address, parseSubnet(entry));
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
        return sameAddress(parseAddress(entry), address);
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
    const IpAddress address = parseAddress(h);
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
        // The scheme's name whole: at the start or after a separator ("ftp=" inside "sftp=" is not it).
        const QString key = scheme + QLatin1Char('=');
        qsizetype at = t.indexOf(key);
        while (at > 0 && t[at - 1] != QLatin1Char(';'))
            at = t.indexOf(key, at + 1);
        if (at < 0)
            return false;
        t = t.mid(at + key.size());
    }
    if (const qsizetype semicolon = t.indexOf(QLatin1Char(';')); semicolon >= 0)
        t.truncate(semicolon);
    QString portText;
    const qsizetype close = t.startsWith(QLatin1Char('[')) ? t.indexOf(QLatin1Char(']')) : -1;
    if (close > 0) {
        // A bracketed IPv6 address: the host inside the brackets, the port after "]:" (anything
        // else after the brackets is no port).
        if (t.mid(close + 1, 1) == QLatin1String(":"))
            portText = t.mid(close + 2);
        t = t.mid(1, close - 1);
    } else if (const qsizetype colon = t.indexOf(QLatin1Char(':')); colon >= 0) {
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
