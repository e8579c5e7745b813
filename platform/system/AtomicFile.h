#pragma once

// A file written whole: the content goes into a new file beside the target, which takes the
// target's place only when it is complete and on disk, so that the target is either the old file
// or the new one, never a part of either.
//
// A link as the last part of the path is followed only when it belongs to the user and leads to a
// regular file of the user's own, or (the user's own link that leads nowhere yet) to no file; a
// link of another user, or one to a folder or a device, is refused with EACCES and nothing is
// written. Links among the folders of the path are followed as the system follows them.
//
// A replaced file keeps who may read and write it: its mode, its access ACL exactly (a file
// without one gets none, whatever the folder's default ACL gives new files) and its user.*
// extended attributes; its owner and group where the process may give them (root always; a
// member of the file's group keeps the group); where the owner cannot be kept the file becomes the
// writer's, with its mode, and the former owner keeps the owner entry's rights through a named
// user's ACL entry, provided the mask (the group bits) already lets them through and the owner
// entry gives the writer what it could do with the file before. Where the group
// cannot be kept the file takes the writer's, the former group keeps the group entry's rights
// through a named group's entry, and the new group's entry gets what that group had (its named
// entry's rights, else the others', which then no named group's entry may fall short of), the mask
// as it was. Where any of that would let somebody gain
// or lose a right the file is not replaced (EACCES). When the ACL or an attribute cannot be carried over, open()
// fails and nothing is replaced. What the file carries is looked at again just before the rename,
// so that a change made to it meanwhile (a chmod, an ACL, another file in its place) is kept, or
// the commit fails as open() would have. A new file takes its mode (newMode) less the umask, or
// what the folder's default ACL gives it.
//
// Files are named relative to the folder (openat, linkat, renameat), so every name and path the
// system takes can be written; a name holding U+FFFD (bytes that were not UTF-8 on the way in)
// names another file than the one meant and is refused with EILSEQ. In a folder that is
// append-only or immutable nothing is named: EACCES, as for a folder the process may not write.
//
// The temporary file has no name until it is complete where the file system offers unnamed files;
// elsewhere it is a hidden file ".kvor~" and twelve hexadecimal digits beside the target, which a
// killed process may leave behind. Each writer removes only the temporary file it made itself.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace os {

enum class LinkRule {
    FollowOwn, // the rule above
    Replace,   // the link itself is replaced by the file, whatever it leads to
};

struct WriteOptions {
    LinkRule links = LinkRule::FollowOwn;
    // An existing file whose owner may not write it is not replaced, whoever asks (as the
    // read-only attribute); EACCES.
    bool keepReadOnly = false;
    // An existing file that this process may not write is not replaced; EACCES.
    bool keepUnwritable = true;
    // Nothing that is there is replaced; EEXIST.
    bool failIfExists = false;
    // The mode of a new file, before the umask.
    mode_t newMode = 0666;
};

// The path a writer creates or replaces for file under the link rule; empty with errno set when
// the rule refuses it.
QByteArray writeTarget(const QString &file, LinkRule links);

// Whether a name can be written as the file it names: false when it holds U+FFFD or anything
// else that does not turn into the bytes it came from.
bool nameWritable(const QString &file);

// Whether the folder of the file is append-only or immutable: a name made there could not be
// removed again, or none can be made.
bool folderAppendOnlyOrImmutable(const QByteArray &file);

// Asked just before the rename with the target's folder (a descriptor) and its name there, to look
// at what the name holds then; false leaves the target as it is and the commit fails with ESTALE.
using StillAsRead = std::function<bool(int folder, const char *name)>;

class AtomicFile {
public:
    explicit AtomicFile(const QString &fileName, WriteOptions options = {});
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Makes the temporary file; false with error() when the target may not or cannot be written.
    bool open();
    bool isOpen() const { return fFd >= 0; }
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // The temporary file as a device for writers that stream (opened by open()).
    QFile &device() { return fDevice; }
    // Puts the complete file in the target's place; false with error() and the target as it was.
    bool commit(const StillAsRead &stillAsRead = {});
    // Throws the temporary file away (also what destruction does to an uncommitted file).
    void discard();
    // errno of the failure.
    int error() const { return fError; }
    // The file a commit put in place, as its descriptor saw it then: what the path names a moment
    // later may already be another program's.
    const struct stat &placed() const { return fPlaced; }

private:
    struct Kept;

    bool fail(int error);
    bool examine(const struct stat *st);
    bool lookAgain();
    bool keep();
    bool carryToTemporary();
    bool giveKept();
    bool place(const StillAsRead &stillAsRead);
    bool stillThere(const StillAsRead &stillAsRead);

    QString fFileName;
    WriteOptions fOptions;
    QByteArray fTarget;
    QByteArray fName;     // the target's name in its folder
    QByteArray fTempName; // the hidden temporary file, when the file system has no unnamed ones
    int fDir = -1;
    bool fDirSyncable = false;
    int fFd = -1;
    int fError = 0;
    bool fExisted = false;
    bool fSeen = false; // something was in the target's place at the open: fSeenStat
    struct stat fSeenStat {};
    struct stat fPlaced {};
    uid_t fOldUid = 0;
    gid_t fOldGid = 0;
    mode_t fOldMode = 0;
    std::unique_ptr<Kept> fKept;
    QFile fDevice;
};

// Test seam: while alive, a commit calls the hook with the file's name at the moment another program
// may change the target under it: just before the last looks at it ahead of the rename.
class ScopedCommitHook {
public:
    explicit ScopedCommitHook(std::function<void(const QString &file)> hook);
    ~ScopedCommitHook();
    ScopedCommitHook(const ScopedCommitHook &) = delete;
    ScopedCommitHook &operator=(const ScopedCommitHook &) = delete;
};

// Writes bytes as the file whole; false with errno when it could not be written (the file is then
// as it was).
bool writeFileAtomically(const QString &fileName, const QByteArray &bytes, const WriteOptions &options = {});

} // namespace os
