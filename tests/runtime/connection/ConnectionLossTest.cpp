// The data layer and the runtime library when the server dies in the middle of a transaction.

#include "runtime/database/KXdata.h"

#include "platform/data/DataError.h"
#include "tests/platform/data/FbFixture.h"
#include "tests/support/FakeSystemctl.h"

using testsupport::FakeSystemctl;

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
    ApplyDbConnection(&d, s.name(fbtest::uniqueName(QStringLiteral("lost"))), s.user, s.password);
    db::Database::CreateOptions o;
    o.user = s.user;
    o.password = s.password;
    d.createDatabase(o);
    d.setDefaultTransaction(&tr);
    tr.startTransaction();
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
