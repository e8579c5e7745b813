#include "platform/system/AtomicFile.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace os {

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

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

// A hidden name of one short form, whatever the target is called: a name at the length limit
// leaves no room for more.
QByteArray temporaryName()
{
    const quint64 n = QRandomGenerator::system()->generate64() & 0xffffffffffffULL;
    return ".kvor~" + QByteArray::number(n, 16).rightJustified(12, '0');
}

bool unnamedFilesLinkable()
{
    struct stat st {};
    return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
}

bool appendOnlyOrImmutable(int dir, const char *name)
{
    struct statx sx {};
    if (::statx(dir, name, AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH), STATX_TYPE, &sx) != 0)
        return false;
    const quint64 flags = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    return (sx.stx_attributes_mask & flags) && (sx.stx_attributes & flags);
}

// An attribute's value; false with errno when it cannot be read (ENODATA when it is gone).
bool readAttribute(const QByteArray &path, const QByteArray &name, QByteArray &value)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(qsizetype(size));
        const ssize_t n = ::lgetxattr(path.constData(), name.constData(), value.data(), size_t(size));
        if (n >= 0) {
            value.truncate(qsizetype(n));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

// Names of a file's extended attributes (of the path, not following a link; or of the descriptor);
// false with errno when they cannot be listed.
bool attributeNames(const std::function<ssize_t(char *list, size_t size)> &listNames, QList<QByteArray> &names)
{
    names.clear();
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = listNames(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        QByteArray list(qsizetype(size), Qt::Uninitialized);
        const ssize_t n = listNames(list.data(), size_t(size));
        if (n < 0) {
            if (errno == ERANGE)
                continue;
            return false;
        }
        list.truncate(qsizetype(n));
        for (const QByteArray &name : list.split('\0'))
            if (!name.isEmpty())
                names << name;
        return true;
    }
    return false;
}

bool attributeNames(const QByteArray &path, QList<QByteArray> &names)
{
    return attributeNames([&](char *list, size_t size) { return ::llistxattr(path.constData(), list, size); }, names);
}

bool attributeNames(int fd, QList<QByteArray> &names)
{
    return attributeNames([&](char *list, size_t size) { return ::flistxattr(fd, list, size); }, names);
}

std::mutex commitHookMutex;
std::function<void(const QString &)> commitHook;

void callCommitHook(const QString &file)
{
    std::function<void(const QString &)> hook;
    {
        const std::lock_guard guard(commitHookMutex);
        hook = commitHook;
    }
    if (hook)
        hook(file);
}

// Whether what the owner entry of a file of this mode gives is within its mask (the group bits):
// only then can an entry of the former owner's give them the same, and nobody gains anything.
bool ownerRightsFit(mode_t mode)
{
    const mode_t owner = (mode >> 6) & 7, mask = (mode >> 3) & 7;
    return (owner & ~mask) == 0;
}

// The entry of the tag in the ACL (for a named user or group, the one of that id); null without one.
acl_entry_t entryOf(acl_t acl, acl_tag_t tag, const id_t *id = nullptr)
{
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t t;
        if (::acl_get_tag_type(entry, &t) != 0 || t != tag)
            continue;
        if (!id)
            return entry;
        void *qualifier = ::acl_get_qualifier(entry);
        const bool same = qualifier && *static_cast<id_t *>(qualifier) == *id;
        if (qualifier)
            ::acl_free(qualifier);
        if (same)
            return entry;
    }
    return nullptr;
}

// The rights of an entry as mode bits (none without the entry).
mode_t rightsOf(acl_entry_t entry)
{
    acl_permset_t set;
    if (!entry || ::acl_get_permset(entry, &set) != 0)
        return 0;
    return (::acl_get_perm(set, ACL_READ) == 1 ? 4 : 0) | (::acl_get_perm(set, ACL_WRITE) == 1 ? 2 : 0) |
           (::acl_get_perm(set, ACL_EXECUTE) == 1 ? 1 : 0);
}

// Gives the entry of the tag (and id) these rights, made where the ACL has none. False with errno.
bool setEntry(acl_t &acl, acl_tag_t tag, const id_t *id, mode_t rights)
{
    acl_entry_t entry = entryOf(acl, tag, id);
    if (!entry && (::acl_create_entry(&acl, &entry) != 0 || ::acl_set_tag_type(entry, tag) != 0 ||
                   (id && ::acl_set_qualifier(entry, id) != 0)))
        return false;
    acl_permset_t set;
    if (::acl_get_permset(entry, &set) != 0 || ::acl_clear_perms(set) != 0)
        return false;
    if (((rights & 4) && ::acl_add_perm(set, ACL_READ) != 0) || ((rights & 2) && ::acl_add_perm(set, ACL_WRITE) != 0) ||
        ((rights & 1) && ::acl_add_perm(set, ACL_EXECUTE) != 0))
        return false;
    return ::acl_set_permset(entry, set) == 0;
}

