// The first-generation grid over a real embedded database: the model and the cursor, painting,
// sorting on the server, marking, the stored layout, finding and the key commands.

#include "tests/components/grids/GridFixture.h"

#include "components/FindDialog.h"
#include "components/GridLayout.h"
#include "components/fColumnManager.h"
#include "components/fDebugWnd.h"
#include "components/fRecordInfo.h"
#include "platform/data/DataSetRows.h"
#include "platform/dialogs/MessageBox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QToolButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace gridtest;
using ADBGrid::TADBGrid;

namespace {

// Drives a grid with simulated keys, clicks and grabbed images over a real database, then checks
// the grid, its data set and the stored rows against one another. A test builds a GridDb with a
// number of records, lets Shown attach, open and show the grid, and acts on either side to see the
// other follow. The GridDb is declared first, so that the grid is destroyed before the data it
// shows. Handlers for message boxes and modal windows must be in place before the call that opens
// one, because that call returns only after the answer. The logins for marking and for stored
// layouts are global, so a value set by one test outlives its grid.
struct Shown {
    // The size matters to the tests: the grid fetches records as its view needs them, so the
    // height decides how many are read at first. The data set is attached before it is opened, and
    // the few rounds of event processing let layout and painting settle before a test measures
    // positions or grabs an image.
    explicit Shown(GridDb &d, int width = 1000, int height = 700)
    {
        grid.setObjectName(QStringLiteral("grdData"));
        grid.resize(width, height);
        grid.setDataSet(&d.ds);
        d.ds.open();
        grid.show();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    TADBGrid grid;
};

// Gives the column's present index, or -1 when the search leaves it unset. An index goes stale
// once columns are inserted or rebuilt, so tests that change the columns ask again.
int columnOf(const TADBGrid &g, const QString &field)
{
    int i = -1;
    g.FindColumnWithFieldName(field, i);
    return i;
}

QString nazev(db::DataSet &ds)
{
    return ds.fieldByName(QStringLiteral("NAZEV"))->asString();
}

// Reads the current record, whatever its position. In the fixture's own order ID equals the record
// number, while NAZEV runs the other way: with 5 records, record 1 is "Položka 000005". Sorting by
// NAZEV therefore turns the order round, and the expected positions in the sorting tests follow
// from that.
int id(db::DataSet &ds)
{
    return ds.fieldByName(QStringLiteral("ID"))->asInteger();
}

} // namespace

TEST(GridModel, ReadsByPositionAndFollowsTheCursorBothWays)
{
    GridDb d(300);
    Shown s(d);
    TADBGrid &g = s.grid;
    // The row count of the model is the number of records fetched so far, not the size of the
    // result. It grows as the view or the cursor reaches further, hence a range here and not an
    // exact number.
    const int first = g.model()->rowCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 300); // fetched as the view needs
    EXPECT_EQ(g.currentRow(), 0);

    // A record read by position leaves the cursor alone.
    d.ds.fetchUpTo(9);
    {
        // Positions count from 0 and recNo() from 1, so position 5 holds the record with ID 6.
        // While the scope lives, field reads give that record; when it ends they give the cursor's
        // record again, which the check of recNo() below relies on.
        db::DrawnRecordScope scope(d.ds, 5);
        ASSERT_TRUE(scope.valid());
        EXPECT_EQ(id(d.ds), 6);
    }
    EXPECT_EQ(d.ds.recNo(), 1);
    EXPECT_EQ(d.ds.valueAt(9, 0).toInt(), 10);
    // A position beyond the end yields an invalid scope and no exception, so a caller has to test
    // valid() before reading fields.
    EXPECT_FALSE(db::DrawnRecordScope(d.ds, 100000).valid());

    // Cursor to grid.
    d.ds.setRecNo(250);
    EXPECT_EQ(g.currentRow(), 249);
    EXPECT_GE(g.model()->rowCount(), 250);
    // Grid to cursor, by keys.
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(d.ds.recNo(), 251);
    QTest::keyClick(&g, Qt::Key_End);
    QApplication::processEvents();
    // The explicit last() makes the two checks below independent of how far the End key got, since
    // End can reach only the rows the model has at that moment.
    d.ds.last();
    EXPECT_EQ(g.model()->rowCount(), 300);
    EXPECT_EQ(g.currentRow(), 299);
    // Scrolling to the end fetches everything.
    GridDb d2(2000);
    Shown s2(d2);
    s2.grid.scrollToBottom();
    // One scroll reaches only the end of what is fetched, which then triggers the next portion, so
    // it is repeated. The limit of 50 rounds turns a grid that stops fetching into a failed
    // expectation instead of an endless loop.
    for (int i = 0; i < 50 && !d2.ds.allFetched(); ++i) {
        s2.grid.scrollToBottom();
        QApplication::processEvents();
    }
    EXPECT_TRUE(d2.ds.allFetched());
    EXPECT_EQ(s2.grid.model()->rowCount(), 2000);

    // A reopen is a new set of records.
    d.ds.close();
    // Closing must empty the model at once; rows left over would make the view ask for records
    // that no longer exist.
    EXPECT_EQ(g.model()->rowCount(), 0);
    d.ds.open();
    EXPECT_EQ(g.currentRow(), 0);
    // A click on a row makes its record current.
    const QRect r = g.visualRect(g.model()->index(3, 1));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(d.ds.recNo(), 4);
}

TEST(GridPainting, AlternateMarkedAndSelectedRowsInAnImage)
{
    GridDb d(40);
    // The mark is inserted before Shown opens the data set, so it is already part of the records
    // when they are first read and no refresh is needed.
    d.t.exec(QStringLiteral("insert into VYBER (UZIV, ID) values ('TESTER', 3)"));
    Shown s(d, 600, 400);
    TADBGrid &g = s.grid;
    g.SelectionProperties()->Pouzij = true;
    g.SelectionProperties()->SloupecOznacujiciVyber = QStringLiteral("OZNACEN");
    const QColor alt(200, 230, 255);
    g.setAlternateRowColor(alt);
    d.ds.setRecNo(5);
    QApplication::processEvents();
    const QImage image = g.viewport()->grab().toImage();
    // Samples one background pixel of a row from the image grabbed above. Three pixels in from the
    // right edge avoids the line between cells, and two below the top avoids the text. Positions
    // come from the live grid, so the image and the scroll position must belong together; that is
    // why a second image is taken after scrolling.
    auto colourOfRow = [&](int row) {
        const QRect r = g.visualRect(g.model()->index(row, columnOf(g, QStringLiteral("NAZEV"))));
        return image.pixelColor(r.right() - 3, r.top() + 2);
    };
    // Rows count from 0, so row r shows record r + 1. Even records take the alternate colour;
    // record 3 is odd and would be plain, but its mark colours it, and the current record takes
    // the highlight.
    EXPECT_EQ(colourOfRow(0), g.palette().color(QPalette::Base));       // record 1
    EXPECT_EQ(colourOfRow(1), alt);                                      // record 2
    EXPECT_EQ(colourOfRow(2), ADBGridAddons::SelectedRowColor);          // record 3 is marked
    EXPECT_EQ(colourOfRow(4), g.palette().color(QPalette::Highlight));  // current record 5
    EXPECT_EQ(colourOfRow(5), alt);                                      // record 6
    // The selected row shows no lines between its cells; other rows do.
    const QRect sel = g.visualRect(g.model()->index(4, columnOf(g, QStringLiteral("NAZEV"))));
    EXPECT_EQ(image.pixelColor(sel.right(), sel.center().y()), g.palette().color(QPalette::Highlight));
    const QRect plain = g.visualRect(g.model()->index(0, columnOf(g, QStringLiteral("NAZEV"))));
    EXPECT_NE(image.pixelColor(plain.right(), plain.center().y()), g.palette().color(QPalette::Base));

    // The colour stays with the record after scrolling by one row.
    g.verticalScrollBar()->setValue(1);
    QApplication::processEvents();
    const QImage scrolled = g.viewport()->grab().toImage();
    const QRect r2 = g.visualRect(g.model()->index(1, columnOf(g, QStringLiteral("NAZEV"))));
    EXPECT_EQ(scrolled.pixelColor(r2.right() - 3, r2.top() + 2), alt);

    // A throwing draw event does not escape painting.
    g.OnDrawColumnCell = [](TADBGrid *, const QRect &, int, int, grid::DrawState) { throw std::runtime_error("x"); };
    EXPECT_NO_THROW(g.viewport()->grab());
    g.OnDrawColumnCell = nullptr;
}

