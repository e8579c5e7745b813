#pragma once

// Module KXdata: the common ground of the library's Firebird code. Connection conventions,
// a run-on-create statement object, small statement routines, table test, throw-away
// connection test, starting the local Firebird service, the Czech explanation of a failed
// connection and creating a database from a script. Every routine that takes statement text
// also takes its parameter values; values never enter the text.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>

class QObject;
class QLineEdit;

namespace db {
class Database;
class Query;
class Transaction;
} // namespace db

// The administrator's and the maker's own accounts.
inline const QString kSysdbaUser = QStringLiteral("SYSDBA");
inline const QString kKorvelUser = QStringLiteral("KORVEL");

// The connection parameter list of the conventions: user, password, a role only when given,
// the character set WIN1250 last.
QStringList DbConnectionParams(const QString &user, const QString &password, const QString &role = QString());
// Applies the conventions to a database object: name, parameter list, dialect 3, no login prompt.
void ApplyDbConnection(db::Database *pDb, const QString &databaseName, const QString &user, const QString &password,
                       const QString &role = QString());

// The library's DDL of KVOR$PARAMS and DB$PARAM (a resource path usable with QFile).
QString KvorParamsScriptPath();

// Runs one statement when created, releases it when destroyed.
class TKXSqlQry {
public:
    // pDbObject: a database, query or data set. Raises Exception "Neočekávaný databázový objekt"
    // for anything else when no transaction is given.
    TKXSqlQry(QObject *pDbObject, const QString &pSql, db::Transaction *pTransaction = nullptr,
              const QVariantMap &pParams = {});
    ~TKXSqlQry();
    TKXSqlQry(const TKXSqlQry &) = delete;
    TKXSqlQry &operator=(const TKXSqlQry &) = delete;

    // The steps of the destructor, with their failures (a failed commit) reaching the caller.
    void Close();

    db::Query *fvQry = nullptr;
    bool fvObjectIsQuery = false;
    bool fvActiveTransaction = false;

private:
    bool fClosed = false;
};

// Services: a Windows service name maps to the system's unit ("FirebirdGuardianDefaultInstance"
// and "FirebirdServerDefaultInstance" to "firebird3.0" unless changed). Names not in the map are
// used as unit names.
QHash<QString, QString> &ServiceUnitMap();
// Longest wait for a service to report running, in milliseconds (30 s).
int &ServiceStartTimeoutMs();

bool StartServiceAndWait(const QString &pMachineName, const QString &pServiceName);
bool EnsureFirebirdConnected(db::Database *pDb);
bool ReportFirebirdConnectError(const std::exception &pE, db::Database *pDb, QLineEdit *pServerEdit, bool &pRestarted,
                                QLineEdit *pDbPathEdit);
// The server-connection dialog (fIBServer.h) over the database's settings, in its advanced mode when
// asked. On OK the settings are written back and, with pReconnect, the database is opened and its
// default transaction started; a failure is explained by ReportFirebirdConnectError. True after OK
// (and a successful reconnection when asked).
bool ShowDbConnectionDialog(db::Database *pDb, bool pReconnect, bool pAdvanced);
QString GetLocalComputerName();
QString GetLoggedUserName();

// Rows changed by the statement; -1 when the server cannot tell.
qint64 ExecSqlRowsAffected(const QString &pSql, QObject *pDbObject, const QVariantMap &pParams = {});
QString SqlScalarAsString(const QString &pSql, QObject *pDbObject, const QString &pDefault,
                          db::Transaction *pTransaction = nullptr, const QVariantMap &pParams = {});
qint64 SqlScalarAsInt64(const QString &pSql, QObject *pDbObject, db::Transaction *pTransaction = nullptr,
                        qint64 pDefault = 0, const QVariantMap &pParams = {});
bool SqlColumnToList(const QString &pSql, QObject *pDbObject, QStringList *pList, bool pAppend,
                     const QVariantMap &pParams = {});
bool TableExists(db::Database *pDb, const QString &pTableName);
bool TryConnectDatabase(const QString &pDatabaseName, const QString &pUserName, const QString &pPassword);
// Copies the resource ":/<type>/<name>" into the temporary folder under the file name.
QString ExtractResourceToTempFile(const QString &pFileName, const QString &pResourceName, const QString &pResourceType);
bool CreateDatabaseFromScript(const QString &pNewDbName, db::Database *pTemplateDb, const QString &pScriptFile,
                              int pPageSize, bool pRaiseOnError);
