#pragma once

// Module uUsersAndGroups: the products' own users, groups (roles) and rights, kept in the users
// database "dbvesko.idb" beside a product's data database, and the two rights checks.
//
// Lists are owned by the caller; an operation that finds nothing gives no list (std::nullopt),
// which stays distinct from an empty list. Logins are compared without regard to case everywhere,
// in SQL too. IDs are 64-bit and always bound as parameters.

#include "runtime/users/KXActiveDirectory.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace db {
class Database;
}

enum TRightType { rtDeny, rtAllow };

struct TDBUser {
    qint64 ID = -1;
    QString SIDUSER;
    QString LOGIN;
    QString HESLO;
    QString UCETWINDOWS;
    QString PRIJMENI;
    QString JMENO;
    QString TITULPRED;
    QString TITULZA;
    QString EMAIL;
    QString WEB;
    QString POZNAMKA;

    void Init();
    bool p_IsEmpty() const { return ID < 1; }
    bool p_EmptySID() const;
    bool p_IsAdmin() const;
    QString CeleJmeno() const;
    // HESLO decoded with the user-password key. Never log or show it.
    QString p_HesloDecrypted() const;
    bool p_SetADMIN(db::Database *pDB);
    std::unique_ptr<TADUser> p_ToADUser() const;
    bool p_JeStejny(const TDBUser &pUser) const;
    QString p_NestejneParametry(const TDBUser &pUser) const;

    // Rights checks; both fail closed: whenever the answer cannot be read (no database, an
    // empty record, a users database that cannot be located or opened, a query error)
    // p_MaZakaz gives true and p_MaPovoleno false.
    bool p_MaZakaz(db::Database *pDB, const QString &pKod) const;
    bool p_MaPovoleno(db::Database *pDB, const QString &pKod) const;

    // The users database for a data database: the given one when it is itself the users
    // database (pVytvorenaNova false), else a new connection the caller releases (pVytvorenaNova
    // true), or none when it cannot be located or opened. Never the data database in its place.
    static db::Database *GetDB(db::Database *pPredanaDB, bool &pVytvorenaNova);
};

struct TDBGroup {
    qint64 ID = -1;
    QString SIDGROUP;
    QString NAZEV;
    QString POPIS;

    void Init();
    bool p_IsEmpty() const { return ID < 1; }
    std::unique_ptr<TADGroup> p_ToADGroup() const;
};

struct TDBRight {
    qint64 ID = -1;
    QString KOD;
    QString NAZEV;
    QString POPIS;
    QString MODUL;
    TRightType TYP = rtDeny;

    void Init();
};

using TDBUserList = QList<TDBUser>;
using TDBGroupList = QList<TDBGroup>;
using TDBRightList = QList<TDBRight>;

class TDBVeskoUsersAndGroups {
public:
    TDBVeskoUsersAndGroups() = delete;

    static bool p_DbOk(db::Database *pDB);

    static TDBUser p_GetUserByID(db::Database *pDB, qint64 pID);
    static TDBUser p_GetUserByLogin(db::Database *pDB, const QString &pLogin);
    static TDBUser p_GetUserBySID(db::Database *pDB, const QString &pSID);
    static TDBGroup p_GetGroupByID(db::Database *pDB, qint64 pID);
    static TDBGroup p_GetGroupBySID(db::Database *pDB, const QString &pSID);

    static std::optional<TDBUserList> p_UsersInDB(db::Database *pDB, bool pOnlyADUsers);
    static std::optional<TDBGroupList> p_GroupsInDB(db::Database *pDB, bool pOnlyADGroups);
    static std::optional<TDBGroupList> p_GetUserGroups(db::Database *pDB, qint64 pUserID);
    static std::optional<TDBGroupList> p_GetUserGroups(db::Database *pDB, const QString &pUserName);
    static QString p_GroupsSeparatedString(const std::optional<TDBGroupList> &pGroups, const QString &pSeparator);
    static std::optional<TDBRightList> p_RightsOfGroup(db::Database *pDB, const TDBGroup &pGroup);

    static QString p_RightTypeToString(TRightType pTyp);
    static TRightType p_RightTypeFromString(const QString &pStr);