TEST(GridPainting, TitleRowShowsArrowAndPaperclip)
{
    GridDb d(10);
    Shown s(d, 600, 300);
    TADBGrid &g = s.grid;
    QList<grid::Column> cols = g.columns();
    // This column is put in at index 0 and moves the others one to the right, so the index of
    // NAZEV is looked up only after setColumns().
    grid::Column clip;
    clip.fieldName = QStringLiteral("c_Prilohy");
    clip.width = 40;
    cols.insert(0, clip);
    g.setColumns(cols);
    ASSERT_TRUE(g.SortColumns(columnOf(g, QStringLiteral("NAZEV")), 2));
    QApplication::processEvents();
    const QImage title = g.horizontalHeader()->grab().toImage();
    // Looks for a pixel with a grey value under 110 in a vertical strip of the title image, x1
    // excluded. It tells that something dark is drawn there, not what shape it has.
    auto hasDarkPixel = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < title.height(); ++y)
                if (qGray(title.pixel(x, y)) < 110)
                    return true;
        return false;
    };
    const int c0 = g.horizontalHeader()->sectionViewportPosition(0);
    // The clip is centred in its column: with a width of 40 the centre lies at 20, and the strip
    // takes 8 pixels to each side, from 12 to 28.
    EXPECT_TRUE(hasDarkPixel(c0 + 20 - 8, c0 + 20 + 8)); // the paperclip
    const int n = columnOf(g, QStringLiteral("NAZEV"));
    const int right = g.horizontalHeader()->sectionViewportPosition(n) + g.column(n).width;
    // The arrow sits at the right end of the title. The strip starts 13 + 2 = 15 pixels before the
    // edge and stops 2 pixels short of it, which keeps the dividing line out of the test.
    EXPECT_TRUE(hasDarkPixel(right - AKvorDbGrid::SortArrowWidth - 2, right - 2)); // the arrow
    EXPECT_EQ(AKvorDbGrid::SortArrowWidth, 13);
}

TEST(GridSorting, TitleClicksSortOnTheServerAndRelocate)
{
    GridDb d(300);
    Shown s(d);
    TADBGrid &g = s.grid;
    // Record 100 has ID 100 before the sort. The value is remembered through the ID, because the
    // record number is what the sort changes.
    d.ds.setRecNo(100);
    const int n = columnOf(g, QStringLiteral("NAZEV"));
    // Ten pixels into the section keeps the click away from the title's edge, where a press begins
    // resizing the column instead of sorting.
    const int section = g.horizontalHeader()->sectionViewportPosition(n) + 10;
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(section, 5));
    // The new key goes in front of the former order, which stays behind it and decides between
    // equal names.
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("P.NAZEV, p.ID"));
    EXPECT_TRUE(g.FSortAZ);
    EXPECT_TRUE(g.FDrawArrow);
    EXPECT_EQ(g.FSortIndex, n);
    EXPECT_EQ(id(d.ds), 100); // the same record, now at another place
    // NAZEV rises as ID falls, so ID 300 comes first and ID 100 is at 300 - 100 + 1 = 201, which
    // is row 200 of the grid.
    EXPECT_EQ(d.ds.recNo(), 201);
    EXPECT_EQ(g.currentRow(), 200);
    EXPECT_EQ(g.FindField(), QStringLiteral("NAZEV"));
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(section, 5));
    // A second click on the same title turns the direction of the key already there; the key is
    // not added again.
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("P.NAZEV DESC, p.ID"));
    EXPECT_FALSE(g.FSortAZ);
    EXPECT_EQ(id(d.ds), 100);
    d.ds.first();
    EXPECT_EQ(id(d.ds), 1);
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(section, 5));
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("P.NAZEV, p.ID"));
    d.ds.first();
    EXPECT_EQ(id(d.ds), 300);

    // An expression is sorted by its name; a calculated column without origin leaves the
    // statement and shows no arrow.
    const int mark = columnOf(g, QStringLiteral("OZNACEN"));
    EXPECT_TRUE(g.SortColumns(mark, 2));
    // Sorting by another column keeps the earlier key as the second one, so the clause builds up a
    // history of sorted columns with the newest in front.
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("OZNACEN, P.NAZEV, p.ID"));
    const QString before = d.ds.selectText();
    d.ds.fieldByName(QStringLiteral("OZNACEN"))->setKind(db::FieldKind::Calculated);
    // The result is true although nothing was sorted: a calculated column is not a failure. A
    // caller that needs to know whether the order changed cannot go by this result.
    EXPECT_TRUE(g.SortColumns(mark, 2));
    EXPECT_EQ(d.ds.selectText(), before);
    EXPECT_FALSE(g.FDrawArrow);
}

// Names in the connection's character set: found, shown as titles and sorted by.
TEST(GridSorting, CzechColumnNamesAndAliases)
{
    GridDb d(30);
    // The names must be switched before Shown opens the data set, since the columns are made from
    // the fields of the opened statement.
    d.useCzechNames();
    Shown s(d);
    TADBGrid &g = s.grid;
    const int male = columnOf(g, QStringLiteral("Malé"));
    ASSERT_GE(male, 0);
    EXPECT_GE(columnOf(g, QStringLiteral("Počet")), 0);
    EXPECT_EQ(g.column(male).title, QStringLiteral("Malé"));
    EXPECT_EQ(g.model()->headerData(male, Qt::Horizontal).toString(), QStringLiteral("Malé"));
    d.ds.setRecNo(10);
    const int x = g.horizontalHeader()->sectionViewportPosition(male) + 10;
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    // Names outside plain upper-case ASCII must be quoted in the statement, otherwise the server
    // would fold or refuse them. The alias is quoted as well as the column, also in the former key
    // at the end.
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("\"č\".\"Malé\", \"č\".ID"));
    EXPECT_EQ(g.FSortIndex, male);
    EXPECT_EQ(id(d.ds), 10);
    d.ds.first();
    EXPECT_EQ(id(d.ds), 30);
}

TEST(GridSorting, FailuresKeepTheFormerStatement)
{
    GridDb d(20);
    Shown s(d);
    TADBGrid &g = s.grid;
    const QString before = d.ds.selectText();
    // The server refuses the new key: the former statement is back and open.
    d.ds.fieldByName(QStringLiteral("NAZEV"))->setOrigin(QStringLiteral("P.NEEXISTUJE"));
    EXPECT_FALSE(g.SortColumns(columnOf(g, QStringLiteral("NAZEV")), 2));
    EXPECT_EQ(d.ds.selectText(), before);
    EXPECT_TRUE(d.ds.active());
    // A name that cannot be a column is refused before anything changes.
    msgbox::ScopedAnswerer answers([](const msgbox::Request &) { return msgbox::kIdOk; });
    d.ds.fieldByName(QStringLiteral("NAZEV2"))->setOrigin(QStringLiteral("P.X.Y"));
    EXPECT_ANY_THROW(g.SortColumns(columnOf(g, QStringLiteral("NAZEV2")), 2));
    ASSERT_EQ(answers.requests().size(), 1);
    EXPECT_EQ(answers.requests()[0].text, QStringLiteral("Chyba v třídění!"));
    EXPECT_EQ(d.ds.selectText(), before);
}

