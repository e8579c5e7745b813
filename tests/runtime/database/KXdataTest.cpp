#include "runtime/database/KXdata.h"

#include "platform/core/Exception.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSet.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/platform/data/FbFixture.h"
#include "tests/support/FakeSystemctl.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

using msgbox::ScopedAnswerer;
using testsupport::FakeSystemctl;

namespace {

// Gives the same answer whatever the box asks, so a test can look at the recorded request
// afterwards without steering the helper through its choices.
int ok(const msgbox::Request &)
{
    return msgbox::kIdOk;
}

} // namespace

TEST(KXdataService, StartsThroughTheUnitAndWaitsForRunning)
{
    // The steps below change settings of this one object and a setting stays until it is set
    // again. That is why loadstate has to be put back to loaded before the last pending case.
    FakeSystemctl fake;
    EXPECT_TRUE(StartServiceAndWait(QString(), QStringLiteral("FirebirdGuardianDefaultInstance")));
    // The Windows-style service name passed in has become a unit name by the time systemctl is
    // called. With --no-block the start command returns at once, so the routine has to wait for
    // the running state itself, and the -- ends the options so that the unit name cannot be read
    // as one.
    EXPECT_TRUE(fake.calls().contains(QStringLiteral("start --no-block -- firebird3.0"))) << fake.calls().toStdString();

    // A start that is pending for a while still counts as success once the unit is running.
    fake.set(QStringLiteral("pending"), QStringLiteral("3"));
    EXPECT_TRUE(StartServiceAndWait(QString(), QStringLiteral("FirebirdServerDefaultInstance")));

    // A unit that ends as failed gives a plain false, and so does one that systemd does not know
    // in the next step; neither throws.
    fake.set(QStringLiteral("state"), QStringLiteral("failed"));
    EXPECT_FALSE(StartServiceAndWait(QString(), QStringLiteral("FirebirdServerDefaultInstance")));

    fake.set(QStringLiteral("loadstate"), QStringLiteral("not-found"));
    EXPECT_FALSE(StartServiceAndWait(QString(), QStringLiteral("FirebirdServerDefaultInstance")));

    // A service that stays pending gives up at the limit.
    fake.set(QStringLiteral("loadstate"), QStringLiteral("loaded"));
    fake.set(QStringLiteral("pending"), QStringLiteral("100000"));
    // The function returns a reference to the setting itself, so the assignment below changes it
    // for the whole process. The old value is put back after the check; otherwise later tests
    // would give up after 600 ms too.
    const int saved = ServiceStartTimeoutMs();
    ServiceStartTimeoutMs() = 600;
    EXPECT_FALSE(StartServiceAndWait(QString(), QStringLiteral("FirebirdServerDefaultInstance")));
    ServiceStartTimeoutMs() = saved;

    // Another machine's services, and names that could pass for options, are never asked for.
    const QString before = fake.calls();
    // False alone would not tell a refusal from a start that failed. The copy of the call log
    // taken just before makes the difference: if it is unchanged at the end, both names were
    // turned down before systemctl was run at all, even for a status query.
    EXPECT_FALSE(StartServiceAndWait(QStringLiteral("otherhost"), QStringLiteral("FirebirdServerDefaultInstance")));
    EXPECT_FALSE(StartServiceAndWait(QString(), QStringLiteral("--force")));
    EXPECT_EQ(fake.calls(), before);
}

TEST(KXdataService, EnsureConnectedOpensTheDatabaseEvenWithoutTheService)
{
    FakeSystemctl fake;
    // With the unit not found no service can be started, yet an embedded database needs none. The
    // connection therefore has to be tried whatever the service step returned.
    fake.set(QStringLiteral("loadstate"), QStringLiteral("not-found"));
    fbtest::EmbeddedDb t;
    t.database.close();
    EXPECT_TRUE(EnsureFirebirdConnected(&t.database));
    EXPECT_TRUE(t.database.connected());
    // An open connection is not enough: the helper also has to leave the database's transaction
    // running, since callers go on to execute statements in it.
    EXPECT_TRUE(t.transaction.active());
    // Counted in the text of the call log, and before the second database is tried, because that
    // attempt could add queries of its own.
    EXPECT_TRUE(fake.calls().count(QStringLiteral("show")) == 2);
    db::Database broken;
    // The file does not exist, so opening fails; the helper turns that into false instead of
    // letting the exception out.
    broken.setDatabaseName(t.folder.file(QStringLiteral("missing.fdb")));
    EXPECT_FALSE(EnsureFirebirdConnected(&broken));
}

