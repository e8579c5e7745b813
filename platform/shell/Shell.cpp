#include "platform/shell/Shell.h"

#include "platform/system/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace shell {

namespace {

bool isAddress(const QString &file)
{
    // A scheme of two or more letters, so that a drive-like "c:" is not taken for one.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(file).hasMatch() && !file.startsWith(QLatin1Char('/'));
}

int errorForMissing(const QString &path)
{
    const QFileInfo parent(QFileInfo(path).absolutePath());
    return parent.isDir() ? kErrFileNotFound : kErrPathNotFound;
}

// Starts a process; returns its id, or -1 with errno set. A quiet one writes its output and
// errors to /dev/null instead of the program's terminal.
pid_t spawn(const QString &program, const QStringList &arguments, const QString &directory, bool quiet = false)
{
    QList<QByteArray> storage;
    storage.append(QFile::encodeName(program));
    for (const QString &a : arguments)
        storage.append(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray dir = QFile::encodeName(directory);
    if (!directory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The child starts with default signal handling and mask, whatever the program set up.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, storage.first().constData(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return pid;
}

// Collects the exit status of a child that is left running, so that it leaves no zombie.
void reapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int spawnError(bool isOpener)
{
    const int e = errno;
    if (isOpener)
        return kErrNoAssociation;
    switch (e) {
    case ENOENT:
        return kErrFileNotFound;
    case EACCES:
    case EPERM:
        return kErrAccessDenied;
    case ENOEXEC:
        return kErrBadFormat;
    case ENOMEM:
    case EAGAIN:
        return kErrOutOfResources;
    default:
        return os::errorCodeFromErrno(e);
    }
}

// Exit codes of the opener: 2 file missing, 3 no program to open it with, 4 opening failed.
int openerResult(int status)
{
    if (!WIFEXITED(status))
        return kErrNoAssociation;
    switch (WEXITSTATUS(status)) {
    case 0:
        return kStarted;
    case 2:
        return kErrFileNotFound;
    default:
        return kErrNoAssociation;
    }
}

} // namespace

QString opener()
{
    return QStringLiteral("xdg-open");
}

Launch plan(const QString &verb, const QString &file, const QString &parameters, const QString &directory)
{
    Launch launch;
    launch.workingDirectory = directory;
    if (!directory.isEmpty() && !QFileInfo(directory).isDir()) {
        launch.error = kErrPathNotFound;
        return launch;
    }
    if (file.trimmed().isEmpty()) {
        launch.error = kErrFileNotFound;
        return launch;
    }
    if (isAddress(file)) {
        launch.program = opener();
        launch.arguments = {file};
        return launch;
    }
    QString path = file;
    if (QFileInfo(path).isRelative()) {
        const QString base = directory.isEmpty() ? QDir::currentPath() : directory;
        path = QDir(base).absoluteFilePath(file);
        // A bare program name is looked up on PATH as the desktop shell does.
        if (!QFileInfo::exists(path) && !file.contains(QLatin1Char('/'))) {
            const QString found = QStandardPaths::findExecutable(file);
            if (!found.isEmpty())
                path = found;
        }
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        launch.error = errorForMissing(path);
        return launch;
    }
    const QString v = verb.trimmed().toLower();
    const bool runVerb = v.isEmpty() || v == QLatin1String("open");
    if (info.isFile() && info.isExecutable() && runVerb) {
        launch.program = info.absoluteFilePath();
        launch.arguments = QProcess::splitCommand(parameters);
        return launch;
    }
    launch.program = opener();
    launch.arguments = {info.absoluteFilePath()};
    return launch;
}

int startProgram(const QString &program, const QStringList &arguments, const QString &directory)
{
    const pid_t pid = spawn(program, arguments, directory);
    if (pid < 0)
        return spawnError(false);
    reapLater(pid);
    return kStarted;
}

int execute(const QString &verb, const QString &file, const QString &parameters, const QString &directory)
{
    const Launch launch = plan(verb, file, parameters, directory);
    if (launch.error != 0)
        return launch.error;
    const bool isOpener = launch.program == opener();
    if (!isOpener)
        return startProgram(launch.program, launch.arguments, launch.workingDirectory);

    // The opener's own chatter (browsers it tried, its warnings) is no concern of the user's
    // terminal; its exit code tells what happened.
    const pid_t pid = spawn(launch.program, launch.arguments, launch.workingDirectory, true);
    if (pid < 0)
        return spawnError(true);
    // The opener normally hands the file over and ends at once; its exit code tells whether it
    // could. One that keeps running has started something and is left to it.
    for (int waited = 0; waited < 5000; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return openerResult(status);
        if (done < 0 && errno != EINTR)
            return kStarted;
        usleep(10 * 1000);
    }
    reapLater(pid);
    return kStarted;
}

bool executeAndWait(const QString &verb, const QString &file, const QString &parameters,
                    const QString &directory, const std::function<void()> &pump)
{
    const Launch launch = plan(verb, file, parameters, directory);
    if (launch.error != 0)
        return false;
    const pid_t pid = spawn(launch.program, launch.arguments, launch.workingDirectory, launch.program == opener());
    if (pid < 0)
        return false;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (pump)
            pump();
        usleep(10 * 1000);
    }
}

} // namespace shell