TEST(GridSorting, FastSortAboveTheLimitShowsTheFirstRecord)
{
    GridDb d(50001);
    Shown s(d, 600, 300);
    TADBGrid &g = s.grid;
    g.setFastSort(true);
    // Relocation would have to fetch nearly everything: ID 10 lands at 50001 - 10 + 1 = 49992
    // after the sort. With fast sort on, the cursor stays at the first record instead and most of
    // the result remains unfetched, as the last check shows.
    d.ds.setRecNo(10);
    ASSERT_TRUE(g.SortColumns(columnOf(g, QStringLiteral("NAZEV")), 2));
    EXPECT_EQ(d.ds.recNo(), 1);
    EXPECT_EQ(id(d.ds), 50001);
    // Only this sort left the relocation out; the setting itself stays on.
    EXPECT_TRUE(g.DoLocate());
    EXPECT_FALSE(d.ds.allFetched());
}

namespace {
// Sets up what the marking commands need: the user, the table that holds the marks, the field of
// the data set that shows a mark and the field that identifies a record. The login must equal the
// UZIV parameter of the fixture's select, or the grid would write marks that its own records do
// not show. It is not part of the grid, so it stays set after the grid is gone.
void useMarking(TADBGrid &g)
{
    ADBGridAddons::SelectionUserLogin = QStringLiteral("TESTER");
    auto *p = g.SelectionProperties();
    p->Pouzij = true;
    p->TabulkaVyberu = QStringLiteral("VYBER");
    p->SloupecOznacujiciVyber = QStringLiteral("OZNACEN");
    p->SloupecPrimarnihoKlice = QStringLiteral("ID");
}
// Counts the marks of this user alone, so that marks of others can be checked apart from it.
const QString kMarks = QStringLiteral("select count(*) from VYBER where UZIV = 'TESTER'");
} // namespace

TEST(GridMarking, F11TogglesAndMovesOnInTheDefaultUpdateTransaction)
{
    GridDb d(30);
    Shown s(d);
    TADBGrid &g = s.grid;
    useMarking(g);
    QToolBar bar;
    QMenu menu;
    g.SelectionProperties()->PolozkaMenu = &menu;
    ASSERT_TRUE(g.SelectionProperties()->AddMenuControls(nullptr, &menu));
    // Three commands and one separator.
    EXPECT_EQ(menu.actions().size(), 4);

    // The host has an insert of its own pending in the shared transaction.
    db::Query host;
    host.setDatabase(&d.t.database);
    host.setSQL(QStringLiteral("insert into POLOZKA (ID, NAZEV) values (1000, 'Hostitel')"));
    // The host leaves its insert uncommitted on purpose: it becomes visible to committedCount()
    // only if something else commits the same transaction.
    host.execQuery();

    g.setFocus();
    d.ds.setRecNo(3);
    QTest::keyClick(&g, Qt::Key_F11);
    EXPECT_EQ(d.committedCount(kMarks), 1); // committed at once
    EXPECT_EQ(d.ds.recNo(), 4);             // moved on
    // The key moved the cursor to record 4, so it is set back, both to see the mark in the re-read
    // record and to make the second F11 act on record 3 again.
    d.ds.setRecNo(3);
    EXPECT_TRUE(d.ds.fieldByName(QStringLiteral("OZNACEN"))->asBoolean());
    QTest::keyClick(&g, Qt::Key_F11);
    EXPECT_EQ(d.committedCount(kMarks), 0);

    // Marking commits the shared transaction, retaining it: the host's insert went with it.
    EXPECT_TRUE(d.t.transaction.active());
    EXPECT_EQ(d.committedCount(QStringLiteral("select count(*) from POLOZKA where ID = 1000")), 1);

    // Without a login F11 does nothing.
    d.ds.open();
    ADBGridAddons::SelectionUserLogin.clear();
    QTest::keyClick(&g, Qt::Key_F11);
    EXPECT_EQ(d.committedCount(kMarks), 0);
}

TEST(GridMarking, MarkAllAndUnmarkAll)
{
    GridDb d(25);
    d.t.exec(QStringLiteral("insert into VYBER (UZIV, ID) values ('TESTER', 7)"));
    d.t.exec(QStringLiteral("insert into VYBER (UZIV, ID) values ('JINY', 7)"));
    d.t.exec(QStringLiteral("insert into VYBER (UZIV, ID) values ('TESTER', 999)")); // not shown
    Shown s(d);
    TADBGrid &g = s.grid;
    useMarking(g);
    d.ds.setRecNo(12);
    g.SelectionProperties()->MarkAllVisibleExecute();
    // 25 records are shown and one of them, 7, was marked before, so it must not be counted or
    // inserted twice: 25 marks, plus the one for 999, which no shown record has.
    EXPECT_EQ(d.committedCount(kMarks), 26);
    EXPECT_EQ(d.ds.recNo(), 12);

    {
        msgbox::ScopedAnswerer no([](const msgbox::Request &) { return msgbox::kIdNo; });
        g.SelectionProperties()->UnmarkAllExecute();
        ASSERT_EQ(no.requests().size(), 1);
        EXPECT_EQ(no.requests()[0].text, ADBGridAddons::kUnmarkAllQuestion);
        EXPECT_EQ(no.requests()[0].caption, QStringLiteral("Dotaz"));
    }
    EXPECT_EQ(d.committedCount(kMarks), 26);
    {
        // The question depends on the name of the mark table; this name has a wording of its own.
        // The usual name is put back before the marks are counted and deleted further on.
        g.SelectionProperties()->TabulkaVyberu = QStringLiteral("zmena_vyber");
        msgbox::ScopedAnswerer no([](const msgbox::Request &) { return msgbox::kIdNo; });
        g.SelectionProperties()->UnmarkAllExecute();
        ASSERT_EQ(no.requests().size(), 1);
        EXPECT_EQ(no.requests()[0].text, QStringLiteral("Opravdu si přejete odznačit veškeré skladové pohyby všech typů "
                                                         "a na všech skladových místech?"));
        g.SelectionProperties()->TabulkaVyberu = QStringLiteral("VYBER");
    }
    // An empty data set (a NULL current mark) can still be unmarked.
    d.ds.close();
    d.ds.setMainWhereClause(QStringLiteral("p.ID < 0"));
    d.ds.open();
    {
        msgbox::ScopedAnswerer yes([](const msgbox::Request &) { return msgbox::kIdYes; });
        g.SelectionProperties()->UnmarkAllExecute();
    }
    // Unmarking goes by user and not by what is shown: all 26 marks are gone although the data set
    // has no record, including the one for 999.
    EXPECT_EQ(d.committedCount(kMarks), 0);
    EXPECT_EQ(d.committedCount(QStringLiteral("select count(*) from VYBER")), 1); // another user's mark

    // A failing whole marking is silent.
    d.ds.close();
    d.ds.setMainWhereClause(QString());
    d.ds.open();
    // The table does not exist, so the statement fails for the records. The answerer is there to
    // prove that no message box came up.
    g.SelectionProperties()->TabulkaVyberu = QStringLiteral("NENI_TABULKA");
    msgbox::ScopedAnswerer errors([](const msgbox::Request &) { return msgbox::kIdOk; });
    g.SelectionProperties()->MarkAllVisibleExecute();
    EXPECT_EQ(errors.requests().size(), 0);
    EXPECT_EQ(d.committedCount(kMarks), 0);
    // A table name that is no identifier reaches the statement only quoted, as a name.
    g.SelectionProperties()->TabulkaVyberu = QStringLiteral("VYBER; delete from POLOZKA");
    g.SelectionProperties()->MarkAllVisibleExecute();
    EXPECT_EQ(errors.requests().size(), 0);
    EXPECT_EQ(d.committedCount(QStringLiteral("select count(*) from POLOZKA")), 25);
}

