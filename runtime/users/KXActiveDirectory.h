#pragma once

// Module KXActiveDirectory: the domain's users and groups, read from the domain directory over
// LDAP (platform/directory) into one module-level cache, DomainData.
//
// Ownership is shared: the cache, a user's Groups list, p_FillGroups and the current user all
// hold the same objects, so emptying or reloading the cache drops only the cache's references and
// never an object someone still holds. A group's Users list refers to its users weakly (users
// refer to their groups, so the reverse link must not own). A list that is absent stays distinct
// from an empty one.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace db {
class Database;
}
namespace directory {
struct Entry;
}

class TADGroup;
class TADUser;
class TActiveDirectory;
using TADUserPtr = std::shared_ptr<TADUser>;
using TADGroupPtr = std::shared_ptr<TADGroup>;
using TADUserRefs = QList<TADUserPtr>;
using TADGroupRefs = QList<TADGroupPtr>;

class TADUser {
public:
    QString SID;
    QString UserName;
    QString FullName;
    QString FirstName;
    QString LastName;
    QString Description;
    QString Email;
    QString Web;
    std::optional<TADGroupRefs> Groups;

    bool p_EmptySID() const;
    // False without another user; else the SIDs equal without regard to case (two empty SIDs too).
    bool p_SameBySID(const TADUser *pOtherUser) const;
    // FirstName, a blank and LastName; empty when that is blank.
    void p_SetFullName();
    // With an object and a loaded cache: the Groups of the cached user of the same SID (the last
    // match wins), shared with the cache.
    void p_FillGroups(const TActiveDirectory *pAD);
};

class TADGroup {
public:
    QString SID;
    QString Name;
    QString Typ;
    QString Description;
    std::optional<QList<std::weak_ptr<TADUser>>> Users;

    bool p_EmptySID() const;
    bool p_SameBySID(const TADGroup *pOtherGroup) const;
    // True when a group of the list (references or owned objects; none for an absent list) has
    // the same SID.
    template <typename List>
    bool p_IsInList(const List *pGroups) const
    {
        if (!pGroups)
            return false;
        for (const auto &group : *pGroups)
            if (p_SameBySID(&*group))
                return true;
        return false;
    }
    template <typename List>
    bool p_IsInList(const std::optional<List> &pGroups) const
    {
        return pGroups ? p_IsInList(&*pGroups) : false;
    }
    // The users of Users still alive, in order.
    TADUserRefs p_LiveUsers() const;
};

// Lists of domain objects owned by the caller.
using TADUserList = std::vector<std::unique_ptr<TADUser>>;
using TADGroupList = std::vector<std::unique_ptr<TADGroup>>;

// "Globální skupina", "Doménová lokální skupina", else "Neznama".
QString GroupTypeText(qint64 pGroupType);

// The domain cache.
struct TADData {
    QString Domain;
    std::optional<TADUserRefs> Users;
    std::optional<TADGroupRefs> Groups;
    // Why the last load is incomplete (a directory error, an unreadable user SID); empty when
    // complete.
    QString LoadError;
    // Security groups left out of the last load (no readable SID), one line each, and the SIDs
    // (sidKey) of their members, whose memberships the sync leaves as they are.
    QStringList SkippedGroups;
    QSet<QString> UnprunedUsers;

    void p_InitUsers();
    void p_InitGroups();
    void p_Init();
    bool p_UsersEmpty() const;

    // The memberOf DNs (normalised) and primary-group SID read with each cached user.
    struct Links {
        QStringList memberOf;
        QString primaryGroupSid;
    };
    QHash<const TADUser *, Links> links;
    void noteError(const QString &pError)
    {
        if (LoadError.isEmpty())
            LoadError = pError;
    }

    // Lookups by SID through an index built on first use; an empty SID finds nothing. Whoever
    // changes Users or a cached user's Groups calls invalidateIndex.
    TADUserPtr userBySid(const QString &pSID) const;
    const TADUserRefs *usersOfGroup(const QString &pSID) const;
    void invalidateIndex() { fIndexed = false; }

private:
    void buildIndex() const;
    mutable bool fIndexed = false;
    mutable QHash<QString, TADUserPtr> fBySid;
    mutable QHash<QString, TADUserRefs> fByGroup;
};

