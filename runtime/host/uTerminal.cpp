#include "runtime/host/uTerminal.h"

#include <QFileInfo>

namespace {

constexpr int kVerSuiteTerminal = 0x10;

int suiteMask()
{
    int mask = 0;
    if (QFileInfo::exists(QStringLiteral("/usr/sbin/xrdp")) || QFileInfo::exists(QStringLiteral("/etc/xrdp/xrdp.ini")))
        mask |= kVerSuiteTerminal;
    return mask;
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
    // An X display on another host ("host:0", also an SSH-forwarded "localhost:10.0").
    const QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !display.startsWith(QLatin1Char('/')))
        return true;
    return false;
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