namespace {
// Moves the cursor to the record and leaves it there. The answer comes from the data set and not
// from the table, which matters where another connection has changed the table since the record
// was read.
bool markedInGrid(GridDb &d, int record)
{
    d.ds.setRecNo(record);
    return d.ds.fieldByName(QStringLiteral("OZNACEN"))->asBoolean();
}
} // namespace

// Record 7 is marked by another connection after the grid read it, or its mark cannot be deleted
// (a trigger refuses it once ZAMEK has a row): every command skips that record silently and
// keeps the others; unmarking all is one statement, undone whole and told.
TEST(GridMarking, OneFailingRecordIsSkippedSilently)
{
    GridDb d(25);
    d.t.exec(QStringLiteral("create table ZAMEK (X integer)"));
    d.t.exec(QStringLiteral("create exception E_VYBER 'Záznam 7 nelze odznačit'"));
    // The trigger holds back only record 7, and only after ZAMEK has a row, so the first steps can
    // still delete marks freely.
    d.t.exec(QStringLiteral("create trigger VYBER_BD for VYBER before delete as begin "
                            "if (old.ID = 7 and exists(select 1 from ZAMEK)) then exception E_VYBER; end"));
    Shown s(d);
    TADBGrid &g = s.grid;
    useMarking(g);
    QMenu menu;
    g.SelectionProperties()->PolozkaMenu = &menu;
    ASSERT_TRUE(g.SelectionProperties()->AddMenuControls(nullptr, &menu));
    // One answerer collects the boxes of the whole test. The count of 2 near the end therefore
    // also proves that the skipped records of all the earlier steps raised none.
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdYes; });
    const QString seven = QStringLiteral("select count(*) from VYBER where UZIV = 'TESTER' and ID = 7");

    // Mode 0, mark: 7 fails and the cursor still moves on.
    d.otherExec(QStringLiteral("insert into VYBER (UZIV, ID) values ('TESTER', 7)"));
    g.setFocus();
    d.ds.setRecNo(7);
    QTest::keyClick(&g, Qt::Key_F11);
    EXPECT_EQ(d.ds.recNo(), 8);
    EXPECT_EQ(d.committedCount(kMarks), 1);

    // Mode 2 (Ctrl+F11) over a data set that shows 7 unmarked.
    d.otherExec(QStringLiteral("delete from VYBER"));
    d.ds.close();
    d.ds.open();
    d.otherExec(QStringLiteral("insert into VYBER (UZIV, ID) values ('TESTER', 7)"));
    d.ds.setRecNo(12);
    QTest::keyClick(&g, Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(d.committedCount(kMarks), 25);
    EXPECT_EQ(d.ds.recNo(), 12);

    // Mode 1 over all marked records: 7 cannot be unmarked, the rest are.
    d.otherExec(QStringLiteral("insert into ZAMEK values (1)"));
    g.SelectionProperties()->ApplyMarking(1);
    EXPECT_EQ(d.committedCount(kMarks), 1);
    EXPECT_EQ(d.committedCount(seven), 1);

    // Mode 1 again: 3, marked elsewhere meanwhile, fails to be marked, 7 fails to be unmarked.
    d.otherExec(QStringLiteral("insert into VYBER (UZIV, ID) values ('TESTER', 3)"));
    g.SelectionProperties()->ApplyMarking(1);
    EXPECT_EQ(d.committedCount(kMarks), 25);
    // Records that failed must still show what the table holds. Record 3 was not marked by the
    // grid, yet it has to appear marked after the command.
    EXPECT_TRUE(markedInGrid(d, 3));
    EXPECT_TRUE(markedInGrid(d, 7));
    EXPECT_TRUE(markedInGrid(d, 20));

    // Mode 0, unmark: F11 on 7 fails and moves on.
    d.ds.setRecNo(7);
    QTest::keyClick(&g, Qt::Key_F11);
    EXPECT_EQ(d.ds.recNo(), 8);
    EXPECT_EQ(d.committedCount(seven), 1);

    // Mode 3 (Shift+F11, answered Yes) is one statement: its failure undoes it whole, and the
    // user who confirmed it is told that the marks stay.
    QTest::keyClick(&g, Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_EQ(d.committedCount(kMarks), 25);
    // The first box is the question and the second the failure, which passes on the text of the
    // server's exception. Had the single delete been undone only in part, the count above would be
    // below 25.
    ASSERT_EQ(boxes.requests().size(), 2);
    EXPECT_EQ(boxes.requests()[0].caption, QStringLiteral("Dotaz"));
    EXPECT_TRUE(boxes.requests()[1].text.startsWith(QStringLiteral("Označení záznamů nebylo zrušeno.")));
    EXPECT_TRUE(boxes.requests()[1].text.contains(QStringLiteral("Záznam 7 nelze odznačit")));
}

namespace {
// The host's login and program of stored layouts, for one test.
struct LayoutOwner {
    // Setting the values here and clearing them in the destructor also covers a test that leaves
    // early through an ASSERT. Declared before the form, the owner outlives the grids on it, so
    // their destructors still find a login to save under.
    LayoutOwner()
    {
        ADBGrid::GridUserLogin = QStringLiteral("TESTER");
        ADBGrid::GridProgramCode = QStringLiteral("TEST");
    }
    ~LayoutOwner()
    {
        ADBGrid::GridUserLogin.clear();
        ADBGrid::GridProgramCode.clear();
    }
};
} // namespace

TEST(GridLayoutStore, SavedOnDestructionReadOnShowCorruptKeepsDesigned)
{
    GridDb d(10);
    LayoutOwner owner;
    QWidget form;
    form.setObjectName(QStringLiteral("frmSubjekty"));
    {
        auto *g = new TADBGrid(&form);
        g->setObjectName(QStringLiteral("grdData"));
        g->setGridAddName(QStringLiteral("X"));
        g->setDataSet(&d.ds);
        d.ds.open();
        // The stored row is found by this name, built from the names of the window and the grid
        // and the added name. Changing one of them makes the grid look for a different layout.
        EXPECT_EQ(g->GetIdentifiName(), QStringLiteral("frmSubjekty_grdData_X"));
        g->LoadOrSaveColumnParams(false); // as when first shown: nothing stored yet
        g->p_ColumnVisible(QStringLiteral("NAZEV2"), false);
        g->setColumnWidthPx(0, 77);
        delete g;
    }
    const QString row = QStringLiteral("select count(*) from KVOR$PARAMS where UZIV = 'TESTER' and KOD_PROG = 'TEST' "
                                       "and SEKCE = 'GRIDCOLUMN' and NAZEV = 'frmSubjekty_grdData_X' and DATATYP = 'M'");
    EXPECT_EQ(d.committedCount(row), 1);
    {
        auto *g = new TADBGrid(&form);
        g->setObjectName(QStringLiteral("grdData"));
        g->setGridAddName(QStringLiteral("X"));
        // Switched off before loading, since fitting the columns to the grid would change the
        // stored width of 77.
        g->setColumnsResize(false);
        g->setDataSet(&d.ds);
        g->LoadOrSaveColumnParams(false);
        int i = -1;
        ASSERT_TRUE(g->FindColumnWithFieldName(QStringLiteral("NAZEV2"), i));
        EXPECT_FALSE(g->column(i).visible);
        EXPECT_EQ(g->column(0).width, 77);
        // With this set, destroying the grid removes the stored row instead of writing the present
        // columns over it, so the next grid begins with the designed ones.
        g->setDefaultColumn(true); // the user asked for the designed layout: the row goes
        delete g;
    }
    EXPECT_EQ(d.committedCount(row), 0);

    // A foreign or broken value keeps the designed columns.
    d.t.exec(QStringLiteral("insert into KVOR$PARAMS (UZIV, KOD_PROG, SEKCE, NAZEV, DATATYP, VALUE_M) values "
                            "('TESTER', 'TEST', 'GRIDCOLUMN', 'frmSubjekty_grdData_X', 'M', :V)"),
             {{QStringLiteral("V"), QStringLiteral("TPF0\x0bTDBGridColumns")}});
    {
        TADBGrid g(&form);
        g.setObjectName(QStringLiteral("grdData"));
        g.setGridAddName(QStringLiteral("X"));
        g.setDataSet(&d.ds);
        const int before = g.columnCount();
        g.LoadOrSaveColumnParams(false);
        EXPECT_EQ(g.columnCount(), before);
        EXPECT_FALSE(g.columnsDesigned());
        ADBGrid::GridUserLogin.clear(); // no save from this one
    }
    // A grid outliving its database does not touch it.
    {
        // The login is set again so that this grid would have reason to save. Without it the
        // destructor would skip saving anyway and the closed database would not be put to the
        // test.
        ADBGrid::GridUserLogin = QStringLiteral("TESTER");
        auto *g = new TADBGrid;
        g->setDataSet(&d.ds);
        d.ds.close();
        d.t.database.close();
        EXPECT_NO_THROW(delete g);
    }
    ADBGrid::GridUserLogin.clear();
    ADBGrid::GridProgramCode.clear();
}

// The usual window: it owns its data set, made first, and the grid; children go in the order
// they were made, so the data set is destroyed before the grid.
TEST(GridLayoutStore, SavedWhenTheWindowDestroysItsDataSetFirst)
{
    GridDb d(10);
    LayoutOwner owner;
    struct Window {
        explicit Window(GridDb &d)
        {
            form->setObjectName(QStringLiteral("frmPolozky"));
            // Made before the grid on the same parent, because Qt deletes children in the order
            // they were added. Swapping the two would destroy the grid first and miss the case
            // tested here.
            auto *ds = new db::SqlDataSet(form);
            ds->setDatabase(&d.t.database);
            ds->setSelectSQL(kSelect);
            ds->paramByName(QStringLiteral("UZIV")).setValue(QStringLiteral("TESTER"));
            grid = new TADBGrid(form);
            grid->setObjectName(QStringLiteral("grdData"));
            grid->setDataSet(ds);
            ds->open();
            grid->setColumnsResize(false); // the widths as stored, not stretched to the window
            form->resize(800, 400);
            form->show();
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
        }
        QWidget *form = new QWidget;
        TADBGrid *grid;
    };
    {
        Window w(d);
        const int c = columnOf(*w.grid, QStringLiteral("NAZEV2"));
        ASSERT_GE(c, 0);
        EXPECT_TRUE(w.grid->column(c).visible);
        // One hidden column and one odd width are enough to tell a restored layout from the
        // designed one. When the grid is destroyed its data set is gone, so the save cannot ask it
        // for anything.
        w.grid->p_ColumnVisible(QStringLiteral("NAZEV2"), false);
        w.grid->setColumnWidthPx(columnOf(*w.grid, QStringLiteral("NAZEV")), 131);
        w.form->close();
        delete w.form;
    }
    {
        Window w(d);
        EXPECT_FALSE(w.grid->column(columnOf(*w.grid, QStringLiteral("NAZEV2"))).visible);
        EXPECT_EQ(w.grid->column(columnOf(*w.grid, QStringLiteral("NAZEV"))).width, 131);
        ADBGrid::GridUserLogin.clear(); // no save from this one
        delete w.form;
    }
}

// A readable stored layout that names no field of the data set, or holds no column, is passed
// over silently like an unreadable one: the designed columns stay, and a grid left as they are
// writes nothing over the stored row.
TEST(GridLayoutStore, AStoredLayoutWithoutTheGridsFieldsKeepsTheDesignedColumns)
{
    GridDb d(10);
    LayoutOwner owner;
    QWidget form;
    form.setObjectName(QStringLiteral("frmSubjekty"));
    grid::Column foreign;
    foreign.fieldName = QStringLiteral("NENI");
    foreign.title = QStringLiteral("Cizí");
    foreign.width = 50;
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    // Two stored values, both readable: a single column whose field the data set lacks, and a
    // layout with no columns at all.
    for (const QString &stored : {GridLayout::WriteLayout({foreign}), GridLayout::WriteLayout({})}) {
        // The second pass overwrites the row of the first. The layout is placed straight between
        // the quotes of the statement, so this works only while its text holds no apostrophe.
        d.otherExec(QStringLiteral("update or insert into KVOR$PARAMS (UZIV, KOD_PROG, SEKCE, NAZEV, DATATYP, VALUE_M) "
                                   "values ('TESTER', 'TEST', 'GRIDCOLUMN', 'frmSubjekty_grdData', 'M', '%1')")
                        .arg(stored));
        auto *g = new TADBGrid(&form);
        g->setObjectName(QStringLiteral("grdData"));
        g->setDataSet(&d.ds);
        d.ds.open();
        const int designed = g->columnCount();
        g->LoadOrSaveColumnParams(false);
        EXPECT_EQ(g->columnCount(), designed);
        EXPECT_GE(columnOf(*g, QStringLiteral("NAZEV2")), 0);
        delete g;
        QString saved;
        // A separate connection sees committed data alone, so the value compared is the one that
        // really stayed in the table.
        d.withOtherConnection([&saved](db::Database &other) {
            saved = fbtest::scalar(other, QStringLiteral("select VALUE_M from KVOR$PARAMS where NAZEV = 'frmSubjekty_grdData'"))
                        .toString();
        });
        // Left as loaded, the grid wrote nothing over it.
        EXPECT_EQ(saved, stored);
    }
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST(GridFind, HotFindByTyping)
{
    GridDb d(300);
    Shown s(d);
    TADBGrid &g = s.grid;
    // With sorting by title switched off, a click on a title only chooses the column to search in
    // and the order of the records stays as it is.
    g.setColumnsSort(false);
    const int idCol = columnOf(g, QStringLiteral("ID"));
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.horizontalHeader()->sectionViewportPosition(idCol) + 5, 5));
    EXPECT_EQ(g.FindField(), QStringLiteral("ID"));
    g.setFocus();
    QTest::keyClicks(&g, QStringLiteral("12"));
    EXPECT_EQ(id(d.ds), 12);
    // The typed text takes the place of the column title while the search goes on. It has to be
    // given back once the text is empty, which the three backspaces check: "123" loses one
    // character at a time.
    EXPECT_EQ(g.column(idCol).title, QStringLiteral("12"));
    QTest::keyClicks(&g, QStringLiteral("a"));    // a letter in a number column
    EXPECT_EQ(g.HotText(), QStringLiteral("12"));
    QTest::keyClicks(&g, QStringLiteral("3"));
    EXPECT_EQ(id(d.ds), 123);
    QTest::keyClick(&g, Qt::Key_Backspace);
    QTest::keyClick(&g, Qt::Key_Backspace);
    QTest::keyClick(&g, Qt::Key_Backspace);
    EXPECT_EQ(g.HotText(), QString());
    EXPECT_EQ(g.column(idCol).title, QStringLiteral("ID"));
    // Backspace with nothing typed is reported as not used.
    EXPECT_FALSE(g.DoHotFind(QChar(8)));

    // Decimal number column: '.' enters ',' and a second comma is refused.
    const int cena = columnOf(g, QStringLiteral("CENA"));
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.horizontalHeader()->sectionViewportPosition(cena) + 5, 5));
    EXPECT_TRUE(g.DoHotFind(QLatin1Char('1')));
    EXPECT_TRUE(g.DoHotFind(QLatin1Char('.')));
    EXPECT_FALSE(g.DoHotFind(QLatin1Char(',')));
    EXPECT_EQ(g.HotText(), QStringLiteral("1,"));
    EXPECT_TRUE(g.DoHotFind(QLatin1Char('5')));
    // "1,5" is enough to find "1,50": the typed text is compared with the beginning of the
    // displayed value.
    EXPECT_EQ(d.ds.fieldByName(QStringLiteral("CENA"))->asString(), QStringLiteral("1,50"));
    QTest::keyClick(&g, Qt::Key_Down); // navigation resets it
    EXPECT_EQ(g.HotText(), QString());

    // Date column: 5.1 finds 05.01.2020 (row 4).
    const int datum = columnOf(g, QStringLiteral("DATUM"));
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.horizontalHeader()->sectionViewportPosition(datum) + 5, 5));
    EXPECT_FALSE(g.DoHotFind(QLatin1Char('x')));
    for (QChar c : QStringLiteral("5.1.2020"))
        g.DoHotFind(c);
    EXPECT_EQ(id(d.ds), 4);
}