    static bool p_UserIsADUser(db::Database *pDB, qint64 pId);
    static qint64 p_GetDBIdOfADUser(db::Database *pDB, const QString &pSID);
    static qint64 p_GetDBIdOfADGroup(db::Database *pDB, const QString &pSID);
    static qint64 p_UsrNewID(db::Database *pDB);
    static qint64 p_GrpNewID(db::Database *pDB);
    static bool p_UserExistsInDb(db::Database *pDB, const TADUser *pUser, qint64 &pId);
    static bool p_GroupExistsInDb(db::Database *pDB, const TADGroup *pGroup, qint64 &pId);
    static bool p_RelationExists(db::Database *pDB, qint64 pUserId, qint64 pGrpId);
    static bool p_RelationExists(db::Database *pDB, const TADUser *pUser, const TADGroup *pGroup);

    static std::optional<TADUserList> p_DBUsersToADUsers(const std::optional<TDBUserList> &pDBUsers);
    static std::optional<TADGroupList> p_DBGroupsToADGroups(const std::optional<TDBGroupList> &pDBGroups);

    // ---- Changes (each change of a user or of its memberships goes to the user-event log) ----

    // A domain user into DB$UZI; its ID, or -1. The SID is the user's stable identity: a row of
    // that SID under another login is updated (login included). An existing user without
    // pUpdateIfExists gets a warning (unless silent) and -1, never an insert.
    static qint64 p_InsertUser(db::Database *pDB, const TADUser *pUser, bool pUpdateIfExists, bool pSilent);
    static std::optional<QList<qint64>> p_InsertUsers(db::Database *pDB, const TADUserRefs *pUsers, bool pUpdateIfExists,
                                                      bool pSilent);
    static qint64 p_InsertGroup(db::Database *pDB, const TADGroup *pGroup, bool pUpdateIfExists, bool pSilent);
    static qint64 p_InsertGroupAndUsers(db::Database *pDB, const TADGroup *pGroup, bool pUpdateIfExists, bool pSilent);
    static std::optional<QList<qint64>> p_InsertGroups(db::Database *pDB, const TADGroupRefs *pGroups, bool pSaveUsers,
                                                       bool pUpdateIfExists, bool pSilent);
    // Deletes the domain user of that SID with its memberships (one transaction) and logs it.
    // Never "ADMIN", never a user without SID.
    static bool p_DeleteUser(db::Database *pDB, const TADUser *pUser);
    static int p_DeleteUsersHavingOneGroup(db::Database *pDB, const QString &pSid);
    static bool p_ExistsUserHavingOneGroup(db::Database *pDB, const QString &pSid);
    // Deletes (and logs) the domain users, "ADMIN" aside, left without any group. False after an
    // error.
    static bool p_DeleteADUsersWithNoGroup(db::Database *pDB);
    static bool p_RelationCreate(db::Database *pDB, qint64 pUserId, qint64 pGrpId);
    static bool p_RelationCreate(db::Database *pDB, const TDBUserList *pUsers, qint64 pGrpId);
    static bool p_RelationCreate(db::Database *pDB, const TADUserRefs *pUsers, qint64 pGrpId);
    static bool p_CreateRelationsIfGroupsExistsInDB(db::Database *pDB, const TADUserRefs *pUsers);
    static bool p_RelationDelete(db::Database *pDB, qint64 pUserId, qint64 pGroupID);

    // The domain groups with their users and rights as XML, written through a temp file.
    static bool p_ExportGroups(db::Database *pDB, const QString &pFileName, bool pWithUsers, bool pWithRights);
    static bool p_ExportGroups(db::Database *pDB, bool pWithUsers, bool pWithRights, const QString &pDefaultFileName);

    static bool p_IsCurrentUserDomainUserInDB(db::Database *pDB, TDBUser &pUser);
    static bool p_IsCurrentUserInAdminsGroup(db::Database *pDB);

    // The users database's name for a data database's name ("server/port:path" or a path).
    // pSame: the name is itself the users database. "ALL" counts only as a whole folder name,
    // "\" and "/" both separate, and only the matched part is replaced: the rest keeps its case.
    static QString UsersDbName(const QString &pDataDbName, bool &pSame);

    // The key HESLO is scrambled with: the value set, else $KVOR_USER_PASSWORD_KEY, else the
    // shipped constant. HESLO written by other tools reads back only when this is their key.
    static quint16 UserPasswordKey();
    static void SetUserPasswordKey(std::optional<quint16> pKey);
    static constexpr quint16 kShippedUserPasswordKey = 27183;

    // Drops the connections the rights checks keep to users databases on servers.
    static void ReleaseRightsConnections();
};
