#include "runtime/host/uTerminal.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

constexpr int kVerSuiteTerminal = 0x10;

int suiteMask()
{
    int mask = 0;
    if (QFileInfo::exists(QStringLiteral("/usr/sbin/xrdp")) || QFileInfo::exists(QStringLiteral("/etc/xrdp/xrdp.ini")))
        mask |= kVerSuiteTerminal;
    return mask;
}

// This machine's own host name, "localhost", a loopback address or an address of one of the
// machine's interfaces. Other names are not looked up: they count as another host.
bool isLocalHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && host.compare(QString::fromLocal8Bit(name), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    in6_addr v6{};
    const bool isV4 = ::inet_pton(AF_INET, text.constData(), &v4) == 1;
    if (!isV4 && ::inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    if (isV4 ? (ntohl(v4.s_addr) >> 24) == 127 : IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs *a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr)
            continue;
        if (isV4 && a->ifa_addr->sa_family == AF_INET)
            found = reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr.s_addr == v4.s_addr;
        else if (!isV4 && a->ifa_addr->sa_family == AF_INET6)
            found = IN6_ARE_ADDR_EQUAL(&reinterpret_cast<const sockaddr_in6 *>(a->ifa_addr)->sin6_addr, &v6);
    }
    ::freeifaddrs(list);
    return found;
}

// An X display ("[protocol/]host:display[.screen]") is local when its host part is empty, "unix"
// or this machine; a display given as a socket path is local, as is none at all.
bool displayIsLocal(const QString &display)
{
    if (display.isEmpty() || display.startsWith(QLatin1Char('/')))
        return true;
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return true;
    QString host = display.left(colon);
    if (const qsizetype slash = host.indexOf(QLatin1Char('/')); slash >= 0) {
        if (host.left(slash).compare(QLatin1String("unix"), Qt::CaseInsensitive) == 0)
            return true;
        host = host.mid(slash + 1);
    }
    return host.isEmpty() || host.compare(QLatin1String("unix"), Qt::CaseInsensitive) == 0 || isLocalHost(host);
}

} // namespace

QString ReadEnvironmentVariable(const QString &name)
{
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

bool IsRemoteSession()
{
    for (const char *var : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION", "XRDP_SOCKET_PATH"})
        if (!qEnvironmentVariableIsEmpty(var))
            return true;
    return !displayIsLocal(qEnvironmentVariable("DISPLAY"));
}

bool IsRemoteControl()
{
    return false;
}

bool IsOsSuite(int mask)
{
    return (suiteMask() & mask) == mask;
}

bool IsTerminalServer()
{
    return IsOsSuite(kVerSuiteTerminal);
}

QString GetTerminalSessionName()
{
    return ReadEnvironmentVariable(QStringLiteral("SESSIONNAME"));
}
