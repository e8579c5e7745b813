#include "platform/system/InstanceChannel.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Plain local sockets: the first window must not wait for the toolkit's network library.

namespace os {

namespace {

// Most a request line may grow to before the connection is dropped.
constexpr qsizetype kMaxLine = 4096;

// A file of the copies in the temporary folder, where every copy looks.
QByteArray tempFilePath(const QString &name)
{
    return QFile::encodeName(QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + name);
}

bool fillAddress(const QByteArray &path, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// Waits until the descriptor is ready for EVENTS or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

// One connected peer; its requests are answered line by line until it hangs up.
class Connection : public QObject
{
public:
    Connection(int fd, QObject *parent) : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    }
    ~Connection() override { ::close(fd_); }

private:
    void readAvailable()
    {
        char chunk[512];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (got <= 0) {
            finish();
            return;
        }
        buffer_.append(chunk, got);
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(end).trimmed();
            buffer_.remove(0, end + 1);
            const bool raised = line == "raise" && raiseOwnWindow();
            const char *answer = raised ? "ok\n" : "none\n";
            if (::send(fd_, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                finish();
                return;
            }
        }
        if (buffer_.size() > kMaxLine)
            finish();
    }

    void finish()
    {
        notifier_.setEnabled(false);
        deleteLater();
    }

    int fd_;
    QSocketNotifier notifier_;
    QByteArray buffer_;
};

// The listening socket; its file goes with it.
class Listener : public QObject
{
public:
    Listener(int fd, QByteArray path, QObject *parent)
        : QObject(parent), fd_(fd), path_(std::move(path)), notifier_(fd, QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { acceptAll(); });
    }
    ~Listener() override
    {
        ::close(fd_);
        ::unlink(path_.constData());
    }

private:
    void acceptAll()
    {
        for (;;) {
            const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            new Connection(peer, this);
        }
    }

    int fd_;
    QByteArray path_;
    QSocketNotifier notifier_;
};

// Binds FD at PATH with the file readable and writable by its owner only: made in a private
// folder first and moved into place, so no other user ever sees it open.
bool bindPrivately(int fd, const QByteArray &path)
{
    QByteArray folder = QFile::encodeName(QDir::cleanPath(QDir::tempPath())) + "/kvor-raise-XXXXXX";
    if (!::mkdtemp(folder.data()))
        return false;
    const QByteArray temporary = folder + "/s";
    sockaddr_un address;
    bool bound = fillAddress(temporary, address) &&
                 ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    bound = bound && ::chmod(temporary.constData(), S_IRUSR | S_IWUSR) == 0 &&
            ::rename(temporary.constData(), path.constData()) == 0;
    if (!bound)
        ::unlink(temporary.constData());
    ::rmdir(folder.constData());
    return bound;
}

} // namespace

QString raiseChannelName(quint32 pid)
{
    return QStringLiteral("kvor-raise-%1-%2").arg(geteuid()).arg(pid);
}

bool raiseOwnWindow()
{
    QWidget *window = QApplication::activeWindow();
    if (!window) {
        const QWidgetList all = QApplication::topLevelWidgets();
        for (QWidget *w : all) {
            if (w->isVisible() && w->isEnabled() && w->isWindow()) {
                window = w;
                break;
            }
        }
    }
    if (!window)
        return false;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

QString instanceLockPath(const QString &executablePath)
{
    const QByteArray digest =
        QCryptographicHash::hash(executablePath.toUpper().toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/')
           + QStringLiteral("kvor-instance-%1-%2.lock").arg(geteuid()).arg(QString::fromLatin1(digest));
}

bool holdInstanceLock(const QString &executablePath)
{
    static int held = -1;
    if (held >= 0)
        return true;
    const QByteArray path = QFile::encodeName(instanceLockPath(executablePath));
    // In the shared temporary folder: a link or another user's file in its place is not used.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Never closed nor removed: the lock goes with the process, and a removed file would let a
    // later copy lock a new one beside it.
    held = fd;
    return true;
}

bool listenForRaiseRequests()
{
    // Goes with the application object.
    static QPointer<Listener> listener;
    if (listener)
        return true;
    if (!QCoreApplication::instance())
        return false;
    const QByteArray path = tempFilePath(raiseChannelName(static_cast<quint32>(getpid())));
    sockaddr_un address;
    if (!fillAddress(path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A file left by an earlier process with this number.
    ::unlink(path.constData());
    if (!bindPrivately(fd, path) || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        ::unlink(path.constData());
        return false;
    }
    listener = new Listener(fd, path, QCoreApplication::instance());
    return true;
}

bool requestRaise(quint32 pid, int timeoutMs)
{
    sockaddr_un address;
    if (!fillAddress(tempFilePath(raiseChannelName(pid)), address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Each step has the whole timeout, as the toolkit's socket gave it.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return false;
        if (!waitFor(fd, POLLOUT, QDeadlineTimer(timeoutMs)))
            return false;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    static const char request[] = "raise\n";
    if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request - 1))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (answer.size() > kMaxLine || !waitFor(fd, POLLIN, deadline))
            return false;
        char chunk[64];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return false;
        answer.append(chunk, got);
    }
    return answer.left(answer.indexOf('\n')).trimmed() == "ok";
}

} // namespace os
