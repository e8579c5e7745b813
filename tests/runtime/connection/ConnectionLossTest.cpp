// The data layer, the runtime library and the grids when the server dies in the middle of a
// transaction.

#include "runtime/database/KXdata.h"
#include "runtime/database/KXdbmsg.h"

#include "components/ADBGrid.h"
#include "components/ADBGrid20.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/data/DataError.h"
#include "platform/data/DataSet.h"
#include "platform/data/Script.h"
#include "tests/platform/data/FbFixture.h"
#include "tests/support/FakeSystemctl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>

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

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

int columnOf(const grid::DataGrid &g, const QString &field)
{
    for (int i = 0; i < g.columnCount(); ++i)
        if (g.column(i).fieldName == field)
            return i;
    return -1;
}

void clickTitle(grid::DataGrid &g, int column)
{
    QHeaderView *h = g.horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 10, 5));
}

void typeKey(QWidget &w, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&w, &press);
}

} // namespace

// The server goes while a grid shows the first of many records; the user clicks a title or types
// a search that must read further records. Either generation tells the user in Czech that the
// connection was lost, and says so when the grid's data were closed with it.
TEST(GridServer, ALostConnectionDuringATitleClickOrTypedSearchIsTold)
{
    KVOR_REQUIRE_FB_SERVER(shared);
    FakeSystemctl fake;
    fake.set(QStringLiteral("loadstate"), QStringLiteral("not-found"));
    KXdbmsgInitialize();
    fbtest::PrivateServer server;
    ASSERT_TRUE(server.started());
    const fbtest::ServerInfo &s = server.info;
    db::Database d;
    db::Transaction tr;
    createOnServer(s, "gridbox", d, tr);
    ExecSqlRowsAffected(QStringLiteral("create table POLOZKA (ID integer, NAZEV varchar(200))"), &d);
    tr.commitRetaining();
    // Only the last record's name begins with Z: a search for it reads every record.
    ExecSqlRowsAffected(QStringLiteral("execute block as declare i integer = 1; begin while (i <= 20000) do begin "
                                       "insert into POLOZKA values (:i, iif(:i = 20000, 'Zeman', 'Adámek ' || "
                                       "lpad(:i, 150, '.'))); i = i + 1; end end"),
                        &d);
    tr.commitRetaining();

    struct Case {
        const char *name;
        bool secondGeneration;
        bool typed;
    };
    const Case cases[] = {
        {"první generace, klik na titulek", false, false},
        {"první generace, psané hledání", false, true},
        {"druhá generace, klik na titulek", true, false},
        {"druhá generace, psané hledání", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(700, 300);
        db::SqlDataSet ds;
        ds.setDatabase(&d);
        ds.setSelectSQL(QStringLiteral("select ID, NAZEV from POLOZKA order by ID"));
        grid::DataGrid *g = nullptr;
        ADBGrid::TADBGrid *first = nullptr;
        ADBGrid20::TADBGrid20 *second = nullptr;
        if (c.secondGeneration)
            g = second = new ADBGrid20::TADBGrid20(&window);
        else
            g = first = new ADBGrid::TADBGrid(&window);
        g->resize(700, 300);
        g->setDataSet(&ds);
        ds.open();
        window.show();
        settle();
        const int nazev = columnOf(*g, QStringLiteral("NAZEV"));
        if (c.typed) {
            // The search column is chosen by a title click while the server is there.
            if (first) {
                first->setColumnsSort(false);
                clickTitle(*g, nazev);
            } else {
                second->ColumnsSort = false;
                clickTitle(*g, nazev);
            }
            settle();
            g->setFocus();
        }
        ASSERT_LT(ds.recordCount(), 20000);
        msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });

        server.kill();
        if (c.typed)
            typeKey(*g, QLatin1Char('Z'));
        else
            clickTitle(*g, nazev);
        settle();

        ASSERT_EQ(boxes.requests().size(), 1);
        const QString text = boxes.requests()[0].text;
        EXPECT_TRUE(text.contains(QStringLiteral("Spojení se serverem bylo přerušeno!"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("connection"))) << text.toStdString();
        // The grid shows what it held, or the box says that its data were closed.
        if (!ds.active())
            EXPECT_TRUE(text.contains(QStringLiteral("uzavřena"))) << text.toStdString();
        else
            EXPECT_GT(ds.recordCount(), 0);
        delete g;
        ds.close();
        ASSERT_TRUE(server.relaunch());
        ASSERT_TRUE(EnsureFirebirdConnected(&d));
    }
    d.dropDatabase();
}
