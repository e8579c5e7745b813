/*
 * Runs SQL, opens and creates Firebird databases, and starts the server's service when a
 * connection fails. TKXSqlQry carries the SQL helpers: its constructor picks a query and
 * transaction and executes, the helper reads the result, and Close commits a transaction the
 * object started itself. Results must be read before Close, which frees a query made here. On the
 * connection side, the dialog applies its settings and reopens; a failure goes to
 * ReportFirebirdConnectError, which for a local server tries EnsureFirebirdConnected, and that
 * asks systemd through StartServiceAndWait before opening the database.
 */
#include "runtime/database/KXdata.h"

#include "platform/core/Exception.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Script.h"
#include "platform/data/SqlText.h"
#include "platform/system/AtomicFile.h"
#include "runtime/database/KXdbmsg.h"
#include "runtime/database/fIBServer.h"
#include "runtime/utilities/KXfunc.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

// Binds values by parameter name, so the constructor calls it after setSQL has given the query the
// statement those names come from. An empty map binds nothing.
void setParams(db::Query &q, const QVariantMap &params)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        q.paramByName(it.key()).setValue(it.value());
}

} // namespace

// Builds "key=value" entries. A role of blanks alone counts as none and adds no entry.
QStringList DbConnectionParams(const QString &user, const QString &password, const QString &role)
{
    QStringList params{QStringLiteral("user_name=") + user, QStringLiteral("password=") + password};
    if (!role.trimmed().isEmpty())
        params.append(QStringLiteral("sql_role_name=") + role);
    // The connection character set matches the WIN1250 default that CreateDatabaseFromScript gives
    // new databases.
    params.append(QStringLiteral("lc_ctype=Win1250"));
    return params;
}

void ApplyDbConnection(db::Database *pDb, const QString &databaseName, const QString &user, const QString &password,
                       const QString &role)
{
    pDb->setDatabaseName(databaseName);
    pDb->setLoginPrompt(false);
    pDb->setParams(DbConnectionParams(user, password, role));
    // In dialect 3 double quotes enclose identifiers, not strings, and DATE holds no time of day,
    // so SQL run here must be written for it.
    pDb->setSqlDialect(3);
}

// The ":/" prefix makes this a Qt resource path, not a file on disk.
QString KvorParamsScriptPath()
{
    return QStringLiteral(":/runtime/database/KvorParams.sql");
}

// ---------------------------------------------------------------------------------------------

TKXSqlQry::TKXSqlQry(QObject *pDbObject, const QString &pSql, db::Transaction *pTransaction, const QVariantMap &pParams)
{
    fvQry = nullptr;
    fvObjectIsQuery = false;
    fvActiveTransaction = true; // nothing started yet, so nothing to commit on a failure below
    auto *database = qobject_cast<db::Database *>(pDbObject);
    auto *query = qobject_cast<db::Query *>(pDbObject);
    auto *dataSet = qobject_cast<db::SqlDataSet *>(pDbObject);
    // A given transaction wins over what the object would supply: a separate query is made even
    // when pDbObject is itself a query, and the object then only tells which database to use.
    if (pTransaction) {
        fvQry = new db::Query;
        db::Database *target = database ? database
                                        : query   ? query->database()
                                        : dataSet ? dataSet->database()
                                                  : pTransaction->defaultDatabase();
        fvQry->setDatabase(target);
        fvQry->setTransaction(pTransaction);
    } else if (database) {
        fvQry = new db::Query;
        fvQry->setDatabase(database);
        fvQry->setTransaction(database->defaultTransaction());
    } else if (query) {
        // The caller's own query is used, so its earlier SQL and result are replaced. The flag
        // keeps Close from deleting it.
        fvQry = query;
        fvObjectIsQuery = true;
    } else if (dataSet) {
        fvQry = new db::Query;
        fvQry->setDatabase(dataSet->database());
        fvQry->setTransaction(dataSet->transaction());
    } else {
        // A null object without a transaction ends here too, as the casts of null give null. fvQry
        // is still null, so there is nothing to release.
        throw Exception(QStringLiteral("Neočekávaný databázový objekt"));
    }
    try {
        db::Transaction *tr = fvQry->transaction();
        if (!tr)
            throw db::DatabaseError(QStringLiteral("Dotaz nemá přiřazenu transakci."));
        // Records whether the transaction was running before this object came. If it was, its
        // commit stays the caller's business; if not, it is started here and Close commits it.
        fvActiveTransaction = tr->active();
        if (!fvActiveTransaction)
            tr->startTransaction();
        // A borrowed query may still be open from earlier use.
        fvQry->close();
        fvQry->setSQL(pSql);
        setParams(*fvQry, pParams);
        fvQry->execQuery();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the query and transaction are
        // dealt with here. The inner catch keeps a second failure in Close from replacing the
        // first, which is then thrown on.
        try {
            Close();
        } catch (...) {
        }
        throw;
    }
}