TEST(GridFind, FindDialogAndNextMatch)
{
    GridDb d(50);
    Shown s(d);
    TADBGrid &g = s.grid;
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    EXPECT_FALSE(g.DoFind()); // no find column yet
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Není nastaven sloupec pro třídění!"));
    boxes.clear();

    g.setColumnsSort(false);
    g.setHotFind(false);
    const int n2 = columnOf(g, QStringLiteral("NAZEV2"));
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.horizontalHeader()->sectionViewportPosition(n2) + 5, 5));
    ASSERT_EQ(g.FindField(), QStringLiteral("NAZEV2"));

    // F3 opens the dialog; a full-text search for "á 2" finds "Druhá 2", then Ctrl+F3 goes on.
    int dialogs = 0;
    ModalAnswer<forms::Form> answer([&](forms::Form *f) {
        ++dialogs;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Hledání"));
        // Eleven of the 50 records contain this text: 2 and 20 to 29. A search from the beginning
        // of the value would find none of them, as each begins with "Druhá".
        f->findChild<QLineEdit *>(QStringLiteral("Edit"))->setText(QStringLiteral("á 2"));
        f->findChild<QCheckBox *>(QStringLiteral("FullText"))->setChecked(true);
        f->findChild<QPushButton *>(QStringLiteral("OK"))->click();
    });
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_F3);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(id(d.ds), 2);
    QTest::keyClick(&g, Qt::Key_F3, Qt::ControlModifier);
    // Ctrl+F3 repeats the last text and options without asking again, so the number of dialogs
    // stays at one.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(id(d.ds), 20);
    QTest::keyClick(&g, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(id(d.ds), 21);
    // After 21, eight more steps reach 29 and the ninth goes past the end to record 2.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(&g, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(id(d.ds), 2); // round to the start
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_TRUE(g.FullText());

    // The only match is the current record: it is found, tested last.
    d.ds.close();
    d.ds.setMainWhereClause(QStringLiteral("p.ID = 2"));
    d.ds.open();
    QTest::keyClick(&g, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_EQ(id(d.ds), 2);
}

TEST(GridFind, NotFoundAndLeadingZeros)
{
    GridDb d(50);
    Shown s(d);
    TADBGrid &g = s.grid;
    g.setColumnsSort(false);
    g.setHotFind(false);
    const int idCol = columnOf(g, QStringLiteral("ID"));
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.horizontalHeader()->sectionViewportPosition(idCol) + 5, 5));
    // The handler refers to this variable, so changing it later makes the same handler enter
    // another text. In a number column "007" finds 7 even without the full-text option: leading
    // zeros do not count.
    QString text = QStringLiteral("007");
    ModalAnswer<forms::Form> answer([&](forms::Form *f) {
        f->findChild<QLineEdit *>(QStringLiteral("Edit"))->setText(text);
        f->findChild<QCheckBox *>(QStringLiteral("FullText"))->setChecked(false);
        f->findChild<QPushButton *>(QStringLiteral("OK"))->click();
    });
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    EXPECT_TRUE(g.DoFind());
    EXPECT_EQ(id(d.ds), 7);
    text = QStringLiteral("xyz");
    EXPECT_FALSE(g.DoFind());
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Hledaný text nebyl nalezen."));
}