// What every named group's entry but the one of the id gives (all rights without such entries).
mode_t namedGroupsRights(acl_t acl, id_t except)
{
    mode_t common = 7;
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (::acl_get_tag_type(entry, &tag) != 0 || tag != ACL_GROUP)
            continue;
        void *qualifier = ::acl_get_qualifier(entry);
        const bool skip = !qualifier || *static_cast<id_t *>(qualifier) == except;
        if (qualifier)
            ::acl_free(qualifier);
        if (!skip)
            common &= rightsOf(entry);
    }
    return common;
}

// The ACL of a replacing file that could not be given its former owner or group (those set here),
// so that nobody gains or loses a right: the kept ACL (or the mode's, without one) with an entry of
// the former owner's holding the owner entry's rights, one of the former group's holding the group
// entry's (or its own entry's where that holds more), the new owning group's entry holding what that
// group had (its own entry's rights, else the others'), the mask as it was. Null with errno: EACCES
// where that cannot be expressed (rights beyond the mask, a group entry's and a named one's that
// neither holds the other, or others' rights that a member of both groups would gain).
acl_t handedOverAcl(acl_t kept, mode_t mode, std::optional<uid_t> formerOwner, std::optional<gid_t> formerGroup, gid_t newGroup)
{
    if (formerOwner && !ownerRightsFit(mode)) {
        errno = EACCES;
        return nullptr;
    }
    acl_t acl = kept ? ::acl_dup(kept) : ::acl_from_mode(mode);
    if (!acl)
        return nullptr;
    const auto failed = [&acl](int e) {
        ::acl_free(acl);
        errno = e;
        return nullptr;
    };
    const mode_t mask = entryOf(acl, ACL_MASK) ? rightsOf(entryOf(acl, ACL_MASK)) : (mode >> 3) & 7;
    if (formerGroup) {
        const id_t former = *formerGroup, now = newGroup;
        const mode_t group = rightsOf(entryOf(acl, ACL_GROUP_OBJ));
        const mode_t others = rightsOf(entryOf(acl, ACL_OTHER));
        // The former group's members had the group entry's rights or those of an entry of its own.
        mode_t formers = group;
        if (acl_entry_t own = entryOf(acl, ACL_GROUP, &former)) {
            const mode_t named = rightsOf(own);
            if ((named & group) != group && (named & group) != named)
                return failed(EACCES);
            formers |= named;
        }
        // Without an entry of its own the new group had what others have, unmasked; a member of it
        // who is also in the former group or another named one had only that group's entries, and
        // would gain others' rights beyond them.
        acl_entry_t nowOwn = entryOf(acl, ACL_GROUP, &now);
        if (!nowOwn && ((others & ~mask) != 0 || (others & ~formers) != 0 || (others & ~namedGroupsRights(acl, former)) != 0))
            return failed(EACCES);
        const mode_t nows = nowOwn ? rightsOf(nowOwn) : others;
        if (!setEntry(acl, ACL_GROUP, &former, formers) || !setEntry(acl, ACL_GROUP_OBJ, nullptr, nows))
            return failed(errno);
    }
    if (formerOwner) {
        const id_t former = *formerOwner;
        if (!setEntry(acl, ACL_USER, &former, (mode >> 6) & 7))
            return failed(errno);
    }
    // A file that had no ACL gets the mask its group bits were.
    if (!entryOf(acl, ACL_MASK) && !setEntry(acl, ACL_MASK, nullptr, mask))
        return failed(errno);
    if (::acl_valid(acl) != 0)
        return failed(EINVAL);
    return acl;
}

// The group a file made in the folder gets: the folder's where it passes its group on, else the
// one this thread makes files with.
gid_t newFilesGroup(int dir)
{
    struct stat st {};
    if (::fstat(dir, &st) == 0 && (st.st_mode & S_ISGID))
        return st.st_gid;
    return gid_t(::setfsgid(gid_t(-1)));
}

// Whether this thread may give a file of its own the group: root, or a member of it.
bool mayGiveGroup(gid_t group)
{
    if (fileUser() == 0 || gid_t(::setfsgid(gid_t(-1))) == group)
        return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(n, 0)));
    const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), group) != groups.begin() + std::max(got, 0);
}