extern TADData DomainData;

// Makes p_GetCurrentUserName give `name` while it lives, with `accountFile` in place of the local
// account file (/etc/passwd) for telling local accounts from directory ones.
class ScopedCurrentUser {
public:
    explicit ScopedCurrentUser(QString name, QString accountFile = QStringLiteral("/etc/passwd"));
    ~ScopedCurrentUser();
    ScopedCurrentUser(const ScopedCurrentUser &) = delete;
    ScopedCurrentUser &operator=(const ScopedCurrentUser &) = delete;

private:
    QString fPreviousName;
    QString fPreviousFile;
    bool fHadPrevious;
};

class TActiveDirectory {
public:
    explicit TActiveDirectory(db::Database *pDB = nullptr);
    ~TActiveDirectory();
    TActiveDirectory(const TActiveDirectory &) = delete;
    TActiveDirectory &operator=(const TActiveDirectory &) = delete;

    bool ShowProgressWhileLoading() const { return FShowProgressWhileLoading; }
    void setShowProgressWhileLoading(bool pValue) { FShowProgressWhileLoading = pValue; }
    QString ProgressText() const;
    void setProgressText(const QString &pValue) { FProgressText = pValue; }
    TADUserPtr CurrentUser() const { return fvCurrentUser; }
    int ProgressPercent() const;

    bool p_GetDataOfDomain(bool pEvenWhenExists, bool pAlsoGroups, const QString &pDomain);
    void p_GetDataOfUsers(const QString &pDomain, bool pHideProgressAtEnd);
    void p_GetDataOfGroups(bool pHideProgressAtEnd);
    bool p_UserIsMemberOfGroupInAD(const TADUser *pUser, const TADGroup *pGroup) const;

    static QString p_GetCurrentUserName();
    // The domain of the current user: empty unless that user is an enabled directory user (an
    // account of the local account file never is).
    static QString p_GetCurrentDomain();
    static std::optional<TADGroupRefs> p_GetUserGroups(const QString &pDomain, const QString &pUserName);
    // The security groups among directory group entries.
    static std::optional<TADGroupRefs> p_GetUserGroups(const QList<directory::Entry> &pGroups);
    static QString p_GetGroupType(const directory::Entry &pGrp);
    static QString p_GetAccountOrGroupSID(const QString &pName);

    // Bringing the users database into line with the domain.
    bool p_UserIsMemberOfAllGroupsInAD(const TADUser *pUser, const TADGroupRefs *pGroups, bool pRemoveInDB);
    void p_RemoveUsersFromDBGroupsIfNotInADGroups(db::Database *pDB);
    void p_RemoveUserFromDBGroupIfNotInADGroup(db::Database *pDB, const QString &pUserSID);
    // Runs no deleting step after an incomplete read of the directory. A user that cannot be
    // written (and its rows) is kept out of the deleting steps, the memberships of the members of
    // a security group without a readable SID are not pruned, the rest is done; then the box
    // names each user and group left out and the result is false. With pOnlyCurrentUser a row
    // holding the current user's login is renamed when the directory still has its account, and
    // otherwise kept, the current user being left out; a directory that cannot be asked whether
    // the current user is one of its users fails it, a local account or one the directory does
    // not hold has nothing to do.
    static bool p_GroupSynchronization(db::Database *pDB, bool pOnlyCurrentUser);

    // Cached users whose groups hold that SID, in cache order; none when none.
    static std::optional<TADUserRefs> UsersOfGroup(const QString &pSID);
    static bool IsUserInDomainData(const TADUser *pUser);

protected:
    db::Database *FDB = nullptr;
    TADUserPtr fvCurrentUser;
    QString fvCurrentDomain;
    bool FShowProgressWhileLoading = false;
    QString FProgressText;
    quint8 FProgressPhases = 0;
    qint32 FProgressCounter = 0;
    qint32 FTotalProgressCount = 0;

private:
    void LoadCurrentUser();
    void SynchronizeGroups(db::Database *pDB, bool pOnlyCurrentUser);
    TADData::Links fvCurrentUserLinks;
    // Why the directory could not say whether the current user is one of its users.
    QString fvCurrentDomainError;
    QString fvCurrentUserError;
    void ShowProgress();
    QString DomainToLoad(const QString &pDomain) const;
};