TEST(KXdata, StatementObjectRunsOnEveryKindOfDatabaseObject)
{
    fbtest::EmbeddedDb t;
    t.exec(QStringLiteral("create table T (ID integer, S varchar(10))"));
    t.exec(QStringLiteral("insert into T values (1, ' a ')"));
    t.exec(QStringLiteral("insert into T values (2, 'b')"));
    {
        // The constructor prepares, binds and runs the statement, so the first row can be read on
        // the next line without an explicit open. Given a database, the object works with a query
        // of its own, hence fvObjectIsQuery is false; fvActiveTransaction is true because the
        // fixture's transaction was already running and so is not the object's to end.
        TKXSqlQry q(&t.database, QStringLiteral("select S from T where ID = :ID"), nullptr, {{QStringLiteral("ID"), 2}});
        EXPECT_EQ(q.fvQry->field(0)->asString(), QStringLiteral("b"));
        EXPECT_FALSE(q.fvObjectIsQuery);
        EXPECT_TRUE(q.fvActiveTransaction);
    }
    db::Query own;
    own.setDatabase(&t.database);
    {
        // Given a query, the object works on that very query instead of making one, so the count
        // can be read through own while q is alive.
        TKXSqlQry q(&own, QStringLiteral("select count(*) from T"));
        EXPECT_EQ(q.fvQry, &own);
        EXPECT_EQ(own.field(0)->asInteger(), 2);
    }
    // When q goes out of scope it closes the borrowed query but does not destroy it; the query
    // still belongs to the test.
    EXPECT_FALSE(own.open());
    db::SqlDataSet ds;
    ds.setDatabase(&t.database);
    // This transaction is attached to the data set but not started, which is the opposite of the
    // first case: here the object has to start it and is therefore the one that ends it.
    db::Transaction separate;
    separate.setDefaultDatabase(&t.database);
    ds.setTransaction(&separate);
    {
        TKXSqlQry q(&ds, QStringLiteral("insert into T values (3, 'c')"));
        EXPECT_FALSE(q.fvActiveTransaction); // it started the transaction, so it commits it
    }
    EXPECT_FALSE(separate.active());
    // The count runs in the fixture's transaction, not in the separate one. Seeing 3 rows, the two
    // from the start plus this insert, proves that the separate transaction was committed and not
    // rolled back.
    EXPECT_EQ(SqlScalarAsInt64(QStringLiteral("select count(*) from T"), &t.database), 3);

    // A bare QObject is none of the accepted kinds. The statement itself is valid, so the message
    // can come only from the check of the object.
    QObject stranger;
    EXPECT_EQ(testsupport::raisedMessage([&] { TKXSqlQry q(&stranger, QStringLiteral("select 1 from rdb$database")); }),
              QStringLiteral("Neočekávaný databázový objekt"));
    // A failing statement reaches the caller and the objects are released.
    EXPECT_THROW(TKXSqlQry(&t.database, QStringLiteral("select * from NOPE")), db::FirebirdError);
}

