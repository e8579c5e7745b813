#pragma once

// A users database for tests: a new database file (embedded path or server name) with the tables
// of UsersDb.sql, and small writers of its rows.

#include "platform/data/Query.h"
#include "platform/data/Script.h"
#include "runtime/database/KXdata.h"
#include "tests/platform/data/FbFixture.h"

#include <QDir>

namespace userstest {

inline QString ddlPath()
{
    return QDir(testsupport::dataDir()).filePath(QStringLiteral("runtime/users/UsersDb.sql"));
}

class UsersDb {
public:
    // A database at `name` made with the users tables; connected with a started default transaction.
    explicit UsersDb(const QString &name, const QString &user = QStringLiteral("SYSDBA"),
                     const QString &password = QStringLiteral("masterkey"))
    {
        database.setDatabaseName(name);
        database.setParams({QStringLiteral("user_name=") + user, QStringLiteral("password=") + password,
                            QStringLiteral("lc_ctype=Win1250")});
        db::Database::CreateOptions options;
        options.user = user;
        options.password = password;
        database.createDatabase(options);
        database.setDefaultTransaction(&transaction);
        transaction.startTransaction();
        db::Script script(&database, &transaction);
        script.executeFile(ddlPath());
        transaction.commitRetaining();
    }

    // Runs a statement with its parameters and commits.
    void exec(const QString &sql, const QVariantMap &params = {})
    {
        ExecSqlRowsAffected(sql, &database, params);
        transaction.commitRetaining();
    }
    // The first column of the first row as the server turns it into text.
    QString scalarText(const QString &sql, const QVariantMap &params = {})
    {
        return SqlScalarAsString(sql, &database, QStringLiteral("<no row>"), nullptr, params);
    }

    void addUser(qint64 id, const QString &login, const QString &sid = QString(), const QString &jmeno = QString(),
                 const QString &prijmeni = QString())
    {
        exec(QStringLiteral("insert into DB$UZI (ID, LOGIN, SIDUSER, JMENO, PRIJMENI) values (:ID, :LOGIN, :SID, :JMENO, :PRIJMENI)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("LOGIN"), login}, {QStringLiteral("SID"), nullIfEmpty(sid)},
              {QStringLiteral("JMENO"), nullIfEmpty(jmeno)}, {QStringLiteral("PRIJMENI"), nullIfEmpty(prijmeni)}});
    }
    void addGroup(qint64 id, const QString &nazev, const QString &sid = QString())
    {
        exec(QStringLiteral("insert into DB$ROLE (ID, NAZEV, SIDGROUP, POPIS) values (:ID, :NAZEV, :SID, :POPIS)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("NAZEV"), nazev}, {QStringLiteral("SID"), nullIfEmpty(sid)},
              {QStringLiteral("POPIS"), QStringLiteral("Skupina ") + nazev}});
    }
    void addMember(qint64 userId, qint64 groupId)
    {
        exec(QStringLiteral("insert into DB$UZIROLE (UZIID, ROLEID) values (:U, :G)"),
             {{QStringLiteral("U"), userId}, {QStringLiteral("G"), groupId}});
    }
    // A right given to a group; typ as stored ("zakaz", "povol" or anything else).
    void addRight(qint64 id, const QString &kod, const QVariant &typ, qint64 groupId)
    {
        exec(QStringLiteral("insert into DB$PRAVO (ID, KOD, NAZEV, MODUL, TYP) values (:ID, :KOD, :NAZEV, 'TEST', :TYP)"),
             {{QStringLiteral("ID"), id}, {QStringLiteral("KOD"), kod}, {QStringLiteral("NAZEV"), QStringLiteral("Právo ") + kod},
              {QStringLiteral("TYP"), typ}});
        exec(QStringLiteral("insert into DB$ROLEPRAVO (ROLEID, PRAVOID) values (:G, :P)"),
             {{QStringLiteral("G"), groupId}, {QStringLiteral("P"), id}});
    }

    static QVariant nullIfEmpty(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

    db::Database database;
    db::Transaction transaction;
};

// A users database in its own temp folder (embedded engine).
class LocalUsersDb {
public:
    testsupport::TempFolder folder;
    UsersDb db{folder.file(QStringLiteral("dbvesko.idb"))};
};

} // namespace userstest
