#pragma once

// Writing the domain's users into the users database in bulk: the users, groups and memberships
// of the database are read once per phase, and each user's changes (its row, its memberships and
// their log rows) are committed together. A user that cannot be written is rolled back alone,
// named with the database's reason, and kept out of every deleting step; the others go on.

#include "runtime/users/KXActiveDirectory.h"
#include "runtime/users/UsersCommon.h"
#include "runtime/users/uUsersAndGroups.h"

#include "platform/data/Query.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <map>

namespace users {

// The statements of user rows, prepared once and run many times.
struct UserStatements {
    db::Query newId;
    db::Query insert;
    db::Query update;
    db::Query deleteMemberships;
    db::Query deleteUser;
};

// The domain's values of a user as the row holds them (blank texts as NULL, read back empty).
TDBUser userRowOf(const TADUser &pUser, qint64 pId, const TDBUser &pBefore);
// True when the row already holds the domain's values.
bool rowMatches(const TDBUser &pRow, const TADUser &pUser);
// Writes the domain user's row: an insert with a new ID when pBefore is empty, an update by ID
// when the row differs, else nothing. The row as written; raises on a database error. Commits
// nothing.
TDBUser writeUserRow(db::Database *pDB, UserStatements &pSt, const TADUser &pUser, const TDBUser &pBefore);
// Deletes the user of that ID with its memberships ("ADMIN" never); rows deleted. Raises.
qint64 deleteUserRow(db::Database *pDB, UserStatements &pSt, qint64 pId);

class SyncWriter {
public:
    // pTick is called before each user, to keep the wait window alive.
    explicit SyncWriter(db::Database *pDB, std::function<void()> pTick = {});

    // Reads the users, groups and memberships of the database; raises on an error.
    void read();
    // The cached members of each domain group of the database that "ADMIN" is not in: each
    // user's row and its memberships in those groups.
    void writeMembers();
    // The domain users of the database that the cache does not hold.
    void deleteUsersNotInDomain();
    // Memberships of cached users that the cache does not list (all users, or the one SID).
    void pruneMemberships(const QString &pOnlySid = QString());
    // Domain users, "ADMIN" aside, left without a group.
    void deleteUsersWithoutGroup();

    // One line per user left out or not deleted, with the reason.
    const QStringList &problems() const { return fProblems; }

private:
    bool writeUser(const TADUserPtr &pUser, const QHash<QString, QList<qint64>> &pWanted);
    void writeUnit(const TADUserPtr &pUser, const QList<qint64> &pGroups, const QHash<QString, QList<qint64>> &pWanted);
    void deleteUnit(qint64 pId);
    // Each user as a unit of its own; a failure is noted and the next one goes on.
    void deleteEach(const QList<qint64> &pIds);
    void addMembership(const TDBUser &pUser, qint64 pGroupId);
    void removeMembership(const TDBUser &pUser, qint64 pGroupId);
    QString groupNames(qint64 pUserId) const;
    void forget(qint64 pId);
    void remember(const TDBUser &pUser);
    // After a unit failed: rolled back, spared, and the database read again.
    void failed(const QString &pLine, const QList<qint64> &pSpare);
    bool spared(const TDBUser &pUser) const;

    db::Database *fDB;
    std::function<void()> fTick;
    CommitBatch fBatch;
    UserStatements fSt;
    db::Query fAddMember;
    db::Query fDeleteMember;

    std::map<qint64, TDBUser> fUsers;
    QHash<QString, qint64> fIdBySid;   // sidKey -> ID
    QHash<QString, qint64> fIdByLogin; // upper-case login -> ID
    QHash<qint64, QList<qint64>> fGroupsOf; // user ID -> group IDs, in the database's order
    std::map<qint64, TDBGroup> fGroups;
    QList<qint64> fGroupOrder;

    QSet<qint64> fSpared;       // user IDs kept out of the deleting steps
    QSet<QString> fSparedSids;  // sidKeys likewise
    QSet<QString> fDone;
    QSet<QString> fBusy;
    QStringList fProblems;
};

} // namespace users