// Ends the object's work and lets a failed commit reach the caller, which the destructor cannot
// do. Helpers therefore call it themselves once they have copied their results.
void TKXSqlQry::Close()
{
    if (fClosed || !fvQry)
        return;
    // Set before the work, so that a later call, the destructor's included, does nothing even when
    // the close or commit below throws.
    fClosed = true;
    // Deletes a query made by the constructor on leaving, also when the commit throws; for a
    // borrowed query it holds null. After this an fvQry made here points to a deleted object.
    std::unique_ptr<db::Query> owned(fvObjectIsQuery ? nullptr : fvQry);
    fvQry->close();
    db::Transaction *tr = fvQry->transaction();
    if (!fvActiveTransaction && tr && tr->active())
        tr->commit();
}

// Does work only when Close was not called, for instance when reading a result threw. Nothing may
// escape, as an exception leaving a destructor ends the program.
TKXSqlQry::~TKXSqlQry()
{
    if (fClosed || !fvQry)
        return;
    // Fetched before Close, which may delete the query it is read from; the rollback below still
    // needs it.
    db::Transaction *tr = fvQry->transaction();
    try {
        Close();
    } catch (...) {
        // A commit that fails here cannot be reported; the work it would have kept is rolled back.
        try {
            if (!fvActiveTransaction && tr && tr->active())
                tr->rollback();
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------------------------

QHash<QString, QString> &ServiceUnitMap()
{
    // One map for the whole process, handed out by reference so that callers can change it. With
    // these entries both service names lead to the same unit; a name that is not in the map is
    // taken as the unit name itself.
    static QHash<QString, QString> map = {
        {QStringLiteral("FirebirdGuardianDefaultInstance"), QStringLiteral("firebird3.0")},
        {QStringLiteral("FirebirdServerDefaultInstance"), QStringLiteral("firebird3.0")},
    };
    return map;
}

// Returned by reference: a value written through it applies to the waits that start afterwards.
int &ServiceStartTimeoutMs()
{
    static int timeout = 30000;
    return timeout;
}

namespace {

// Runs systemctl with the arguments; its trimmed standard output, or an empty text when it
// could not run or did not finish.
QString systemctl(const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    // Error output stays out of the returned text, which callers compare with exact words such as
    // "active".
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral("systemctl"), args);
    if (!p.waitForStarted(5000))
        return {};
    // On this path and the one above exitCode is left untouched, so a caller must give it a
    // starting value.
    if (!p.waitForFinished(15000)) {
        p.kill();
        // Gives the killed process time to end before its QProcess is destroyed.
        p.waitForFinished(1000);
        return {};
    }
    // A process that crashed has no meaningful exit code and is reported as -1.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace

// True only once systemd reports the unit active. An empty machine name means this computer;
// another computer's name gives false before systemctl is run.
bool StartServiceAndWait(const QString &pMachineName, const QString &pServiceName)
{
    // Only this computer's services can be started.
    const QString machine = pMachineName.trimmed();
    if (!machine.isEmpty() && machine.compare(GetLocalComputerName(), Qt::CaseInsensitive) != 0 &&
        machine.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 && machine != QLatin1String("127.0.0.1"))
        return false;
    const QString unit = ServiceUnitMap().value(pServiceName, pServiceName);
    // The first character must be a letter or digit, so a name such as "--all" is refused and
    // cannot be read as an option.
    static const QRegularExpression unitName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9@._:-]*$"));
    if (!unitName.match(unit).hasMatch())
        return false;
    // A unit that systemd does not know is a service that does not exist.
    const QString load = systemctl({QStringLiteral("show"), QStringLiteral("--property=LoadState"), QStringLiteral("--value"),
                                    QStringLiteral("--"), unit});
    // An empty text means systemctl itself could not run or did not finish in time.
    if (load.isEmpty() || load == QLatin1String("not-found"))
        return false;
    // Starting a running service does nothing; a failed start shows in the state below.
    systemctl({QStringLiteral("start"), QStringLiteral("--no-block"), QStringLiteral("--"), unit});
    // The time runs from after the start request. The state is looked at before the deadline is
    // checked, so even a timeout of 0 gets one look.
    const QDeadlineTimer deadline(ServiceStartTimeoutMs());
    for (;;) {
        const QString state = systemctl({QStringLiteral("is-active"), QStringLiteral("--"), unit});
        if (state == QLatin1String("active"))
            return true;
        // "inactive" is still waited on, because --no-block returns before the start job has run.
        // Any other state, such as "failed", or an empty text from systemctl ends the wait at
        // once.
        if (state != QLatin1String("activating") && state != QLatin1String("reloading") &&
            state != QLatin1String("inactive"))
            return false;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
}

// Starts the service if it can, then opens the database and its default transaction. Exceptions
// become false, so callers need no handler of their own.
bool EnsureFirebirdConnected(db::Database *pDb)
{
    try {
        // The outcome of the start is not passed on: whether the database opens below decides,
        // since a server may run without being one of these units.
        if (!StartServiceAndWait(QString(), QStringLiteral("FirebirdGuardianDefaultInstance")))
            StartServiceAndWait(QString(), QStringLiteral("FirebirdServerDefaultInstance"));
    } catch (...) {
    }
    try {
        if (!pDb)
            return false;
        if (!pDb->connected())
            pDb->open();
        if (pDb->defaultTransaction() && !pDb->defaultTransaction()->active())
            pDb->defaultTransaction()->startTransaction();
        return pDb->connected();
    } catch (...) {
        return false;
    }
}

// Chooses a message by searching the error text. The return value is true only when the local
// server was tried again and the database is now open; pRestarted tells that such a try was made.
bool ReportFirebirdConnectError(const std::exception &pE, db::Database *pDb, QLineEdit *pServerEdit, bool &pRestarted,
                                QLineEdit *pDbPathEdit)
{
    pRestarted = false;
    const QString server = pServerEdit ? pServerEdit->text() : QString();
    const auto *ex = dynamic_cast<const Exception *>(&pE);
    const QString msg = ex ? ex->message() : QString::fromUtf8(pE.what());
    auto has = [&](const char *text) { return msg.contains(QLatin1String(text), Qt::CaseInsensitive); };
    const QString notInstalled = QStringLiteral(
        "Připojení k databázi se nepodařilo.\r\nNa počítači, na kterém je umístěna databáze, pravděpodobně není nainstalován "
        "FireBird server.");
    const QString notRunning = QStringLiteral(
        "Připojení k databázi se nepodařilo.\r\nNa počítači, na kterém je umístěna databáze, pravděpodobně není spuštěn "
        "FireBird server.");
    // The first match wins, so the order matters: the broad "not found" comes near the end, after
    // the more specific texts.
    if (has("Error while trying to open file")) {
        MsgWarning(QStringLiteral("Připojení k databázi se nepodařilo.\r\nZadaná cesta k databázi není platná.\r\nNázev serveru: "
                                  "%1\r\nCesta k databázi: %2")
                       .arg(server.isEmpty() ? QStringLiteral("localhost") : server,
                            pDbPathEdit ? pDbPathEdit->text() : QString()));
    } else if (has("Unsuccessful execution caused by an unavailable resource") ||
               // How a Firebird 3 client reports a server that does not answer.
               has("Failed to establish a connection")) {
        // A named server is not started from here, so the user is only told. An empty name means
        // the local one, where a start and a new connection are tried and a message appears only
        // if they fail.
        if (!server.isEmpty()) {
            MsgWarning(notRunning);
        } else {
            const bool ok = EnsureFirebirdConnected(pDb);
            pRestarted = true;
            if (!ok)
                MsgWarning(notRunning);
            return ok;
        }
    } else if (has("user name and password are not defined")) {
        MsgWarning(QStringLiteral("Přihlašovací jméno nebo heslo nejsou správné."));
    } else if (has("load library") || (has("Code") && has("126"))) {
        MsgWarning(notInstalled);
    } else if (has("is not a valid database")) {
        MsgWarning(QStringLiteral("Připojení k databázi se nepodařilo.\r\nZvolený soubor není platný databázový soubor pro FireBird "
                                  "server!"));
    } else if (has("Unsupported on-disk structure")) {
        MsgWarning(QStringLiteral("Připojení k databázi se nepodařilo.\r\n\r\n") +
                   QStringLiteral("Databáze %1 byla vytvořena nebo reindexována s novější verzí FireBird.\r\nPřeinstalujte server "
                                  "FireBird.")
                       .arg(pDb ? pDb->databaseName() : QString()));
    } else if (has("operation aborted")) {
        MsgWarning(QStringLiteral(
            "Snažíte se připojit k databázi, která je umístěna na jiném počítači (není lokální). Pro správné fungování zvolte "
            "ve Firebird server nastavení připojení ke Vzdálenému počítači se správnou cestou k databázi. V případě problému "
            "kontaktujte svého správce sítě."));
    } else if (has("not found")) {
        MsgWarning(notInstalled);
    } else {
        // The translated text is searched here, not the original message: one that says the record
        // is locked is replaced by a message about the login.
        const QString text = TranslateDbException(pE);
        if (text.contains(QStringLiteral("Věta je uzamčena")))
            MsgError(QStringLiteral(
                "Přihlašovací jméno a heslo nejsou definovány v seznamu uživatelů. Kontaktujte správce databáze!"));
        else
            MsgError(text);
    }
    return false;
}

// True means the settings were applied; the database is open as well only if pReconnect asked for
// it or the error handling reconnected.
bool ShowDbConnectionDialog(db::Database *pDb, bool pReconnect, bool pAdvanced)
{
    if (!pDb)
        return false;
    TfrmIBServer form;
    form.p_FixFormSetting(pDb);
    if (pAdvanced)
        form.SwitchToAdvancedMode();
    if (form.edtUserName->isEnabled())
        TfrmIBServer::SetEditColor(form.edtUserName, TfrmIBServer::WindowColor());
    // Cancelling returns before the connection is closed, so the current one goes on.
    if (form.showModal() != forms::mrOk)
        return false;
    try {
        // The old connection is closed before the new settings are put into the same object.
        pDb->close();
        form.p_FixDatabaseSetting(pDb);
        if (pReconnect) {
            if (!pDb->connected())
                pDb->open();
            if (pDb->defaultTransaction() && !pDb->defaultTransaction()->active())
                pDb->defaultTransaction()->startTransaction();
        }
        return true;
    } catch (const std::exception &e) {
        bool restarted = false;
        const bool reconnected = ReportFirebirdConnectError(e, pDb, form.edtServer, restarted, form.edtDatabase);
        // After an error only a retry that opened the database counts as success. It uses the
        // settings already applied above.
        return restarted && reconnected;
    }
}

QString GetLocalComputerName()
{
    return GetComputerNameUpper();
}

QString GetLoggedUserName()
{
    QString name;
    // The effective user counts, not the one who logged in. getpwuid gives null for an id without
    // an account entry, and its result lies in storage that later calls overwrite, so the name is
    // copied at once.
    if (const passwd *pw = getpwuid(geteuid()))
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name.left(256);
}

// ---------------------------------------------------------------------------------------------

qint64 ExecSqlRowsAffected(const QString &pSql, QObject *pDbObject, const QVariantMap &pParams)
{
    TKXSqlQry q(pDbObject, pSql, nullptr, pParams);
    qint64 rows = -1;
    try {
        // Read before Close, which deletes a query made for this call. A count that cannot be had
        // becomes -1, while an error in the statement itself has already left through the
        // constructor.
        rows = q.fvQry->rowsAffected();
    } catch (const Exception &) {
        rows = -1;
    }
    // Called explicitly so that a failing commit is reported; left to the destructor it would be
    // swallowed.
    q.Close();
    return rows;
}

QString SqlScalarAsString(const QString &pSql, QObject *pDbObject, const QString &pDefault, db::Transaction *pTransaction,
                          const QVariantMap &pParams)
{
    TKXSqlQry q(pDbObject, pSql, pTransaction, pParams);
    // The default stays for a statement without result columns and for a null value; an empty
    // string that is not null is returned as it is.
    QString result = pDefault;
    if (q.fvQry->fieldCount() > 0 && !q.fvQry->field(0)->isNull())
        result = q.fvQry->field(0)->asString();
    q.Close();
    return result;
}

qint64 SqlScalarAsInt64(const QString &pSql, QObject *pDbObject, db::Transaction *pTransaction, qint64 pDefault,
                        const QVariantMap &pParams)
{
    TKXSqlQry q(pDbObject, pSql, pTransaction, pParams);
    // Both the text and the scaled value are copied out before Close makes the query unusable.
    const QString text = q.fvQry->fieldCount() > 0 ? q.fvQry->field(0)->asString() : QString();
    Decimal scaled;
    const bool isScaled = q.fvQry->fieldCount() > 0 && Decimal::fromVariant(q.fvQry->field(0)->value(), scaled);
    q.Close();
    // Only a wholly empty text gives the default. A text of blanks passes this test, is trimmed to
    // nothing below, fails to convert and throws.
    if (text.isEmpty())
        return pDefault;
    bool ok = false;
    qint64 n = 0;
    // A scaled number counts when it is whole ("42,00" is 42); a fraction is never cut off.
    if (isScaled)
        ok = scaled.toWholeInt64(n);
    else
        n = text.trimmed().toLongLong(&ok);
    // Thrown after Close, so a transaction started for this query has been committed by then.
    // "42abc", for example, ends here.
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return n;
}

bool SqlColumnToList(const QString &pSql, QObject *pDbObject, QStringList *pList, bool pAppend, const QVariantMap &pParams)
{
    if (!pList)
        return false;
    TKXSqlQry q(pDbObject, pSql, nullptr, pParams);
    // Cleared only after the statement has run, so a failing one leaves the caller's list as it
    // was.
    if (!pAppend)
        pList->clear();
    bool added = false;
    while (!q.fvQry->eof() && q.fvQry->fieldCount() > 0) {
        // Trimming removes the blanks that pad CHAR columns to their full length.
        pList->append(q.fvQry->field(0)->asString().trimmed());
        added = true;
        q.fvQry->next();
    }
    q.Close();
    // Tells whether this call added a row, not whether the list holds something: with pAppend a
    // filled list can still come with false.
    return added;
}

// Needs a connected database with a running default transaction. It starts none itself; it warns
// and returns false, so false does not always mean that the table is missing.
bool TableExists(db::Database *pDb, const QString &pTableName)
{
    if (!pDb || !pDb->connected()) {
        MsgWarning(QStringLiteral("Není připojena databáze! Nelze zjistit zda existuje tabulka '%1'.").arg(pTableName));
        return false;
    }
    db::Transaction *tr = pDb->defaultTransaction();
    if (!tr) {
        MsgWarning(QStringLiteral("Není nastavena transakce! Nelze zjistit zda existuje tabulka '%1'.").arg(pTableName));
        return false;
    }
    if (!tr->active()) {
        MsgWarning(QStringLiteral("Není spuštěna transakce! Nelze zjistit zda existuje tabulka '%1'.").arg(pTableName));
        return false;
    }
    db::Query q;
    q.setDatabase(pDb);
    q.setTransaction(tr);
    // Both sides are upper-cased, so "Clients" finds CLIENTS. RDB$RELATIONS lists views as well,
    // so a view's name also gives true.
    q.setSQL(QStringLiteral("select count(*) from RDB$RELATIONS where upper(RDB$RELATION_NAME) = upper(:NAME)"));
    q.paramByName(QStringLiteral("NAME")).setValue(pTableName);
    q.execQuery();
    const bool exists = !q.eof() && q.field(0)->asInt64() > 0;
    q.close();
    return exists;
}

// Tries the connection on objects of its own, leaving the program's connection alone. False covers
// every failure alike, be it a missing database or a wrong password.
bool TryConnectDatabase(const QString &pDatabaseName, const QString &pUserName, const QString &pPassword)
{
    db::Database database;
    db::Transaction transaction;
    database.setDefaultTransaction(&transaction);
    transaction.setDefaultDatabase(&database);
    bool connected = false;
    try {
        database.setParamValue(QStringLiteral("user_name"), pUserName);
        database.setParamValue(QStringLiteral("password"), pPassword);
        database.setDatabaseName(pDatabaseName);
        database.open();
        connected = database.connected();
    } catch (...) {
        connected = false;
    }
    // The commit and the close are guarded separately, so a failing commit does not skip the close
    // and neither changes the result.
    try {
        if (transaction.active())
            transaction.commit();
    } catch (...) {
    }
    try {
        if (database.connected())
            database.close();
    } catch (...) {
    }
    return connected;
}

QString ExtractResourceToTempFile(const QString &pFileName, const QString &pResourceName, const QString &pResourceType)
{
    // The file name is a name, never a path out of the temporary folder.
    if (pFileName.isEmpty() || pFileName.contains(QLatin1Char('/')) || pFileName.contains(QLatin1Char('\\')) ||
        pFileName.contains(QLatin1String("..")))
        throw Exception(QStringLiteral("Neplatný název souboru: %1").arg(pFileName));
    // The resource type serves as the folder: type "SQL" and name "init" give ":/SQL/init".
    QFile resource(QStringLiteral(":/%1/%2").arg(pResourceType, pResourceName));
    if (!resource.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Resource %1 not found").arg(pResourceName));
    const QString folder = GetTempFolder();
    // A missing temporary folder or a failed write gives an empty path, whereas a bad name or a
    // missing resource throws; callers must handle both.
    if (folder.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(pFileName);
    if (!os::writeFileAtomically(path, resource.readAll()))
        return {};
    return QFileInfo::exists(path) ? path : QString();
}

bool CreateDatabaseFromScript(const QString &pNewDbName, db::Database *pTemplateDb, const QString &pScriptFile,
                              int pPageSize, bool pRaiseOnError)
{
    const QString user = pTemplateDb ? pTemplateDb->paramValue(QStringLiteral("user_name")) : QString();
    const QString password = pTemplateDb ? pTemplateDb->paramValue(QStringLiteral("password")) : QString();
    // A database that can already be opened with these credentials counts as made: the script is
    // not run on it and no message is shown.
    if (TryConnectDatabase(pNewDbName, user, password))
        return true;

    db::Database database;
    db::Transaction transaction;
    database.setDefaultTransaction(&transaction);
    transaction.setDefaultDatabase(&database);
    // Marks that createDatabase succeeded in this call. Without it a failure could drop a database
    // that was there before but could not be opened above.
    bool created = false;
    QString error;
    try {
        if (!QFileInfo::exists(pScriptFile))
            throw Exception(QStringLiteral("Nelze nalézt sql skript ") + pScriptFile);
        database.setDatabaseName(pNewDbName);
        database.setSqlDialect(3);
        db::Database::CreateOptions options;
        options.user = user;
        options.password = password;
        options.pageSize = pPageSize;
        options.defaultCharacterSet = QStringLiteral("WIN1250");
        database.createDatabase(options);
        created = true;
        // Opened again with the template's parameters, so that the script runs under the same role
        // and character set as the program's connection.
        database.close();
        database.setParams(pTemplateDb ? pTemplateDb->params() : QStringList());
        database.open();
        db::Script script(&database, &transaction);
        transaction.startTransaction();
        script.executeFile(pScriptFile);
        // The script may have ended the transaction itself, so it is checked before the commit.
        if (transaction.active())
            transaction.commit();
    } catch (const std::exception &e) {
        const auto *ex = dynamic_cast<const Exception *>(&e);
        error = QStringLiteral("Chyba při pokusu o vytvoření databáze: ") + (ex ? ex->message() : QString::fromUtf8(e.what()));
    }
    // The failed script's work is rolled back before the drop below.
    try {
        if (transaction.active())
            transaction.rollback();
    } catch (...) {
    }
    if (!error.isEmpty() && created) {
        // A database whose script failed is removed, so the next call does not take it for made.
        try {
            // The failure may have come between the close and the reopening above; dropping needs
            // an open connection.
            if (!database.connected())
                database.open();
            database.dropDatabase();
        } catch (...) {
        }
    }
    try {
        if (database.connected())
            database.close();
    } catch (...) {
    }
    // The error text begins with a fixed phrase, so it is non-empty after any caught failure and
    // serves as the failure mark. It is raised only now, when the cleanup is done.
    if (!error.isEmpty()) {
        if (pRaiseOnError)
            throw Exception(error);
        MsgError(error);
        return false;
    }
    // A caller that asked for exceptions gets no message box on success either.
    if (!pRaiseOnError)
        MsgInfo(QStringLiteral("Databáze byla úspěšně vytvořena."));
    return true;
}