TEST(GridKeys, DumpsAndRecordInfo)
{
    GridDb d(5);
    Shown s(d);
    TADBGrid &g = s.grid;
    QStringList shown;
    ModalAnswer<TfrmDebugWnd> debug([&](TfrmDebugWnd *w) {
        shown << w->mem()->toPlainText();
        // The window is modal, so the key click returns only after this close; without it the test
        // would stop at the first dump.
        w->close();
    });
    g.setFocus();
    const auto all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    QTest::keyClick(&g, Qt::Key_Q, all);
    QTest::keyClick(&g, Qt::Key_R, all);
    QTest::keyClick(&g, Qt::Key_P, all);
    QTest::keyClick(&g, Qt::Key_F, all);
    QTest::keyClick(&g, Qt::Key_O, all);
    QTest::keyClick(&g, Qt::Key_I, all); // no ID_ field: nothing shown
    // Six keys were pressed and five windows came up, one for each of the first five keys, in that
    // order.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0], kSelect);
    EXPECT_EQ(shown[1], kSelect);
    EXPECT_EQ(shown[2], QStringLiteral("\nUZIV: TESTER"));
    EXPECT_TRUE(shown[3].contains(QStringLiteral("\nNAZEV: Položka 000005")));
    EXPECT_TRUE(shown[3].contains(QStringLiteral("\nNAZEV2: Druhá 1")));
    EXPECT_TRUE(shown[4].contains(QStringLiteral("\nNAZEV: \t\t\tP.NAZEV")));

    QStringList info;
    ModalAnswer<TfrmRecordInfo> infoWindow([&](TfrmRecordInfo *w) {
        info << w->findChild<QLabel *>(QStringLiteral("lblZMENIL"))->text()
             << w->findChild<QLabel *>(QStringLiteral("lblPROG_ZMEN"))->text();
        // A second request while it is open does nothing.
        TfrmRecordInfo::Show(QString(), QString(), QString(), QString());
        w->setModalResult(forms::mrOk);
    });
    g.ShowRecordInfo(nullptr);
    EXPECT_EQ(infoWindow.count, 1);
    EXPECT_EQ(info, (QStringList{QStringLiteral("novak"), QStringLiteral("KVOR")}));
}

