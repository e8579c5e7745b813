// The data layer, the runtime library and a grid when the server dies in the middle of a
// transaction.

#include "runtime/database/KXdata.h"

#include "components/ADBGrid.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSet.h"
#include "platform/data/Script.h"
#include "tests/platform/data/FbFixture.h"
#include "tests/support/FakeSystemctl.h"

using testsupport::FakeSystemctl;

namespace {

// A new database on the test's own server, with a started default transaction.
void createOnServer(const fbtest::ServerInfo &s, const char *name, db::Database &d, db::Transaction &tr)
{
    ApplyDbConnection(&d, s.name(fbtest::uniqueName(QLatin1String(name))), s.user, s.password);
    db::Database::CreateOptions o;
    o.user = s.user;
    o.password = s.password;
    d.createDatabase(o);
    d.setDefaultTransaction(&tr);
    tr.startTransaction();
}

} // namespace

TEST(KXdataServer, LostConnectionIsClosedAndReopenedWithCommittedRowsKept)
{
    KVOR_REQUIRE_FB_SERVER(shared);
    FakeSystemctl fake;
    fake.set(QStringLiteral("loadstate"), QStringLiteral("not-found"));
    // A server of this test's own: it is killed in the middle of a transaction.
    fbtest::PrivateServer server;
    ASSERT_TRUE(server.started());
    const fbtest::ServerInfo &s = server.info;
    db::Database d;
    db::Transaction tr;
    createOnServer(s, "lost", d, tr);
    ExecSqlRowsAffected(QStringLiteral("create table L (ID integer)"), &d);
    tr.commitRetaining();
    ExecSqlRowsAffected(QStringLiteral("insert into L values (1)"), &d);
    tr.commitRetaining();
    EXPECT_EQ(ExecSqlRowsAffected(QStringLiteral("insert into L values (2)"), &d), 1);

    server.kill();
    try {
        SqlScalarAsInt64(QStringLiteral("select count(*) from L"), &d);
        FAIL() << "no error from a dead server";
    } catch (const db::FirebirdError &e) {
        EXPECT_TRUE(e.connectionLost()) << e.errorCode() << " " << e.message().toStdString();
    }
    EXPECT_FALSE(d.connected());
    EXPECT_FALSE(tr.active());
    // While the server is away it cannot be reopened; afterwards it is, with the committed row only.
    EXPECT_FALSE(EnsureFirebirdConnected(&d));
    EXPECT_FALSE(d.connected());
    ASSERT_TRUE(server.relaunch());
    EXPECT_TRUE(EnsureFirebirdConnected(&d));
    EXPECT_TRUE(d.connected());
    EXPECT_TRUE(tr.active());
    EXPECT_EQ(SqlScalarAsString(QStringLiteral("select list(ID) from L"), &d, QString()), QStringLiteral("1"));
    d.dropDatabase();
}

// A first-generation grid saves its layout before its connection closes, but a connection the
// server dropped goes unannounced: no write is tried through it, and its closing does not run
// into itself.
TEST(GridServer, ALostConnectionClosesWithoutTheGridWritingThroughIt)
{
    KVOR_REQUIRE_FB_SERVER(shared);
    // The reconnection asks for no service of the machine's own.
    FakeSystemctl fake;
    fake.set(QStringLiteral("loadstate"), QStringLiteral("not-found"));
    fbtest::PrivateServer server;
    ASSERT_TRUE(server.started());
    const fbtest::ServerInfo &s = server.info;
    db::Database d;
    db::Transaction tr;
    createOnServer(s, "gridlost", d, tr);
    db::Script(&d, &tr).executeFile(QStringLiteral(KVOR_SOURCE_DIR "/runtime/database/KvorParams.sql"));
    ExecSqlRowsAffected(QStringLiteral("create table POLOZKA (ID integer, NAZEV varchar(20))"), &d);
    tr.commitRetaining();
    ExecSqlRowsAffected(QStringLiteral("insert into POLOZKA values (1, 'Položka')"), &d);
    tr.commitRetaining();

    ADBGrid::GridUserLogin = QStringLiteral("TESTER");
    ADBGrid::GridProgramCode = QStringLiteral("TEST");
    {
        QWidget form;
        form.setObjectName(QStringLiteral("frmSpojeni"));
        db::SqlDataSet ds;
        ds.setDatabase(&d);
        ds.setSelectSQL(QStringLiteral("select ID, NAZEV from POLOZKA"));
        auto *g = new ADBGrid::TADBGrid(&form);
        g->setObjectName(QStringLiteral("grdData"));
        g->setDataSet(&ds);
        ds.open();
        g->LoadOrSaveColumnParams(false);
        g->p_ColumnVisible(QStringLiteral("NAZEV"), false);

        server.kill();
        EXPECT_THROW(SqlScalarAsInt64(QStringLiteral("select count(*) from POLOZKA"), &d), db::FirebirdError);
        EXPECT_FALSE(d.connected());
        delete g;
    }
    ADBGrid::GridUserLogin.clear();
    ADBGrid::GridProgramCode.clear();
    ASSERT_TRUE(server.relaunch());
    ASSERT_TRUE(EnsureFirebirdConnected(&d));
    EXPECT_EQ(SqlScalarAsInt64(QStringLiteral("select count(*) from KVOR$PARAMS"), &d), 0);
    d.dropDatabase();
}
