#include "platform/system/AtomicFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// The account the file system checks this thread's access as (the effective user unless the
// thread took another one for its file access).
uid_t fileUser()
{
    return uid_t(::setfsuid(uid_t(-1)));
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray("./") : path.left(slash + 1);
}

QByteArray readLink(const QByteArray &path)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
    if (n < 0 || n >= target.size()) {
        if (n >= 0)
            errno = ENAMETOOLONG;
        return {};
    }
    target.truncate(n);
    return target;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t w = ::write(fd, data + done, size_t(size - done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += w;
    }
    return true;
}

// A free hidden name beside path.
QByteArray hiddenName(const QByteArray &path)
{
    const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    return folderOf(path) + '.' + name + ".~" + QByteArray::number(QRandomGenerator::system()->generate(), 36);
}

bool unnamedFilesLinkable()
{
    struct stat st {};
    return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
}

void syncFolder(const QByteArray &path)
{
    const int dir = ::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

QByteArray writeTarget(const QString &file, LinkRule links)
{
    QByteArray current = QFile::encodeName(file);
    if (links == LinkRule::Replace)
        return current;
    const uid_t user = fileUser();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0) {
            // Nothing there: a new file (at the end of the user's own links); what else went
            // wrong the creation reports.
            if (hop == 0 || errno == ENOENT)
                return current;
            return {};
        }
        if (!S_ISLNK(st.st_mode)) {
            if (hop == 0 || (S_ISREG(st.st_mode) && st.st_uid == user))
                return current;
            errno = EACCES;
            return {};
        }
        if (st.st_uid != user) {
            errno = EACCES;
            return {};
        }
        const QByteArray target = readLink(current);
        if (target.isEmpty())
            return {};
        current = target.startsWith('/') ? target : folderOf(current) + target;
    }
    errno = ELOOP;
    return {};
}

AtomicFile::AtomicFile(const QString &fileName, WriteOptions options) : fFileName(fileName), fOptions(options) {}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::fail(int error)
{
    discard();
    fError = error ? error : EIO;
    errno = fError;
    return false;
}

bool AtomicFile::open()
{
    discard();
    fError = 0;
    fExisted = false;
    fTarget = writeTarget(fFileName, fOptions.links);
    if (fTarget.isEmpty())
        return fail(errno);
    struct stat st {};
    if (::lstat(fTarget.constData(), &st) == 0) {
        if (fOptions.failIfExists)
            return fail(EEXIST);
        // A pipe, device or socket in the file's place is never replaced by a file (root saving
        // onto /dev/null would replace the system's).
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode))
            return fail(EACCES);
        if (S_ISREG(st.st_mode)) {
            fExisted = true;
            fOldUid = st.st_uid;
            fOldGid = st.st_gid;
            fOldMode = st.st_mode & 07777;
            const bool readOnly = fOptions.keepReadOnly && !(st.st_mode & S_IWUSR);
            const bool unwritable = fOptions.keepUnwritable && ::faccessat(AT_FDCWD, fTarget.constData(), W_OK, AT_EACCESS) != 0;
            if (readOnly || unwritable)
                return fail(EACCES);
        }
    } else if (errno != ENOENT) {
        return fail(errno);
    }

    // A replacing file is private until it has the old file's owner and mode.
    const mode_t mode = fExisted ? 0600 : (fOptions.newMode & 0777);
    static const bool linkable = unnamedFilesLinkable();
    if (linkable) {
        fFd = ::open(folderOf(fTarget).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fFd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno);
    }
    for (int attempt = 0; fFd < 0 && attempt < 100; ++attempt) {
        fTempName = hiddenName(fTarget);
        fFd = ::open(fTempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fFd < 0) {
            const int e = errno;
            fTempName.clear();
            if (e != EEXIST)
                return fail(e);
        }
    }
    if (fFd < 0)
        return fail(EEXIST);
    if (!fDevice.open(fFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(EIO);
    return true;
}

bool AtomicFile::write(const char *data, qint64 size)
{
    if (fFd < 0)
        return fail(EBADF);
    if (!fDevice.flush() || !writeAll(fFd, data, size))
        return fail(errno);
    return true;
}

bool AtomicFile::commit()
{
    if (fFd < 0)
        return fail(fError ? fError : EBADF);
    errno = 0;
    if (!fDevice.flush() || fDevice.error() != QFileDevice::NoError)
        return fail(errno);
    fDevice.close();
    if (fExisted) {
        // The old file's owner and group where this process may give them; the set-id bits only
        // with the owner and group they belonged to.
        if (::fchown(fFd, fOldUid, fOldGid) != 0)
            (void)::fchown(fFd, uid_t(-1), fOldGid);
        struct stat st {};
        mode_t mode = fOldMode;
        if (::fstat(fFd, &st) == 0) {
            if (st.st_uid != fOldUid)
                mode &= ~mode_t(S_ISUID);
            if (st.st_gid != fOldGid)
                mode &= ~mode_t(S_ISGID);
        }
        if (::fchmod(fFd, mode) != 0)
            return fail(errno);
    }
    if (::fsync(fFd) != 0 || !place())
        return fail(errno);
    ::close(fFd);
    fFd = -1;
    syncFolder(fTarget);
    return true;
}

// Gives the complete temporary file the target's name: renamed over the target, or with
// failIfExists linked, so that a file that appeared meanwhile stays.
bool AtomicFile::place()
{
    if (!fTempName.isEmpty()) {
        const bool ok = fOptions.failIfExists ? ::link(fTempName.constData(), fTarget.constData()) == 0
                                              : ::rename(fTempName.constData(), fTarget.constData()) == 0;
        const int e = errno;
        if (fOptions.failIfExists || !ok)
            ::unlink(fTempName.constData());
        fTempName.clear();
        errno = e;
        return ok;
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fFd);
    if (fOptions.failIfExists)
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, fTarget.constData(), AT_SYMLINK_FOLLOW) == 0;
    // A name is needed for the rename; the file has it only once it is complete.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = hiddenName(fTarget);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::rename(name.constData(), fTarget.constData()) == 0)
            return true;
        const int e = errno;
        ::unlink(name.constData());
        errno = e;
        return false;
    }
    errno = EEXIST;
    return false;
}

void AtomicFile::discard()
{
    if (fDevice.isOpen())
        fDevice.close();
    if (fFd >= 0) {
        ::close(fFd);
        fFd = -1;
    }
    if (!fTempName.isEmpty()) {
        ::unlink(fTempName.constData());
        fTempName.clear();
    }
}

bool writeFileAtomically(const QString &fileName, const QByteArray &bytes, const WriteOptions &options)
{
    AtomicFile file(fileName, options);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    errno = file.error();
    return false;
}

} // namespace os