TEST(GridWindows, ColumnManagerRebuildsTheColumns)
{
    GridDb d(5);
    ADBGrid::GridUserLogin = QStringLiteral("TESTER");
    ADBGrid::GridProgramCode = QStringLiteral("TEST");
    Shown s(d);
    TADBGrid &g = s.grid;
    g.setColumnsResize(false);
    g.p_ColumnVisible(QStringLiteral("NAZEV2"), false);
    ModalAnswer<TfrmColumnManager> manager([&](TfrmColumnManager *m) {
        auto *all = m->findChild<QListWidget *>(QStringLiteral("listAll"));
        auto *vis = m->findChild<QListWidget *>(QStringLiteral("listVis"));
        EXPECT_EQ(all->count(), d.ds.fieldCount());
        vis->clear();
        for (const char *name : {"NAZEV", "NAZEV", "NAZEV2"}) {
            // Comparing the beginning alone would also accept NAZEV2 when NAZEV is wanted, so the
            // length has to match too.
            for (int i = 0; i < all->count(); ++i)
                if (all->item(i)->text().startsWith(QLatin1String(name)) && all->item(i)->text().size() == int(strlen(name)))
                    all->setCurrentRow(i);
            m->btnAddClick(m);
        }
        QTest::keyClick(m, Qt::Key_F12);
    });
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_EQ(manager.count, 1);
    QStringList fields;
    for (const grid::Column &c : g.columns())
        fields << c.fieldName + (c.visible ? QString() : QStringLiteral("(hidden)"));
    // The same field may be shown twice. The column that was hidden before is kept as hidden
    // behind the chosen ones, so NAZEV2 appears once visible and once hidden.
    EXPECT_EQ(fields, (QStringList{QStringLiteral("NAZEV"), QStringLiteral("NAZEV"), QStringLiteral("NAZEV2"),
                                   QStringLiteral("NAZEV2(hidden)")}));
    // A field that was hidden comes back with display width × average character width.
    EXPECT_EQ(g.column(2).width, 40 * g.fontMetrics().averageCharWidth());
    // The grid is destroyed only at the end of the test, after the login is cleared, so it saves
    // no layout.
    ADBGrid::GridUserLogin.clear();
    ADBGrid::GridProgramCode.clear();
}

TEST(GridMouse, DraggingATitleEdgeMovesTheNeighbourAndClicksOnTheCurrentRowRaiseTheHint)
{
    GridDb d(20);
    Shown s(d, 600, 300);
    TADBGrid &g = s.grid;
    g.setColumnsResize(false);
    QList<grid::Column> cols = g.columns().mid(0, 3);
    for (grid::Column &c : cols)
        c.width = 100;
    g.setColumns(cols);
    QApplication::processEvents();
    QWidget *header = g.horizontalHeader()->viewport();
    // Drag the right edge of column 0 from x 100 to x 40.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(99, 5));
    QTest::mouseMove(header, QPoint(70, 5));
    QTest::mouseMove(header, QPoint(39, 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(39, 5));
    EXPECT_EQ(g.column(0).width, 40);
    EXPECT_EQ(g.column(1).width, 160);
    EXPECT_TRUE(g.ColumnWidthChangedByUser);

    int hints = 0, doubles = 0;
    g.OnHintFormShow = [&](QObject *) { ++hints; };
    g.OnDblClick = [&](QObject *) { ++doubles; };
    const QRect r = g.visualRect(g.model()->index(2, 1));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
    // The first click only makes the row current. The hint belongs to a click on a row that
    // already was.
    EXPECT_EQ(hints, 0);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center()); // the current row again
    EXPECT_EQ(hints, 1);
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(60, 5));
    g.setDblClickOnTitle(false);
    QTest::mouseDClick(header, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(doubles, 1);
}

