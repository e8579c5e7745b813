#include "runtime/users/uUsersAndGroups.h"

#include "platform/data/DataError.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/dialogs/MessageBox.h"
#include "runtime/database/KXdata.h"
#include "runtime/registry/KXcrypt.h"
#include "runtime/users/UsersCommon.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <functional>
#include <map>

using users::sameText;

namespace {

const QString kUsersDbFile = QStringLiteral("dbvesko.idb");
const QString kUserColumns = QStringLiteral("select * from DB$UZI");
const QString kGroupColumns = QStringLiteral("select * from DB$ROLE");
// A login compared without regard to case, as the server upper-cases it (the cast gives the
// parameter a type).
const QString kLoginEquals = QStringLiteral("upper(LOGIN) = upper(cast(:LOGIN as varchar(2000) character set WIN1250))");

QString text(const db::Query &q, const char *name)
{
    const db::Field *f = q.findField(QLatin1String(name));
    return f ? f->asString() : QString();
}

TDBUser readUser(const db::Query &q)
{
    TDBUser u;
    u.ID = q.fieldByName(QStringLiteral("ID"))->asInt64();
    u.SIDUSER = text(q, "SIDUSER");
    u.LOGIN = text(q, "LOGIN");
    u.HESLO = text(q, "HESLO");
    u.UCETWINDOWS = text(q, "UCETWINDOWS");
    u.JMENO = text(q, "JMENO");
    u.PRIJMENI = text(q, "PRIJMENI");
    u.TITULPRED = text(q, "TITULPRED");
    u.TITULZA = text(q, "TITULZA");
    u.EMAIL = text(q, "EMAIL");
    u.WEB = text(q, "WEB");
    u.POZNAMKA = text(q, "POZNAMKA");
    return u;
}

TDBGroup readGroup(const db::Query &q)
{
    TDBGroup g;
    g.ID = q.fieldByName(QStringLiteral("ID"))->asInt64();
    g.SIDGROUP = text(q, "SIDGROUP");
    g.NAZEV = text(q, "NAZEV");
    g.POPIS = text(q, "POPIS");
    return g;
}

TDBRight readRight(const db::Query &q)
{
    TDBRight r;
    r.ID = q.fieldByName(QStringLiteral("ID"))->asInt64();
    r.KOD = text(q, "KOD");
    r.NAZEV = text(q, "NAZEV");
    r.POPIS = text(q, "POPIS");
    r.MODUL = text(q, "MODUL");
    r.TYP = TDBVeskoUsersAndGroups::p_RightTypeFromString(text(q, "TYP"));
    return r;
}

// Every row of a select, read into records; no rows give no list. Errors reach the caller.
template <typename Record>
std::optional<QList<Record>> readList(db::Database *pDB, const QString &sql, const QVariantMap &params,
                                      Record (*read)(const db::Query &))
{
    db::Query q;
    q.setDatabase(pDB);
    q.setSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.paramByName(it.key()).setValue(it.value());
    q.execQuery();
    std::optional<QList<Record>> list;
    for (; !q.eof(); q.next()) {
        if (!list)
            list.emplace();
        list->append(read(q));
    }
    q.close();
    return list;
}

// The first row's record, or an empty one; a database error shows its message in the plain box.
template <typename Record>
Record lookup(db::Database *pDB, const QString &sql, const QVariantMap &params, Record (*read)(const db::Query &))
{
    Record r;
    if (!pDB)
        return r;
    try {
        const auto list = readList(pDB, sql, params, read);
        if (list)
            r = list->first();
    } catch (const std::exception &e) {
        msgbox::show(users::messageOf(e), QCoreApplication::applicationName(), msgbox::kOk);
        r.Init();
    }
    return r;
}

template <typename Record>
std::optional<QList<Record>> listOrNone(db::Database *pDB, const QString &sql, const QVariantMap &params,
                                        Record (*read)(const db::Query &))
{
    try {
        return readList(pDB, sql, params, read);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// ---- Users-password key ----

std::optional<quint16> &passwordKeySetting()
{
    static std::optional<quint16> key;
    return key;
}

// ---- Rights checks ----

enum class RightKind { Deny, Allow };

QString rightsCountSql(RightKind kind)
{
    // A TYP that is neither stored text counts as denied.
    const QString typ = kind == RightKind::Allow ? QStringLiteral("lower(trim(P.TYP)) = 'povol'")
                                                 : QStringLiteral("(P.TYP is null or lower(trim(P.TYP)) <> 'povol')");
    return QStringLiteral("select count(*)\r\n"
                          "from DB$UZIROLE UR\r\n"
                          "join DB$ROLEPRAVO RP on RP.ROLEID = UR.ROLEID\r\n"
                          "join DB$PRAVO P on P.ID = RP.PRAVOID\r\n"
                          "where UR.UZIID = :UZIID\r\n"
                          "and upper(trim(P.KOD)) = upper(trim(cast(:KOD as varchar(2000) character set WIN1250)))\r\n"
                          "and ") +
           typ;
}

// The count in its own read-committed transaction, so each check sees what is committed now.
qint64 countRights(db::Database *usersDb, qint64 userId, const QString &kod, RightKind kind)
{
    db::Transaction t;
    t.setDefaultDatabase(usersDb);
    t.setIsolation(db::Transaction::Isolation::ReadCommitted);
    t.setReadOnly(true);
    return SqlScalarAsInt64(rightsCountSql(kind), usersDb, &t, 0,
                            {{QStringLiteral("UZIID"), userId}, {QStringLiteral("KOD"), kod}});
}

bool hasServerPart(const QString &name)
{
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon > 1; // "C:\..." is a local drive
}

db::Database *openUsersDb(const QString &name, const db::Database &like)
{
    auto d = std::make_unique<db::Database>();
    d->setDatabaseName(name);
    d->setParams(like.params());
    d->setSqlDialect(like.sqlDialect());
    d->setLoginPrompt(false);
    auto *t = new db::Transaction(d.get());
    t->setDefaultDatabase(d.get());
    d->setDefaultTransaction(t);
    d->open();
    t->startTransaction();
    return d.release();
}

// Connections to users databases on servers, kept per name and user between checks.
struct KeptConnection {
    std::unique_ptr<db::Database> database;
    QStringList params;
};

struct KeptConnections {
    QMutex mutex;
    std::map<QString, KeptConnection> byKey;
};

KeptConnections &keptConnections()
{
    static KeptConnections *kept = [] {
        auto *k = new KeptConnections;
        if (QCoreApplication::instance())
            qAddPostRoutine(&TDBVeskoUsersAndGroups::ReleaseRightsConnections);
        return k;
    }();
    return *kept;
}

// The count through the kept connection to a server's users database; a broken connection is
// opened again once. Raises when the answer cannot be read.
qint64 countOnServer(const QString &name, const db::Database &data, qint64 userId, const QString &kod, RightKind kind)
{
    KeptConnections &kept = keptConnections();
    QMutexLocker lock(&kept.mutex);
    const QString key = name + QLatin1Char('\n') + data.paramValue(QStringLiteral("user_name"));
    KeptConnection &c = kept.byKey[key];
    if (c.database && c.params != data.params())
        c.database.reset();
    for (int attempt = 0;; ++attempt) {
        try {
            if (!c.database) {
                c.database.reset(openUsersDb(name, data));
                c.params = data.params();
            }
            return countRights(c.database.get(), userId, kod, kind);
        } catch (const std::exception &) {
            c.database.reset();
            if (attempt > 0)
                throw;
        }
    }
}

// The count of the user's rights of that code and kind; -1 when it cannot be read.
qint64 rightsCount(const TDBUser &user, db::Database *pDB, const QString &kod, RightKind kind)
{
    if (!pDB || user.p_IsEmpty())
        return -1;
    try {
        bool same = false;
        const QString name = TDBVeskoUsersAndGroups::UsersDbName(pDB->databaseName(), same);
        if (!same && hasServerPart(name))
            return countOnServer(name, *pDB, user.ID, kod, kind);
        bool created = false;
        std::unique_ptr<db::Database> owned;
        db::Database *usersDb = TDBUser::GetDB(pDB, created);
        if (created)
            owned.reset(usersDb);
        if (!usersDb)
            return -1;
        return countRights(usersDb, user.ID, kod, kind);
    } catch (const std::exception &) {
        return -1;
    }
}

} // namespace

// ---- TDBUser ----

void TDBUser::Init()
{
    *this = TDBUser();
}

bool TDBUser::p_EmptySID() const
{
    return SIDUSER.trimmed().isEmpty();
}

bool TDBUser::p_IsAdmin() const
{
    return sameText(LOGIN, QStringLiteral("ADMIN"));
}

QString TDBUser::CeleJmeno() const
{
    const QString name = (JMENO + QLatin1Char(' ') + PRIJMENI).trimmed();
    if (name.isEmpty())
        return LOGIN;
    return (TITULPRED + QLatin1Char(' ') + name + QLatin1Char(' ') + TITULZA).trimmed();
}

QString TDBUser::p_HesloDecrypted() const
{
    return DigitsToUnscrambled(HESLO, TDBVeskoUsersAndGroups::UserPasswordKey());
}

bool TDBUser::p_SetADMIN(db::Database *pDB)
{
    if (!pDB)
        return false;
    *this = TDBVeskoUsersAndGroups::p_GetUserByLogin(pDB, QStringLiteral("ADMIN"));
    return !p_IsEmpty();
}

std::unique_ptr<TADUser> TDBUser::p_ToADUser() const
{
    if (p_IsEmpty())
        return nullptr;
    auto u = std::make_unique<TADUser>();
    u->SID = SIDUSER;
    u->UserName = LOGIN;
    u->FullName = CeleJmeno();
    u->FirstName = JMENO;
    u->LastName = PRIJMENI;
    u->Email = EMAIL;
    u->Web = WEB;
    u->Description = POZNAMKA;
    return u;
}

bool TDBUser::p_JeStejny(const TDBUser &pUser) const
{
    return sameText(SIDUSER, pUser.SIDUSER) && sameText(LOGIN, pUser.LOGIN);
}

QString TDBUser::p_NestejneParametry(const TDBUser &pUser) const
{
    const struct {
        const char *format;
        const QString &mine;
        const QString &theirs;
    } items[] = {
        {"Login=\"%1\", ", LOGIN, pUser.LOGIN},     {"SID=\"%1\", ", SIDUSER, pUser.SIDUSER},
        {"Jmeno=\"%1\", ", JMENO, pUser.JMENO},     {"Prijmeni=\"%1\", ", PRIJMENI, pUser.PRIJMENI},
        {"Web=\"%1\", ", WEB, pUser.WEB},           {"E-Mail=\"%1\", ", EMAIL, pUser.EMAIL},
        {"Poznamka=\"%1\", ", POZNAMKA, pUser.POZNAMKA},
    };
    QString result;
    for (const auto &item : items)
        if (!sameText(item.mine, item.theirs))
            result += QString::fromLatin1(item.format).arg(item.mine);
    if (result.endsWith(QLatin1String(", ")))
        result.chop(2);
    return result.trimmed();
}

bool TDBUser::p_MaZakaz(db::Database *pDB, const QString &pKod) const
{
    return rightsCount(*this, pDB, pKod, RightKind::Deny) != 0;
}

bool TDBUser::p_MaPovoleno(db::Database *pDB, const QString &pKod) const
{
    return rightsCount(*this, pDB, pKod, RightKind::Allow) > 0;
}

db::Database *TDBUser::GetDB(db::Database *pPredanaDB, bool &pVytvorenaNova)
{
    pVytvorenaNova = false;
    if (!pPredanaDB)
        return nullptr;
    try {
        bool same = false;
        const QString name = TDBVeskoUsersAndGroups::UsersDbName(pPredanaDB->databaseName(), same);
        if (same)
            return pPredanaDB;
        db::Database *created = openUsersDb(name, *pPredanaDB);
        pVytvorenaNova = true;
        return created;
    } catch (const std::exception &) {
        return nullptr;
    }
}

// ---- TDBGroup, TDBRight ----

void TDBGroup::Init()
{
    *this = TDBGroup();
}

std::unique_ptr<TADGroup> TDBGroup::p_ToADGroup() const
{
    if (p_IsEmpty())
        return nullptr;
    auto g = std::make_unique<TADGroup>();
    g->SID = SIDGROUP;
    g->Name = NAZEV;
    g->Description = POPIS;
    return g;
}

void TDBRight::Init()
{
    *this = TDBRight();
}

// ---- TDBVeskoUsersAndGroups ----

bool TDBVeskoUsersAndGroups::p_DbOk(db::Database *pDB)
{
    return users::dbReady(pDB);
}

TDBUser TDBVeskoUsersAndGroups::p_GetUserByID(db::Database *pDB, qint64 pID)
{
    TDBUser u;
    if (!pDB)
        return u;
    const auto list = readList(pDB, kUserColumns + QStringLiteral(" where ID = :ID"), {{QStringLiteral("ID"), pID}}, readUser);
    if (list)
        u = list->first();
    return u;
}

TDBUser TDBVeskoUsersAndGroups::p_GetUserByLogin(db::Database *pDB, const QString &pLogin)
{
    // An exact match first; the others differ only in case.
    return lookup(pDB,
                  kUserColumns + QStringLiteral(" where ") + kLoginEquals +
                      QStringLiteral(" order by case when LOGIN = cast(:EXACT as varchar(2000) character set WIN1250) then 0 else 1 end, ID"),
                  {{QStringLiteral("LOGIN"), pLogin}, {QStringLiteral("EXACT"), pLogin}}, readUser);
}

TDBUser TDBVeskoUsersAndGroups::p_GetUserBySID(db::Database *pDB, const QString &pSID)
{
    return lookup(pDB, kUserColumns + QStringLiteral(" where SIDUSER = :SID"), {{QStringLiteral("SID"), pSID}}, readUser);
}

TDBGroup TDBVeskoUsersAndGroups::p_GetGroupByID(db::Database *pDB, qint64 pID)
{
    return lookup(pDB, kGroupColumns + QStringLiteral(" where ID = :ID"), {{QStringLiteral("ID"), pID}}, readGroup);
}

TDBGroup TDBVeskoUsersAndGroups::p_GetGroupBySID(db::Database *pDB, const QString &pSID)
{
    return lookup(pDB, kGroupColumns + QStringLiteral(" where SIDGROUP = :SID"), {{QStringLiteral("SID"), pSID}}, readGroup);
}

std::optional<TDBUserList> TDBVeskoUsersAndGroups::p_UsersInDB(db::Database *pDB, bool pOnlyADUsers)
{
    if (!pDB)
        return std::nullopt;
    return readList(pDB, kUserColumns + (pOnlyADUsers ? QStringLiteral(" where SIDUSER is not null") : QString()), {},
                    readUser);
}

std::optional<TDBGroupList> TDBVeskoUsersAndGroups::p_GroupsInDB(db::Database *pDB, bool pOnlyADGroups)
{
    if (!pDB)
        return std::nullopt;
    return listOrNone(pDB, kGroupColumns + (pOnlyADGroups ? QStringLiteral(" where SIDGROUP is not null") : QString()),
                      {}, readGroup);
}

std::optional<TDBGroupList> TDBVeskoUsersAndGroups::p_GetUserGroups(db::Database *pDB, qint64 pUserID)
{
    if (!pDB)
        return std::nullopt;
    return listOrNone(pDB,
                      QStringLiteral("select DB$ROLE.*                                     \r\n"
                                     "from DB$UZIROLE                                      \r\n"
                                     "left join DB$ROLE on DB$ROLE.ID = DB$UZIROLE.ROLEID  \r\n"
                                     "where UZIID = :UZIID"),
                      {{QStringLiteral("UZIID"), pUserID}}, readGroup);
}

std::optional<TDBGroupList> TDBVeskoUsersAndGroups::p_GetUserGroups(db::Database *pDB, const QString &pUserName)
{
    const QString login = pUserName.trimmed();
    if (!pDB || login.isEmpty())
        return std::nullopt;
    const TDBUser user = p_GetUserByLogin(pDB, login);
    if (user.p_IsEmpty())
        return std::nullopt;
    return p_GetUserGroups(pDB, user.ID);
}

QString TDBVeskoUsersAndGroups::p_GroupsSeparatedString(const std::optional<TDBGroupList> &pGroups,
                                                        const QString &pSeparator)
{
    QStringList names;
    if (pGroups)
        for (const TDBGroup &g : *pGroups)
            names.append(g.NAZEV);
    return names.join(pSeparator);
}

std::optional<TDBRightList> TDBVeskoUsersAndGroups::p_RightsOfGroup(db::Database *pDB, const TDBGroup &pGroup)
{
    if (!pDB || pGroup.p_IsEmpty())
        return std::nullopt;
    return listOrNone(pDB,
                      QStringLiteral("select P.*                                       \r\n"
                                     "from DB$PRAVO P                                  \r\n"
                                     "left join DB$ROLEPRAVO RP on RP.PRAVOID = P.ID   \r\n"
                                     "where RP.ROLEID = :ROLEID                        "),
                      {{QStringLiteral("ROLEID"), pGroup.ID}}, readRight);
}

QString TDBVeskoUsersAndGroups::p_RightTypeToString(TRightType pTyp)
{
    return pTyp == rtAllow ? QStringLiteral("Povolení") : QStringLiteral("Zákaz");
}

TRightType TDBVeskoUsersAndGroups::p_RightTypeFromString(const QString &pStr)
{
    return sameText(pStr.trimmed(), QStringLiteral("povol")) ? rtAllow : rtDeny;
}

bool TDBVeskoUsersAndGroups::p_UserIsADUser(db::Database *pDB, qint64 pId)
{
    const TDBUser u = p_GetUserByID(pDB, pId);
    return !u.p_IsEmpty() && !u.p_EmptySID();
}

qint64 TDBVeskoUsersAndGroups::p_GetDBIdOfADUser(db::Database *pDB, const QString &pSID)
{
    if (!pDB || pSID.trimmed().isEmpty())
        return -1;
    return SqlScalarAsInt64(QStringLiteral("select ID from DB$UZI where SIDUSER = :SID"), pDB, nullptr, -1,
                            {{QStringLiteral("SID"), pSID}});
}

qint64 TDBVeskoUsersAndGroups::p_GetDBIdOfADGroup(db::Database *pDB, const QString &pSID)
{
    if (!pDB || pSID.trimmed().isEmpty())
        return -1;
    return SqlScalarAsInt64(QStringLiteral("select ID from DB$ROLE where SIDGROUP = :SID"), pDB, nullptr, -1,
                            {{QStringLiteral("SID"), pSID}});
}

qint64 TDBVeskoUsersAndGroups::p_UsrNewID(db::Database *pDB)
{
    if (!pDB)
        return -1;
    return SqlScalarAsInt64(QStringLiteral("select gen_id(SEQ_DBUZI, 1) from rdb$database;"), pDB, nullptr, -1);
}

qint64 TDBVeskoUsersAndGroups::p_GrpNewID(db::Database *pDB)
{
    if (!pDB)
        return -1;
    return SqlScalarAsInt64(QStringLiteral("select gen_id(SEQ_DBROLE, 1) from rdb$database;"), pDB, nullptr, -1);
}

bool TDBVeskoUsersAndGroups::p_UserExistsInDb(db::Database *pDB, const TADUser *pUser, qint64 &pId)
{
    pId = -1;
    if (!pDB || !pUser)
        return false;
    pId = SqlScalarAsInt64(QStringLiteral("select first 1 ID from DB$UZI where SIDUSER = :SID and ") + kLoginEquals,
                           pDB, nullptr, -1, {{QStringLiteral("SID"), pUser->SID}, {QStringLiteral("LOGIN"), pUser->UserName}});
    return pId > 0;
}

bool TDBVeskoUsersAndGroups::p_GroupExistsInDb(db::Database *pDB, const TADGroup *pGroup, qint64 &pId)
{
    pId = -1;
    if (!pDB || !pGroup)
        return false;
    pId = SqlScalarAsInt64(QStringLiteral("select ID from DB$ROLE where SIDGROUP = :SID"), pDB, nullptr, -1,
                           {{QStringLiteral("SID"), pGroup->SID}});
    return pId > 0;
}

bool TDBVeskoUsersAndGroups::p_RelationExists(db::Database *pDB, qint64 pUserId, qint64 pGrpId)
{
    if (!pDB)
        return false;
    return SqlScalarAsInt64(QStringLiteral("select count(*) from DB$UZIROLE where UZIID = :UZIID and ROLEID = :ROLEID"), pDB,
                            nullptr, -1, {{QStringLiteral("UZIID"), pUserId}, {QStringLiteral("ROLEID"), pGrpId}}) > 0;
}

bool TDBVeskoUsersAndGroups::p_RelationExists(db::Database *pDB, const TADUser *pUser, const TADGroup *pGroup)
{
    if (!pDB || !pUser || !pGroup)
        return false;
    return SqlScalarAsInt64(QStringLiteral("select count(*)\r\n"
                                           "from DB$UZIROLE UR\r\n"
                                           "join DB$UZI U on U.ID = UR.UZIID\r\n"
                                           "join DB$ROLE R on R.ID = UR.ROLEID\r\n"
                                           "where U.SIDUSER = :SIDUSER and R.SIDGROUP = :SIDGROUP"),
                            pDB, nullptr, -1, {{QStringLiteral("SIDUSER"), pUser->SID}, {QStringLiteral("SIDGROUP"), pGroup->SID}}) > 0;
}

std::optional<TADUserList> TDBVeskoUsersAndGroups::p_DBUsersToADUsers(const std::optional<TDBUserList> &pDBUsers)
{
    std::optional<TADUserList> result;
    if (pDBUsers)
        for (const TDBUser &u : *pDBUsers)
            if (auto ad = u.p_ToADUser()) {
                if (!result)
                    result.emplace();
                result->push_back(std::move(ad));
            }
    return result;
}

std::optional<TADGroupList> TDBVeskoUsersAndGroups::p_DBGroupsToADGroups(const std::optional<TDBGroupList> &pDBGroups)
{
    std::optional<TADGroupList> result;
    if (pDBGroups)
        for (const TDBGroup &g : *pDBGroups)
            if (auto ad = g.p_ToADGroup()) {
                if (!result)
                    result.emplace();
                result->push_back(std::move(ad));
            }
    return result;
}

QString TDBVeskoUsersAndGroups::UsersDbName(const QString &pDataDbName, bool &pSame)
{
    pSame = false;
    // "ALL" as a whole folder name before dbvesko.idb or dbvesko<year>.idb: the users database
    // lies one level up.
    static const QRegularExpression inAll(QStringLiteral("(?:^|[\\\\/:])(ALL[\\\\/]dbvesko(\\d{4})?\\.idb)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = inAll.match(pDataDbName);
    if (m.hasMatch()) {
        const int year = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        if (year == 0 || (year >= 1990 && year <= 2030))
            return pDataDbName.left(m.capturedStart(1)) + kUsersDbFile;
    }
    // The file name begins after the last folder separator, or after the server part.
    qsizetype cut = std::max(pDataDbName.lastIndexOf(QLatin1Char('\\')), pDataDbName.lastIndexOf(QLatin1Char('/')));
    if (cut < 0 && hasServerPart(pDataDbName))
        cut = pDataDbName.indexOf(QLatin1Char(':'));
    const QString fileName = pDataDbName.mid(cut + 1);
    if (sameText(fileName, kUsersDbFile)) {
        pSame = true;
        return pDataDbName;
    }
    return pDataDbName.left(cut + 1) + kUsersDbFile;
}

quint16 TDBVeskoUsersAndGroups::UserPasswordKey()
{
    if (passwordKeySetting())
        return *passwordKeySetting();
    bool ok = false;
    const quint16 fromEnv = qEnvironmentVariable("KVOR_USER_PASSWORD_KEY").trimmed().toUShort(&ok);
    return ok ? fromEnv : kShippedUserPasswordKey;
}

void TDBVeskoUsersAndGroups::SetUserPasswordKey(std::optional<quint16> pKey)
{
    passwordKeySetting() = pKey;
}

void TDBVeskoUsersAndGroups::ReleaseRightsConnections()
{
    KeptConnections &kept = keptConnections();
    QMutexLocker lock(&kept.mutex);
    kept.byKey.clear();
}
