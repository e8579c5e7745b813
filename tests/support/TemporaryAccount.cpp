#include "tests/support/TemporaryAccount.h"

#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Names are the making process's number and a count, so a process whose number is gone left it.
const QString kPrefix = QStringLiteral("kvor-t");

int run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

void removeAccount(const QString &name)
{
    run(QStringLiteral("/usr/sbin/userdel"), {name});
}

void removeLeftAccounts()
{
    static const QRegularExpression made(QStringLiteral("^%1(\\d+)-\\d+$").arg(kPrefix));
    QStringList left;
    ::setpwent();
    while (const passwd *entry = ::getpwent()) {
        const QRegularExpressionMatch m = made.match(QString::fromLocal8Bit(entry->pw_name));
        if (m.hasMatch() && ::kill(static_cast<pid_t>(m.captured(1).toLongLong()), 0) != 0 && errno == ESRCH)
            left << m.captured(0);
    }
    ::endpwent();
    for (const QString &name : left)
        removeAccount(name);
}

} // namespace

TemporaryAccount::TemporaryAccount(const QString &home, const QString &group)
{
    if (::geteuid() != 0)
        return;
    static std::atomic<int> made{0};
    fName = QStringLiteral("%1%2-%3").arg(kPrefix).arg(::getpid()).arg(made++);
    removeLeftAccounts();
    const QStringList arguments{QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                QStringLiteral("--no-user-group"), QStringLiteral("--gid"), group,
                                QStringLiteral("--home-dir"), home, QStringLiteral("--shell"),
                                QStringLiteral("/usr/sbin/nologin"), fName};
    // Other test processes make and remove accounts at the same time: useradd waits for the account
    // files a while, and is asked again when that was not long enough.
    bool added = false;
    for (int attempt = 0; attempt < 4 && !added; ++attempt) {
        const int code = run(QStringLiteral("/usr/sbin/useradd"), arguments);
        added = code == 0;
        if (code == 9) // left by an earlier process with this number
            removeAccount(fName);
    }
    if (!added)
        return;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *found = nullptr;
    const QByteArray name = fName.toLocal8Bit();
    if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        fUid = found->pw_uid;
        fGid = found->pw_gid;
        fValid = true;
    }
}

TemporaryAccount::~TemporaryAccount()
{
    if (fValid)
        removeAccount(fName);
}

QStringList TemporaryAccount::command(const QString &program, const QStringList &arguments) const
{
    return QStringList{QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=%1").arg(fUid),
                       QStringLiteral("--regid=%1").arg(fGid), QStringLiteral("--clear-groups"), QStringLiteral("--"),
                       program} +
           arguments;
}

} // namespace testsupport