TEST(GridCommands, RecordInfoActionAndMarkingMenus)
{
    GridDb d(5);
    Shown s(d);
    TADBGrid &g = s.grid;
    QWidget window;
    auto *bar = new QToolBar(&window);
    auto *button = new QToolButton(bar);
    bar->addWidget(button);
    QObject actions;
    auto *old = new QAction(&actions);
    // The new action takes over this category, so a host that switches its actions by category
    // handles it like the existing one.
    old->setProperty("category", QStringLiteral("DataEmpty"));
    auto *menu = new QMenu(&window);
    auto *item = menu->addMenu(QStringLiteral("Záznam"));
    menu->addAction(QStringLiteral("Konec"));
    g.CreateMenu(button, item, &actions, 7);
    g.CreateMenu(button, item, &actions, 7); // a second call adds nothing
    auto *info = actions.findChild<QAction *>(QStringLiteral("aInfoOZaznamu"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text(), QStringLiteral("Informace o záznamu"));
    EXPECT_EQ(info->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
    EXPECT_EQ(info->property("category").toString(), QStringLiteral("DataEmpty"));
    EXPECT_EQ(bar->findChildren<QToolButton *>(QStringLiteral("btnInfoOZaznamu")).size(), 1);
    // The new item goes directly behind the given one and not to the end of the menu.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[1]->objectName(), QStringLiteral("miInfoOZaznamu"));

    // Without a button or a menu item the shortcut still works on the grid.
    {
        GridDb d2(3);
        Shown s2(d2);
        QObject bare;
        s2.grid.CreateMenu(nullptr, nullptr, &bare, 7);
        ASSERT_NE(bare.findChild<QAction *>(QStringLiteral("aInfoOZaznamu")), nullptr);
        ModalAnswer<TfrmRecordInfo> infoWindow([](TfrmRecordInfo *w) { w->setModalResult(forms::mrOk); });
        // A shortcut is delivered only in an active window, so activation has to come before the
        // key.
        s2.grid.activateWindow();
        s2.grid.setFocus();
        QTest::keyClick(&s2.grid, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(infoWindow.count, 1);
    }

    // Marking commands on the tool button's drop-down.
    useMarking(g);
    g.SelectionProperties()->ToolButton = button;
    ASSERT_TRUE(g.SelectionProperties()->AddMenuControls(bar, nullptr));
    ASSERT_NE(button->menu(), nullptr);
    QStringList texts;
    for (QAction *a : button->menu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Označení/Odznačení záznamu"), QStringLiteral("-"),
                                  QStringLiteral("Označení všech zobrazených záznamů"),
                                  QStringLiteral("Odznačení všech záznamů")}));
    EXPECT_EQ(button->defaultAction()->shortcut(), QKeySequence(Qt::Key_F11));
    g.SelectionProperties()->Pouzij = false;
    EXPECT_FALSE(g.SelectionProperties()->AddMenuControls(bar, nullptr));
    EXPECT_FALSE(button->isVisible());
    ADBGridAddons::SelectionUserLogin.clear();
}

TEST(GridWindows, DebugWindowKeysAndEmptyColumnManager)
{
    TfrmDebugWnd wnd;
    wnd.mem()->setPlainText(QStringLiteral("a'b\nc"));
    wnd.show();
    QTest::keyClick(wnd.mem(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // With Alt held too, the combination must not match. This has to be checked before the copy,
    // since the title keeps the message afterwards.
    EXPECT_NE(wnd.windowTitle(), QStringLiteral("Literál byl zkopírován do schránky."));
    QTest::keyClick(wnd.mem(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(wnd.windowTitle(), QStringLiteral("Literál byl zkopírován do schránky."));
    // Copying turns each line into a quoted literal with a space added at both ends, doubles the
    // apostrophe and joins the lines by an explicit line break.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("' a''b ' + #13#10 + \n' c '"));
    wnd.mem()->clear();
    QTest::keyClick(wnd.mem(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // Pasting removes the quotes and undoubles the apostrophe but leaves the added spaces, so a
    // copy and a paste do not give back exactly the first text.
    EXPECT_EQ(wnd.mem()->toPlainText(), QStringLiteral(" a'b \n c "));
    EXPECT_EQ(wnd.windowTitle(), QStringLiteral("Literál byl vložen ze schránky."));

    GridDb d(3);
    Shown s(d);
    TADBGrid &g = s.grid;
    g.p_ColumnVisible(QStringLiteral("ZMENIL"), false);
    ModalAnswer<TfrmColumnManager> manager([&](TfrmColumnManager *m) {
        m->findChild<QListWidget *>(QStringLiteral("listVis"))->clear();
        QTest::keyClick(m, Qt::Key_F12);
    });
    TfrmColumnManager m(nullptr, &g);
    m.showModal();
    // Confirming an empty list does not leave the grid without columns: the column hidden before
    // is kept, still hidden.
    ASSERT_EQ(g.columnCount(), 1);
    EXPECT_EQ(g.column(0).fieldName, QStringLiteral("ZMENIL"));
    EXPECT_FALSE(g.column(0).visible);
    // Without a grid the window closes at once.
    TfrmColumnManager alone;
    EXPECT_EQ(alone.showModal(), forms::mrCancel);
}

TEST(GridMarking, AWholeCommandDoesNotReenter)
{
    GridDb d(10);
    Shown s(d);
    TADBGrid &g = s.grid;
    useMarking(g);
    int asked = 0;
    msgbox::ScopedAnswerer answers([&](const msgbox::Request &) {
        // The handler runs while the unmarking waits for its answer, as a key pressed at that
        // moment would. If these calls got through, they would leave marks behind, and answering
        // No would not take them away.
        ++asked;
        // Another F11 arriving while the question is open does nothing.
        g.SelectionProperties()->MarkAllVisibleExecute();
        g.SelectionProperties()->ToggleMarkExecute();
        return msgbox::kIdNo;
    });
    g.SelectionProperties()->UnmarkAllExecute();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(d.committedCount(kMarks), 0);
    ADBGridAddons::SelectionUserLogin.clear();
}

TEST(GridSorting, InitialSortDescendingAndAutosize)
{
    GridDb d(30);
    Shown s(d);
    TADBGrid &g = s.grid;
    d.ds.setRecNo(5);
    g.SortInicialize(columnOf(g, QStringLiteral("NAZEV2")), true);
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("P.NAZEV2 DESC, p.ID"));
    EXPECT_FALSE(g.FSortAZ);
    // The initial sort shows the start of the list and does not look for the former record 5,
    // although relocation stays switched on for later sorts.
    EXPECT_EQ(d.ds.recNo(), 1); // no relocation on the initial sort
    EXPECT_TRUE(g.DoLocate());

    // Ctrl+Shift+Alt+S gives the columns the widest text seen, then fits them to the grid.
    g.setAllowAutosizeShortcut(true);
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(g.ColumnWidthChangedByUser);
    EXPECT_TRUE(g.ColumnsResize());
    int sum = 0;
    for (const grid::Column &c : g.columns())
        sum += c.visible ? c.width : 0;
    // The widths from the texts are only the starting point; fitting brings the visible columns
    // together within the grid's client width. Hidden columns take no room and count as 0.
    EXPECT_LE(sum, g.clientWidth());
    // The widest text seen includes the number after the word, so it must exceed the width of the
    // word alone. This measure is kept apart from the column's fitted width.
    EXPECT_GT(g.ColMaxWidth(columnOf(g, QStringLiteral("NAZEV"))),
              g.fontMetrics().horizontalAdvance(QStringLiteral("Položka")));
}

TEST(GridTitles, SortIndicatorShortensTheTitleAndGivesItBack)
{
    GridDb d(10);
    Shown s(d, 600, 300);
    TADBGrid &g = s.grid;
    g.setColumnsResize(false);
    const int n = columnOf(g, QStringLiteral("NAZEV"));
    const int n2 = columnOf(g, QStringLiteral("NAZEV2"));
    g.column(n).title = QStringLiteral("Velmi dlouhý název sloupce");
    g.column(n).titleAlignment = Qt::AlignHCenter;
    g.setColumnWidthPx(n, 60);
    ASSERT_TRUE(g.SortColumns(n, 2));
    // Shortening happens while the title is painted, not when sorting, so the column must be drawn
    // before its title can be checked.
    g.horizontalHeader()->grab(); // the title row is drawn
    EXPECT_TRUE(g.column(n).title.endsWith(QStringLiteral("...")));
    // The column is 60 wide, the arrow takes 13 and the margin 2, which leaves 45 pixels for the
    // text in front of the dots.
    EXPECT_LE(g.fontMetrics().horizontalAdvance(g.column(n).title.chopped(3)), 60 - AKvorDbGrid::SortArrowWidth - 2);
    EXPECT_EQ(g.column(n).titleAlignment, Qt::AlignLeft);
    EXPECT_EQ(g.column(n).titleColor, QColor(Qt::blue));
    // Another sorted column gives the first its own title and alignment back.
    ASSERT_TRUE(g.SortColumns(n2, 2));
    g.horizontalHeader()->grab();
    EXPECT_EQ(g.column(n).title, QStringLiteral("Velmi dlouhý název sloupce"));
    EXPECT_EQ(g.column(n).titleAlignment, Qt::AlignHCenter);
}

TEST(GridFocus, ColoursFollowTheFocus)
{
    GridDb d(3);
    Shown s(d, 400, 200);
    TADBGrid &g = s.grid;
    QLineEdit other(g.parentWidget());
    other.show();
    g.setColorFocus(true);
    EXPECT_EQ(g.color(), g.ColorInactive);
    g.activateWindow();
    g.setFocus();
    QApplication::processEvents();
    // Whether a window can take the focus depends on the platform, so a missing focus skips the
    // test and does not count as a failure of the grid.
    if (!g.hasFocus())
        GTEST_SKIP() << "the offscreen platform gave no focus";
    EXPECT_EQ(g.color(), g.ColorActive);
}

TEST(GridSorting, UnionSelectSortsByPositionAndFetchAllAfterSort)
{
    GridDb d(5);
    d.t.exec(QStringLiteral("insert into SUBJEKT (ID_SUB, ID_SID, TYPSUB, NAZEV) values (100, 100, 'M', 'Aaa sklad')"));
    // The rows of a union belong to no single table, so an order by a table's column is not
    // possible and the sort has to name the position in the select list.
    d.ds.setSelectSQL(QStringLiteral("select p.ID, p.NAZEV as JMENO from POLOZKA p\n"
                                     "union all\n"
                                     "select s.ID_SUB, s.NAZEV from SUBJEKT s\n"
                                     "order by 1"));
    Shown s(d, 600, 300);
    TADBGrid &g = s.grid;
    g.setFetchAllAfterSort(true);
    d.ds.setRecNo(3);
    const int jmeno = columnOf(g, QStringLiteral("JMENO"));
    ASSERT_TRUE(g.SortColumns(jmeno, 2));
    // JMENO is the second column. The former order by position 1 stays behind it, just as a named
    // key does in a plain select.
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("2, 1"));
    EXPECT_TRUE(d.ds.allFetched());
    EXPECT_EQ(id(d.ds), 3); // relocated
    d.ds.first();
    // The added row of the other table sorts before the names beginning with "Položka", which
    // shows that the order covers both halves of the union.
    EXPECT_EQ(d.ds.fieldByName(QStringLiteral("JMENO"))->asString(), QStringLiteral("Aaa sklad"));
    ASSERT_TRUE(g.SortColumns(jmeno, 2));
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("2 DESC, 1"));
    EXPECT_FALSE(g.FSortAZ);
}
