#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testsupport {

// An account of its own for one test, for what only a user other than the one running the tests
// shows (its own home folder, its own files in shared places). As root only: made with useradd
// (a system account, of the group given, "nogroup" unless told, the home folder given and not made) and removed with
// userdel at the end. Accounts that a test process left behind when it did not end cleanly are
// removed by the next one that makes one.
class TemporaryAccount {
public:
    explicit TemporaryAccount(const QString &home, const QString &group = QStringLiteral("nogroup"));
    ~TemporaryAccount();
    TemporaryAccount(const TemporaryAccount &) = delete;
    TemporaryAccount &operator=(const TemporaryAccount &) = delete;

    // False when not root or the account could not be made.
    bool valid() const { return fValid; }
    QString name() const { return fName; }
    uid_t uid() const { return fUid; }
    gid_t gid() const { return fGid; }
    // A command line that runs a program as the account, in its own group only.
    QStringList command(const QString &program, const QStringList &arguments) const;

private:
    QString fName;
    bool fValid = false;
    uid_t fUid = 0;
    gid_t fGid = 0;
};

} // namespace testsupport