// What this process may do with the file, as the file system decides it.
mode_t rightsHere(int dir, const char *name)
{
    mode_t rights = 0;
    for (const auto &[flag, bit] : {std::pair{R_OK, 4}, std::pair{W_OK, 2}, std::pair{X_OK, 1}})
        if (::faccessat(dir, name, flag, AT_EACCESS) == 0)
            rights |= mode_t(bit);
    return rights;
}

} // namespace

ScopedCommitHook::ScopedCommitHook(std::function<void(const QString &file)> hook)
{
    const std::lock_guard guard(commitHookMutex);
    commitHook = std::move(hook);
}

ScopedCommitHook::~ScopedCommitHook()
{
    const std::lock_guard guard(commitHookMutex);
    commitHook = nullptr;
}

// What a replaced file carries over besides owner and mode.
struct AtomicFile::Kept {
    acl_t acl = nullptr; // the access ACL, when it is more than the mode
    std::vector<std::pair<QByteArray, QByteArray>> attributes;
    ~Kept()
    {
        if (acl)
            ::acl_free(acl);
    }
};

bool folderAppendOnlyOrImmutable(const QByteArray &file)
{
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
    return appendOnlyOrImmutable(AT_FDCWD, folder.constData());
}

bool nameWritable(const QString &file)
{
    return !file.contains(QChar::ReplacementCharacter) && QFile::decodeName(QFile::encodeName(file)) == file;
}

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
    fPlaced = {};
    fExisted = false;
    if (!nameWritable(fFileName))
        return fail(EILSEQ);
    fTarget = writeTarget(fFileName, fOptions.links);
    if (fTarget.isEmpty())
        return fail(errno);
    const qsizetype slash = fTarget.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : fTarget.left(slash);
    fName = fTarget.mid(slash + 1);
    if (fName.isEmpty() || fName == "." || fName == "..")
        return fail(EISDIR);
    // Read access lets the folder be synced after the rename; passing through is enough to name
    // files in it.
    fDir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fDirSyncable = fDir >= 0;
    if (fDir < 0 && errno == EACCES)
        fDir = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fDir < 0)
        return fail(errno);
    // An append-only folder would keep the temporary's name, an immutable one takes none.
    if (appendOnlyOrImmutable(fDir, ""))
        return fail(EACCES);

    struct stat st {};
    const bool there = ::fstatat(fDir, fName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT)
        return fail(errno);
    if (!examine(there ? &st : nullptr))
        return fail(errno);

    // A replacing file is private until it has the old file's owner and mode.
    const mode_t mode = fExisted ? 0600 : (fOptions.newMode & 0777);
    static const bool linkable = unnamedFilesLinkable();
    if (linkable) {
        fFd = ::openat(fDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fFd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno);
    }
    for (int attempt = 0; fFd < 0 && attempt < 100; ++attempt) {
        fTempName = temporaryName();
        fFd = ::openat(fDir, fTempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fFd < 0) {
            const int e = errno;
            fTempName.clear();
            if (e != EEXIST)
                return fail(e);
        }
    }
    if (fFd < 0)
        return fail(EEXIST);
    if (fExisted && !carryToTemporary())
        return fail(errno);
    if (!fDevice.open(fFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(EIO);
    return true;
}

// Whether what is in the target's place (st; null for nothing) may be replaced, and what a file there
// carries for the new one. False with errno.
bool AtomicFile::examine(const struct stat *st)
{
    fSeen = st != nullptr;
    fSeenStat = {};
    if (st)
        fSeenStat = *st;
    fExisted = false;
    fKept.reset();
    if (!st)
        return true;
    if (fOptions.failIfExists) {
        errno = EEXIST;
        return false;
    }
    // A pipe, device or socket in the file's place is never replaced by a file (root saving onto
    // /dev/null would replace the system's).
    if (S_ISFIFO(st->st_mode) || S_ISCHR(st->st_mode) || S_ISBLK(st->st_mode) || S_ISSOCK(st->st_mode)) {
        errno = EACCES;
        return false;
    }
    if (!S_ISREG(st->st_mode))
        return true;
    fExisted = true;
    fOldUid = st->st_uid;
    fOldGid = st->st_gid;
    fOldMode = st->st_mode & 07777;
    const bool readOnly = fOptions.keepReadOnly && !(st->st_mode & S_IWUSR);
    const bool unwritable = fOptions.keepUnwritable && ::faccessat(fDir, fName.constData(), W_OK, AT_EACCESS) != 0;
    if (readOnly || unwritable || appendOnlyOrImmutable(fDir, fName.constData())) {
        errno = EACCES;
        return false;
    }
    if (!keep())
        return false;
    // A file this process cannot give back to its owner or group: whether the ACL can keep what
    // they may do is known now, before anything is written.
    const uid_t user = fileUser();
    const gid_t newGroup = newFilesGroup(fDir);
    const std::optional<uid_t> ownerLost = user != 0 && user != fOldUid ? std::optional(fOldUid) : std::nullopt;
    const std::optional<gid_t> groupLost = newGroup != fOldGid && !mayGiveGroup(fOldGid) ? std::optional(fOldGid) : std::nullopt;
    // The writer becomes the owner with the owner entry's rights: only where they are what it had.
    if (ownerLost && rightsHere(fDir, fName.constData()) != ((fOldMode >> 6) & 7)) {
        errno = EACCES;
        return false;
    }
    if (ownerLost || groupLost) {
        acl_t acl = handedOverAcl(fKept->acl, fOldMode, ownerLost, groupLost, newGroup);
        if (!acl)
            return false;
        ::acl_free(acl);
    }
    return true;
}

// The target looked at once more just before the rename: who may read and write it (owner, group,
// mode, ACL, attributes) may have been changed while the new file was written, or another file put
// in its place, and the new file takes what is there now, or replaces nothing when that may not be
// replaced. False with errno.
bool AtomicFile::lookAgain()
{
    struct stat st {};
    if (::fstatat(fDir, fName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT; // gone meanwhile: the new file is made with what it carried
    // Any change of those moves the change time.
    if (fSeen && st.st_dev == fSeenStat.st_dev && st.st_ino == fSeenStat.st_ino &&
        st.st_ctim.tv_sec == fSeenStat.st_ctim.tv_sec && st.st_ctim.tv_nsec == fSeenStat.st_ctim.tv_nsec)
        return true;
    if (!examine(&st))
        return false;
    return !fExisted || (carryToTemporary() && giveKept() && ::fsync(fFd) == 0);
}

// Reads what the file to be replaced carries besides owner and mode: its access ACL when it says
// more than the mode, and its user.* attributes. False with errno when either cannot be read.
bool AtomicFile::keep()
{
    fKept = std::make_unique<Kept>();
    static const bool proc = unnamedFilesLinkable();
    const QByteArray path = proc ? "/proc/self/fd/" + QByteArray::number(fDir) + '/' + fName : fTarget;
    QList<QByteArray> names;
    if (!attributeNames(path, names))
        return false;
    for (const QByteArray &name : std::as_const(names)) {
        if (!name.startsWith("user."))
            continue;
        QByteArray value;
        if (readAttribute(path, name, value))
            fKept->attributes.emplace_back(name, value);
        else if (errno != ENODATA)
            return false;
    }
    acl_t acl = ::acl_get_file(path.constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return errno == ENOTSUP || errno == ENOSYS;
    if (::acl_equiv_mode(acl, nullptr) == 0)
        ::acl_free(acl);
    else
        fKept->acl = acl;
    return true;
}

// Gives the temporary file the ACL it keeps, as yet giving nobody but the writer access, and its
// attributes, so that a file that cannot carry them is never put in place. The ACL first: one the
// folder's default ACL gave the new file takes room in its inode the attributes may need.
bool AtomicFile::carryToTemporary()
{
    if (!fKept->acl) {
        if (::fremovexattr(fFd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP)
            return false;
    } else {
        acl_t closed = ::acl_dup(fKept->acl);
        if (!closed)
            return false;
        acl_entry_t entry;
        for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(closed, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
            acl_tag_t tag;
            acl_permset_t perms;
            if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &perms) != 0)
                continue;
            if (tag == ACL_USER_OBJ || tag == ACL_MASK || tag == ACL_OTHER) {
                ::acl_clear_perms(perms);
                if (tag == ACL_USER_OBJ) {
                    ::acl_add_perm(perms, ACL_READ);
                    ::acl_add_perm(perms, ACL_WRITE);
                }
            }
        }
        const bool ok = ::acl_set_fd(fFd, closed) == 0;
        const int e = errno;
        ::acl_free(closed);
        errno = e;
        if (!ok)
            return false;
    }
    // Those of an earlier look the file no longer has go.
    QList<QByteArray> had;
    if (!attributeNames(fFd, had))
        return false;
    for (const QByteArray &name : std::as_const(had)) {
        const bool kept = std::any_of(fKept->attributes.begin(), fKept->attributes.end(), [&](const auto &a) { return a.first == name; });
        if (name.startsWith("user.") && !kept && ::fremovexattr(fFd, name.constData()) != 0 && errno != ENODATA)
            return false;
    }
    for (const auto &[name, value] : fKept->attributes)
        if (::fsetxattr(fFd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    return true;
}

// The old file's owner, group, ACL and mode on the complete temporary file.
bool AtomicFile::giveKept()
{
    // The owner and group where this process may give them; the set-id bits only with the owner
    // and group they belonged to.
    if (::fchown(fFd, fOldUid, fOldGid) != 0)
        (void)::fchown(fFd, uid_t(-1), fOldGid);
    struct stat st {};
    if (::fstat(fFd, &st) != 0)
        return false;
    mode_t mode = fOldMode;
    if (st.st_uid != fOldUid)
        mode &= ~mode_t(S_ISUID);
    if (st.st_gid != fOldGid)
        mode &= ~mode_t(S_ISGID);
    acl_t acl = nullptr;
    if (st.st_uid != fOldUid || st.st_gid != fOldGid) {
        // The file becomes the saving user's or group's: the former owner and group keep what they
        // may do through entries of their own, within the mask as it is.
        acl = handedOverAcl(fKept ? fKept->acl : nullptr, fOldMode,
                            st.st_uid != fOldUid ? std::optional(fOldUid) : std::nullopt,
                            st.st_gid != fOldGid ? std::optional(fOldGid) : std::nullopt, st.st_gid);
        if (!acl)
            return false;
    } else if (fKept && fKept->acl) {
        acl = ::acl_dup(fKept->acl);
        if (!acl)
            return false;
    }
    if (acl) {
        const bool ok = ::acl_set_fd(fFd, acl) == 0;
        const int e = errno;
        ::acl_free(acl);
        errno = e;
        if (!ok)
            return false;
    } else if (::fremovexattr(fFd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP) {
        // What the folder's default ACL gave the new file: the old file had no ACL.
        return false;
    }
    return ::fchmod(fFd, mode) == 0;
}

bool AtomicFile::write(const char *data, qint64 size)
{
    if (fFd < 0)
        return fail(EBADF);
    if (!fDevice.flush() || !writeAll(fFd, data, size))
        return fail(errno);
    return true;
}

bool AtomicFile::commit(const StillAsRead &stillAsRead)
{
    if (fFd < 0)
        return fail(fError ? fError : EBADF);
    errno = 0;
    if (!fDevice.flush() || fDevice.error() != QFileDevice::NoError)
        return fail(errno);
    fDevice.close();
    if (fExisted && !giveKept())
        return fail(errno);
    if (::fsync(fFd) != 0 || !place(stillAsRead))
        return fail(errno);
    if (::fstat(fFd, &fPlaced) != 0)
        fPlaced = {};
    ::close(fFd);
    fFd = -1;
    if (fDirSyncable)
        ::fsync(fDir);
    ::close(fDir);
    fDir = -1;
    return true;
}

// Whether the target is still what the caller read; false with errno.
bool AtomicFile::stillThere(const StillAsRead &stillAsRead)
{
    if (!stillAsRead || stillAsRead(fDir, fName.constData()))
        return true;
    errno = ESTALE;
    return false;
}

// Gives the complete temporary file the target's name: renamed over the target, or with
// failIfExists linked, so that a file that appeared meanwhile stays. Before the rename the target is
// looked at a last time: its content as the caller read it, and what it carries.
bool AtomicFile::place(const StillAsRead &stillAsRead)
{
    const char *name = fName.constData();
    if (!fOptions.failIfExists)
        callCommitHook(fFileName);
    const bool ready = fOptions.failIfExists || (stillThere(stillAsRead) && lookAgain());
    if (!fTempName.isEmpty()) {
        const char *temp = fTempName.constData();
        const bool ok = ready && (fOptions.failIfExists ? ::linkat(fDir, temp, fDir, name, 0) == 0
                                                        : ::renameat(fDir, temp, fDir, name) == 0);
        const int e = errno;
        if (fOptions.failIfExists || !ok)
            ::unlinkat(fDir, temp, 0);
        fTempName.clear();
        errno = e;
        return ok;
    }
    if (!ready)
        return false;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fFd);
    if (fOptions.failIfExists)
        return ::linkat(AT_FDCWD, self.constData(), fDir, name, AT_SYMLINK_FOLLOW) == 0;
    // A name is needed for the rename; the file has it only once it is complete.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temp = temporaryName();
        if (::linkat(AT_FDCWD, self.constData(), fDir, temp.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::renameat(fDir, temp.constData(), fDir, name) == 0)
            return true;
        const int e = errno;
        ::unlinkat(fDir, temp.constData(), 0);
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
        ::unlinkat(fDir, fTempName.constData(), 0);
        fTempName.clear();
    }
    if (fDir >= 0) {
        ::close(fDir);
        fDir = -1;
    }
    fKept.reset();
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