TEST(KXdata, ScalarListAndRowRoutines)
{
    fbtest::EmbeddedDb t;
    t.exec(QStringLiteral("create table T (ID integer, S varchar(10), N varchar(10))"));
    t.exec(QStringLiteral("insert into T values (1, ' a ', '42')"));
    t.exec(QStringLiteral("insert into T values (2, 'b', null)"));
    t.exec(QStringLiteral("insert into T values (3, 'c', 'x')"));
    // Builds the named parameter set for one row, so the calls below differ just in the ID they
    // ask for.
    const auto n = [&](int id) { return QVariantMap{{QStringLiteral("ID"), id}}; };
    // The column is text: '42' is converted to the number 42. The -1 is the value to return when
    // there is nothing to convert, as the null in row 2 shows on the next line.
    EXPECT_EQ(SqlScalarAsInt64(QStringLiteral("select N from T where ID = :ID"), &t.database, nullptr, -1, n(1)), 42);
    EXPECT_EQ(SqlScalarAsInt64(QStringLiteral("select N from T where ID = :ID"), &t.database, nullptr, -1, n(2)), -1);
    EXPECT_EQ(SqlScalarAsInt64(QStringLiteral("select '' from rdb$database"), &t.database, nullptr, 7), 7);
    // Text that is present but not a number raises an error. Falling back to -1 here would hide
    // bad data behind the value meant for missing data.
    EXPECT_THROW(SqlScalarAsInt64(QStringLiteral("select N from T where ID = :ID"), &t.database, nullptr, -1, n(3)),
                 EConvertError);
    // A scaled number counts when it is whole; a fraction is refused, never cut off.
    EXPECT_EQ(SqlScalarAsInt64(QStringLiteral("select cast(42 as numeric(18,2)) from rdb$database"), &t.database), 42);
    // With four decimals the stored integer is -9223372036854770000, just inside the 64-bit
    // minimum of -9223372036854775808. The scale has to be taken off without any step that would
    // enlarge the number further.
    EXPECT_EQ(SqlScalarAsInt64(QStringLiteral("select cast(-922337203685477 as numeric(18,4)) from rdb$database"),
                               &t.database),
              Q_INT64_C(-922337203685477));
    // Stored as 4250 with two decimals; dividing by 100 leaves a remainder of 50, so there is no
    // whole value to return.
    EXPECT_THROW(SqlScalarAsInt64(QStringLiteral("select cast(42.5 as numeric(18,2)) from rdb$database"), &t.database),
                 EConvertError);
    // Stored as -1 with two decimals. Integer division would give 0 and lose the value without a
    // trace, so the remainder has to be checked for negative numbers as well.
    EXPECT_THROW(SqlScalarAsInt64(QStringLiteral("select cast(-0.01 as numeric(9,2)) from rdb$database"), &t.database),
                 EConvertError);
    // The text variant follows the same rule: a null gives the default, and so does a query with
    // no row, as with ID 99 below.
    EXPECT_EQ(SqlScalarAsString(QStringLiteral("select N from T where ID = :ID"), &t.database, QStringLiteral("def"), nullptr,
                                n(2)),
              QStringLiteral("def"));
    // A single value keeps its surrounding spaces, unlike the list routine below, which turns the
    // same ' a ' into 'a'.
    EXPECT_EQ(SqlScalarAsString(QStringLiteral("select S from T where ID = 1"), &t.database, QString()), QStringLiteral(" a "));
    EXPECT_EQ(SqlScalarAsString(QStringLiteral("select S from T where ID = 99"), &t.database, QStringLiteral("none")),
              QStringLiteral("none"));

    QStringList list{QStringLiteral("old")};
    // With the last argument true the values are added behind what the list already holds, so
    // "old" stays first. The return value says whether the query delivered a row.
    EXPECT_TRUE(SqlColumnToList(QStringLiteral("select S from T order by ID"), &t.database, &list, true));
    EXPECT_EQ(list, (QStringList{QStringLiteral("old"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // No row has an ID above 10, so the result is false. The list is empty afterwards because,
    // without appending, it is cleared even when nothing comes to replace the old content.
    EXPECT_FALSE(SqlColumnToList(QStringLiteral("select S from T where ID > :ID"), &t.database, &list, false, n(10)));
    EXPECT_TRUE(list.isEmpty());
    // The query would return three rows; it is the missing list that makes the result false.
    EXPECT_FALSE(SqlColumnToList(QStringLiteral("select S from T"), &t.database, nullptr, false));

    // The condition takes in IDs 2 and 3, hence 2. Touching no row is an ordinary result of 0, as
    // the delete below shows, while a statement the server rejects throws.
    EXPECT_EQ(ExecSqlRowsAffected(QStringLiteral("update T set S = 'z' where ID >= :ID"), &t.database, n(2)), 2);
    EXPECT_EQ(ExecSqlRowsAffected(QStringLiteral("delete from T where ID = 99"), &t.database), 0);
    EXPECT_THROW(ExecSqlRowsAffected(QStringLiteral("update NOPE set A = 1"), &t.database), db::FirebirdError);
}

TEST(KXdata, TableExistsChecksItsDatabaseFirst)
{
    fbtest::EmbeddedDb t;
    t.exec(QStringLiteral("create table KVOR_X (A integer)"));
    ScopedAnswerer boxes(ok);
    // Firebird stores unquoted names in upper case, so the lower-case name has to be folded before
    // the lookup to find KVOR_X.
    EXPECT_TRUE(TableExists(&t.database, QStringLiteral("kvor_x")));
    // The whole name has to match; the beginning of an existing name is not enough.
    EXPECT_FALSE(TableExists(&t.database, QStringLiteral("KVOR")));
    // The quote has to be treated as part of the name. If it ended a string literal in the lookup,
    // the "or 1=1" would make any name appear to exist.
    EXPECT_FALSE(TableExists(&t.database, QStringLiteral("x' or 1=1 --")));
    EXPECT_TRUE(boxes.requests().isEmpty());

    // From here the preconditions are taken away one by one and none is given back: first the
    // running transaction, then the transaction object, then the connection.
    t.transaction.commit();
    EXPECT_FALSE(TableExists(&t.database, QStringLiteral("KVOR_X")));
    t.database.setDefaultTransaction(nullptr);
    EXPECT_FALSE(TableExists(&t.database, QStringLiteral("KVOR_X")));
    t.database.close();
    // The transaction is missing here too, yet the box recorded for this call speaks of the
    // database. The connection is therefore checked first, then whether a transaction is set, then
    // whether it is running.
    EXPECT_FALSE(TableExists(&t.database, QStringLiteral("KVOR_X")));
    // Stops the test if a box is missing, since the lines below index the list directly.
    ASSERT_EQ(boxes.requests().size(), 3);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Není spuštěna transakce! Nelze zjistit zda existuje tabulka 'KVOR_X'."));
    EXPECT_EQ(boxes.requests()[1].text, QStringLiteral("Není nastavena transakce! Nelze zjistit zda existuje tabulka 'KVOR_X'."));
    EXPECT_EQ(boxes.requests()[2].text, QStringLiteral("Není připojena databáze! Nelze zjistit zda existuje tabulka 'KVOR_X'."));
    EXPECT_EQ(boxes.requests()[2].caption, QStringLiteral("Upozornění"));
    EXPECT_EQ(boxes.requests()[2].flags, 48);
}

TEST(KXdata, ConnectionConventionsAndThrowAwayConnections)
{
    EXPECT_EQ(DbConnectionParams(QStringLiteral("SYSDBA"), QStringLiteral("pw")),
              (QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=pw"), QStringLiteral("lc_ctype=Win1250")}));
    // A role takes index 2, the place that lc_ctype has when no role is given, so code that reads
    // the list must not rely on a fixed position for the character set.
    EXPECT_EQ(DbConnectionParams(QStringLiteral("KORVEL"), QStringLiteral("pw"), QStringLiteral("R1")).at(2),
              QStringLiteral("sql_role_name=R1"));
    fbtest::EmbeddedDb t;
    // An embedded connection does not verify the password, so any text will do here. The server
    // test at the end of this file covers a wrong password.
    EXPECT_TRUE(TryConnectDatabase(t.path(), QStringLiteral("SYSDBA"), QStringLiteral("x")));
    // A failed attempt gives false and no exception, both for a missing file and for empty
    // settings.
    EXPECT_FALSE(TryConnectDatabase(t.folder.file(QStringLiteral("none.fdb")), QStringLiteral("SYSDBA"), QStringLiteral("x")));
    EXPECT_FALSE(TryConnectDatabase(QString(), QString(), QString()));
}

TEST(KXdata, ResourceExtractionRefusesPaths)
{
    // The resource named in the call exists, so the exception has to come from the file name. Both
    // kinds of slash and the bare parent folder are refused, because the name is meant to stay
    // directly inside the temporary folder.
    for (const char *bad : {"../x.sql", "a/b.sql", "a\\b.sql", "..", ""})
        EXPECT_THROW(ExtractResourceToTempFile(QString::fromUtf8(bad), QStringLiteral("KvorParams.sql"),
                                               QStringLiteral("runtime/database")),
                     Exception)
            << bad;
    // The reverse case: the file name is acceptable but there is no such resource, and that is an
    // exception too, not an empty path.
    EXPECT_THROW(ExtractResourceToTempFile(QStringLiteral("x.sql"), QStringLiteral("Nope.sql"), QStringLiteral("runtime")),
                 Exception);
    // The result is the full path of the extracted copy. The caller has to delete it, as the test
    // does after reading it.
    const QString path = ExtractResourceToTempFile(QStringLiteral("kvor_params_test.sql"), QStringLiteral("KvorParams.sql"),
                                                   QStringLiteral("runtime/database"));
    ASSERT_FALSE(path.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("CREATE TABLE KVOR$PARAMS"));
    // Removing the copy while the QFile is still open works because QFile::remove closes the file
    // first.
    f.remove();
}

TEST(KXdata, CreateDatabaseFromScript)
{
    fbtest::EmbeddedDb templ;
    testsupport::TempFolder folder;
    // The creation routine reads its script from disk, so the resource is extracted first; the
    // copy is deleted in the last line of the test.
    const QString script = ExtractResourceToTempFile(QStringLiteral("kvor_params_create.sql"), QStringLiteral("KvorParams.sql"),
                                                     QStringLiteral("runtime/database"));
    const QString name = folder.file(QStringLiteral("new.fdb"));
    {
        ScopedAnswerer boxes(ok);
        // The database passed in is a template: the new one is made with its connection settings.
        // With the last argument false the outcome is shown in a box, with true an error is
        // thrown.
        EXPECT_TRUE(CreateDatabaseFromScript(name, &templ.database, script, 8192, false));
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Databáze byla úspěšně vytvořena."));
        EXPECT_EQ(boxes.requests()[0].caption, QStringLiteral("Informace"));
        // It exists now: nothing more is done and nothing shown.
        boxes.clear();
        // The script path does not exist, and the call still succeeds. The check for an existing
        // database therefore comes before the script is looked at.
        EXPECT_TRUE(CreateDatabaseFromScript(name, &templ.database, QStringLiteral("/no/such.sql"), 8192, false));
        EXPECT_TRUE(boxes.requests().isEmpty());
    }
    {
        // Opens the new file through a connection of its own with the template's settings. The
        // inner scope ends this connection before the failing scripts are tried.
        db::Database made;
        made.setDatabaseName(name);
        made.setParams(templ.database.params());
        db::Transaction tr;
        made.setDefaultTransaction(&tr);
        made.open();
        // TableExists answers false and shows a box unless a transaction is running, so it has to
        // be started before the two checks below.
        tr.startTransaction();
        EXPECT_TRUE(TableExists(&made, QStringLiteral("KVOR$PARAMS")));
        EXPECT_TRUE(TableExists(&made, QStringLiteral("DB$PARAM")));
        // The five identifying columns form the primary key.
        ExecSqlRowsAffected(QStringLiteral("insert into KVOR$PARAMS (UZIV, KOD_PROG, SEKCE, NAZEV, DATATYP, VALUE_M) values "
                                           "('u', 'p', 'GRIDCOLUMN', 'frm_grd', 'M', :M)"),
                            &made, {{QStringLiteral("M"), QStringLiteral("Šířka sloupců")}});
        // Repeats the five key values of the row above and leaves out VALUE_M. As nothing else
        // about the row could be refused, the error shows that the key covers those five columns.
        EXPECT_THROW(ExecSqlRowsAffected(QStringLiteral("insert into KVOR$PARAMS (UZIV, KOD_PROG, SEKCE, NAZEV, DATATYP) values "
                                                        "('u', 'p', 'GRIDCOLUMN', 'frm_grd', 'M')"),
                                         &made),
                     db::FirebirdError);
        // The character set is that of the new database itself, not of the connection. The trim is
        // needed because the system column is padded with spaces.
        EXPECT_EQ(SqlScalarAsString(QStringLiteral("select trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE"), &made, QString()),
                  QStringLiteral("WIN1250"));
        EXPECT_EQ(made.paramValue(QStringLiteral("user_name")), QStringLiteral("SYSDBA"));
    }
    // A failing script: with raise-on-error no box, the error text, and no half-made database left.
    QFile bad(folder.file(QStringLiteral("bad.sql")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first statement succeeds and the second fails, so a database with one table is already
    // there when the error occurs and has to be removed again.
    bad.write("create table A (X integer);\ninsert into NOPE values (1);\n");
    bad.close();
    const QString second = folder.file(QStringLiteral("second.fdb"));
    {
        ScopedAnswerer boxes(ok);
        const QString text = testsupport::raisedMessage([&] { CreateDatabaseFromScript(second, &templ.database, bad.fileName(), 4096, true); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Chyba při pokusu o vytvoření databáze: "))) << text.toStdString();
        EXPECT_TRUE(boxes.requests().isEmpty());
        // The file must be gone for the next call as well: if it were left behind, that call would
        // take the shortcut for an existing database and return true.
        EXPECT_FALSE(QFileInfo::exists(second));
        EXPECT_FALSE(CreateDatabaseFromScript(second, &templ.database, bad.fileName(), 4096, false));
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_EQ(boxes.requests()[0].caption, QStringLiteral("Chyba!"));
        EXPECT_FALSE(QFileInfo::exists(second));
        // Cleared so that the next box is again the first in the list.
        boxes.clear();
        // For a database that does not exist yet, the missing script does matter, and the message
        // carries its full path.
        EXPECT_FALSE(CreateDatabaseFromScript(second, &templ.database, folder.file(QStringLiteral("none.sql")), 4096, false));
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Chyba při pokusu o vytvoření databáze: Nelze nalézt sql skript ") +
                                                folder.file(QStringLiteral("none.sql")));
    }
    QFile::remove(script);
}

TEST(KXdata, ConnectErrorsAreExplainedByTheirMessage)
{
    FakeSystemctl fake;
    // Keeps the service from being started, so that the loop below sees just the explanation of
    // each message.
    fake.set(QStringLiteral("loadstate"), QStringLiteral("not-found"));
    QLineEdit server, path;
    path.setText(QStringLiteral("/data/db.fdb"));
    // Each row gives the error message, the text in the server field, and the caption and text of
    // the box expected for them. The third message mentions both the login and a missing table;
    // the login sentence is expected, so that check has to win.
    struct Case {
        const char *message;
        const char *server;
        const char *box;
        const char *text;
    } cases[] = {
        {"I/O error\r\nError while trying to open file", "", "Upozornění",
         "Připojení k databázi se nepodařilo.\r\nZadaná cesta k databázi není platná.\r\nNázev serveru: localhost\r\nCesta k "
         "databázi: /data/db.fdb"},
        {"Unable to complete network request to host \"srv\".\r\nFailed to establish a connection.", "srv", "Upozornění",
         "Připojení k databázi se nepodařilo.\r\nNa počítači, na kterém je umístěna databáze, pravděpodobně není spuštěn FireBird "
         "server."},
        {"Your user name and password are not defined; table not found", "", "Upozornění",
         "Přihlašovací jméno nebo heslo nejsou správné."},
        {"file /x is not a valid database", "", "Upozornění",
         "Připojení k databázi se nepodařilo.\r\nZvolený soubor není platný databázový soubor pro FireBird server!"},
        {"Error Code 126 somewhere", "", "Upozornění",
         "Připojení k databázi se nepodařilo.\r\nNa počítači, na kterém je umístěna databáze, pravděpodobně není nainstalován "
         "FireBird server."},
        {"lock conflict on no wait transaction", "", "Chyba!",
         "Přihlašovací jméno a heslo nejsou definovány v seznamu uživatelů. Kontaktujte správce databáze!"},
        {"Something odd", "", "Chyba!", "Chyba v databázi:\r\nSomething odd"},
    };
    for (const Case &c : cases) {
        ScopedAnswerer boxes(ok);
        server.setText(QString::fromUtf8(c.server));
        // Starts as true so that the check after the call proves the routine resets it. A false at
        // the start would pass even if the flag were left untouched.
        bool restarted = true;
        // Only the lock row carries a real status code. The others use 1, so they have to be
        // recognised by the wording of the message alone.
        const qint64 code = QByteArray(c.message).startsWith("lock") ? 335544345 : 1;
        // No database is passed, so there is nothing to reopen and the call can do no more than
        // explain the error and return false.
        EXPECT_FALSE(ReportFirebirdConnectError(db::FirebirdError(QString::fromUtf8(c.message), code, 0, QStringLiteral("db")),
                                                nullptr, &server, restarted, &path));
        EXPECT_FALSE(restarted);
        ASSERT_EQ(boxes.requests().size(), 1) << c.message;
        EXPECT_EQ(boxes.requests()[0].caption, QString::fromUtf8(c.box));
        EXPECT_EQ(boxes.requests()[0].text, QString::fromUtf8(c.text));
    }
    // A local database whose server is not running: the service is tried and the database opened.
    fbtest::EmbeddedDb t;
    t.database.close();
    ScopedAnswerer boxes(ok);
    bool restarted = false;
    server.clear();
    EXPECT_TRUE(ReportFirebirdConnectError(db::FirebirdError(QStringLiteral("Failed to establish a connection."), 335544721, 0,
                                                             QStringLiteral("db")),
                                           &t.database, &server, restarted, nullptr));
    // Set to false before the call, so true shows that the routine reported its restart attempt to
    // the caller.
    EXPECT_TRUE(restarted);
    EXPECT_TRUE(t.database.connected());
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST(KXdataServer, RealServerErrorsAreExplained)
{
    KVOR_REQUIRE_FB_SERVER(s);
    ScopedAnswerer boxes(ok);
    QLineEdit server, path;
    server.setText(s.host + QLatin1Char('/') + s.port);
    // Makes one connection attempt with a fresh database object and returns the text of the box
    // that explains its failure. The report is made inside the catch block, with the live
    // exception and the same database. A successful open gives "<connected>", which matches no
    // expected sentence and so makes the comparison fail with a readable value.
    auto report = [&](const QString &databaseName, const QString &password) {
        db::Database d;
        ApplyDbConnection(&d, databaseName, s.user, password);
        path.setText(databaseName);
        try {
            d.open();
        } catch (const std::exception &e) {
            bool restarted = false;
            ReportFirebirdConnectError(e, &d, &server, restarted, &path);
            return boxes.requests().isEmpty() ? QString() : boxes.requests().last().text;
        }
        return QStringLiteral("<connected>");
    };
    // A unique name keeps runs that share the server from colliding over the same database file.
    const QString name = s.name(fbtest::uniqueName(QStringLiteral("kxdata")));
    db::Database d;
    ApplyDbConnection(&d, name, s.user, s.password);
    db::Database::CreateOptions o;
    o.user = s.user;
    o.password = s.password;
    d.createDatabase(o);
    // Closed so that the two attempts below make their own connections and do not profit from this
    // one.
    d.close();
    EXPECT_TRUE(TryConnectDatabase(name, s.user, s.password));
    // Here the server does verify the password, unlike the embedded case above.
    EXPECT_FALSE(TryConnectDatabase(name, s.user, QStringLiteral("wrong")));

    EXPECT_EQ(report(name, QStringLiteral("wrong")), QStringLiteral("Přihlašovací jméno nebo heslo nejsou správné."));
    EXPECT_TRUE(report(s.name(QStringLiteral("missing.fdb")), s.password)
                    .startsWith(QStringLiteral("Připojení k databázi se nepodařilo.\r\nZadaná cesta k databázi není platná.")));
    // A port where nothing listens: the server is not running.
    EXPECT_EQ(report(s.host + QStringLiteral("/1:") + s.dataDir + QStringLiteral("/x.fdb"), s.password),
              QStringLiteral("Připojení k databázi se nepodařilo.\r\nNa počítači, na kterém je umístěna databáze, pravděpodobně "
                             "není spuštěn FireBird server."));
    // A Firebird database is dropped through an open connection to it, so it has to be opened once
    // more before it can be removed from the server.
    d.open();
    d.dropDatabase();
}
