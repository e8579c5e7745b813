// The second-generation grid over a real embedded database and a memory data set: the sort
// clause model, sorting read back from the server, quick search and filter, title drawing,
// word-wrapped rows, fitting and border drags, the stored layout and the default-layout
// request, marking through the shared engine, finding, record information and the dumps.

#include "tests/components/grids/GridFixture.h"

#include "components/ADBGrid20.h"
#include "components/GridLayout.h"
#include "components/fColumnManager.h"
#include "components/fDebugWnd.h"
#include "components/fRecordInfo.h"
#include "platform/dialogs/MessageBox.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QTest>

using namespace gridtest;
using ADBGrid20::TADBGrid20;

namespace {

using TOrderFields = TADBGrid20::TOrderFields;

// The protected border-drag hook, as the title row calls it after a drag.
class Grid : public TADBGrid20 {
public:
    using TADBGrid20::columnResizedByUser;
};

// Handling one event can post others, such as a layout followed by a repaint, so several passes
// are made before a test looks at the result.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A form with one grid over a data set the caller owns. The data set must outlive this object, and
// whatever a test does to its statement or rows beforehand is seen by the open() here. The object
// names matter: the stored layout's name is built from them, as in frmData_grdData_2.
struct Shown {
    explicit Shown(db::DataSet &ds, int width = 900, int height = 500)
    {
        form.setObjectName(QStringLiteral("frmData"));
        form.resize(width, height);
        // Created on the heap because the form becomes its parent and deletes it; `grid` is a
        // plain pointer into that tree.
        grid = new Grid;
        grid->setParent(&form);
        grid->setObjectName(QStringLiteral("grdData"));
        grid->resize(width, height);
        grid->setDataSet(&ds);
        ds.open();
        form.show();
        settle();
        // Called by hand once the data set is open and the form is on screen. A test that builds a
        // Grid without this struct has to call it itself if it needs what it sets up.
        grid->Loaded();
    }
    QWidget form;
    Grid *grid;
};

// The ID of the current record, which is how the tests tell where the grid and the data set stand.
int id(db::DataSet &ds)
{
    return ds.fieldByName(QStringLiteral("ID"))->asInteger();
}

// Gives -1 for a field without a column, as long as the lookup leaves its output argument
// untouched.
int col(TADBGrid20 &g, const char *field)
{
    int i = -1;
    g.p_GetColumn(QString::fromLatin1(field), i);
    return i;
}

// Types characters the way a keyboard delivers them (any letter, with its text).
void typeText(QWidget *w, const QString &text)
{
    // The events go straight to the widget, one key press per character and no release. The key
    // code is unknown, so a handler can go only by the text; this is what lets letters such as ž
    // through.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// A memory data set of n rows: ID, NAME ("Name 000i", running down), CODE.
void fillMem(db::MemDataSet &m, int n)
{
    // For n = 100 the names run from "Name 000100" at ID 1 to "Name 000001" at ID 100, so sorting
    // by NAME reverses the order of ID. CODE is the last digit of ID, which makes ten records
    // share each code.
    m.addFieldDef({QStringLiteral("ID"), db::FieldType::Integer});
    m.addFieldDef({QStringLiteral("NAME"), db::FieldType::String, 40});
    m.addFieldDef({QStringLiteral("CODE"), db::FieldType::String, 10});
    m.createDataSet();
    for (int i = 1; i <= n; ++i)
        m.appendRecord({i, QStringLiteral("Name %1").arg(n + 1 - i, 6, 10, QLatin1Char('0')),
                        QStringLiteral("C%1").arg(i % 10)});
    m.first();
}

} // namespace

TEST(Grid20OrderFields, ClauseTable)
{
    // One step of rewriting an order clause: `key` is applied to `clause` with `akce`, giving the
    // text `expected` and the direction of the leading key in `ascending`.
    struct Case {
        const char *clause;
        const char *key;
        TADBGrid20::TSortAkce akce;
        const char *expected;
        bool ascending;
    };
    // Inverting a key that already leads turns its direction: "DATUM, NAZEV" with DATUM gives
    // "DATUM DESC, NAZEV". A key from further back moves to the front, and the rest keep their
    // order behind it. The NULLS part belongs to the key's identity, so DATUM does not match
    // "DATUM NULLS LAST" and is put before it as a second key.
    const Case cases[] = {
        {"NAZEV, DATUM DESC", "DATUM", TADBGrid20::saInvert, "DATUM, NAZEV", true},
        {"DATUM DESC, NAZEV", "DATUM", TADBGrid20::saInvert, "DATUM, NAZEV", true},
        {"DATUM, NAZEV", "DATUM", TADBGrid20::saInvert, "DATUM DESC, NAZEV", false},
        {"DATUM NULLS LAST", "DATUM", TADBGrid20::saInvert, "DATUM, DATUM NULLS LAST", true},
        {"DATUM NULLS LAST", "DATUM NULLS LAST", TADBGrid20::saInvert, "DATUM DESC NULLS LAST", false},
        {"DATUM DESC NULLS FIRST", "DATUM NULLS FIRST", TADBGrid20::saInvert, "DATUM NULLS FIRST", true},
        {"", "P.NAZEV", TADBGrid20::saInvert, "P.NAZEV", true},
        {"p.id", "P.NAZEV", TADBGrid20::saDesc, "P.NAZEV DESC, P.ID", false},
        {"P.NAZEV DESC, P.ID", "P.NAZEV", TADBGrid20::saAsc, "P.NAZEV, P.ID", true},
        // A key of several columns leads as a whole.
        {"A, B, C", "B, A", TADBGrid20::saInvert, "B, A, C", true},
        {"B DESC, A DESC, C", "B, A", TADBGrid20::saInvert, "B, A, C", true},
        // A quoted name keeps its case and still matches on the next click.
        {"\"Název\", P.ID", "\"Název\"", TADBGrid20::saInvert, "\"Název\" DESC, P.ID", false},
        // Names compare as the engine reads them: a quoted name exactly, a plain one upper-cased.
        {"\"Název\" DESC", "\"NÁZEV\"", TADBGrid20::saInvert, "\"NÁZEV\", \"Název\" DESC", true},
        {"\"NAZEV\" DESC, P.ID", "nazev", TADBGrid20::saInvert, "NAZEV, P.ID", true},
        {"\"ORDER\", P.ID", "\"ORDER\"", TADBGrid20::saInvert, "\"ORDER\" DESC, P.ID", false},
        // An ASC marker is part of the name.
        {"DATUM ASC", "DATUM", TADBGrid20::saInvert, "DATUM, DATUM ASC", true},
    };
    for (const Case &c : cases) {
        TOrderFields current{QString::fromUtf8(c.clause)};
        // Starts as the opposite of what is expected, so the check below passes only if p_Uprav
        // really writes the direction.
        bool ascending = !c.ascending;
        current.p_Uprav(TOrderFields(QString::fromUtf8(c.key)), c.akce, ascending);
        EXPECT_EQ(current.p_GetSql(), QString::fromUtf8(c.expected)) << c.clause << " + " << c.key;
        EXPECT_EQ(ascending, c.ascending) << c.clause << " + " << c.key;
    }
    EXPECT_EQ(TOrderFields().p_GetSql(), QString());
    // Empty parts between commas are dropped and plain names are upper-cased: " , a ,, b desc "
    // leaves the two keys A and B DESC.
    EXPECT_EQ(TOrderFields(QStringLiteral(" , a ,, b desc ")).p_GetSql(), QStringLiteral("A, B DESC"));

    TADBGrid20::TAktivColumns a;
    // An entry counts as filled only with both a column name and a text. The calls below go
    // through a missing name, a missing text and then a second add for NAZEV, which replaces the
    // empty text.
    a.p_Add(QString(), QStringLiteral("x"));
    EXPECT_TRUE(a.p_AllIsEmpty());
    a.p_Add(QStringLiteral("NAZEV"), QString());
    EXPECT_TRUE(a.p_AllIsEmpty());
    a.p_Add(QStringLiteral("NAZEV"), QStringLiteral("Po"));
    QString v;
    EXPECT_TRUE(a.p_GetValue(QStringLiteral("NAZEV"), v));
    EXPECT_EQ(v, QStringLiteral("Po"));
    // Here column names are compared with their case, unlike the plain names in an order clause.
    EXPECT_FALSE(a.p_Exists(QStringLiteral("nazev")));
    EXPECT_FALSE(a.p_AllIsEmpty());
}

TEST(Grid20Sort, TitleClicksRewriteTheOrderAndFindTheRecordAgain)
{
    GridDb d(120);
    Shown s(d.ds);
    Grid &g = *s.grid;
    d.ds.setRecNo(5);
    ASSERT_EQ(id(d.ds), 5);
    // The click lands 10 pixels inside the section, clear of the border where a press would start
    // a resize. It goes to the header's viewport because that is the widget that receives the
    // mouse.
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.horizontalHeader()->sectionViewportPosition(col(g, "NAZEV")) + 10, 5));
    settle();
    // The clicked column is put before the key that was there already, so P.ID still decides
    // between equal names.
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("P.NAZEV, P.ID"));
    EXPECT_EQ(g.FAktivColumn, QStringLiteral("NAZEV"));
    EXPECT_TRUE(g.FSortAscending);
    EXPECT_TRUE(g.FDrawSortArrow);
    EXPECT_EQ(id(d.ds), 5); // found again
    d.ds.first();
    // The names run down as ID goes up, so ascending by name puts the highest ID first; the
    // descending sort below brings ID 1 back to the top.
    EXPECT_EQ(id(d.ds), 120); // as the server sorts it
    EXPECT_TRUE(g.p_Sort(col(g, "NAZEV"), TADBGrid20::saInvert, false));
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("P.NAZEV DESC, P.ID"));
    EXPECT_FALSE(g.FSortAscending);
    d.ds.first();
    EXPECT_EQ(id(d.ds), 1);
    QString name;
    // Preset to the wrong value, so p_GetColumnSort has to write it.
    bool asc = true;
    g.p_GetColumnSort(name, asc);
    EXPECT_EQ(name, QStringLiteral("NAZEV"));
    EXPECT_FALSE(asc);

    // p_InitTitle takes the leading key of the clause without sorting.
    EXPECT_TRUE(g.p_InitTitle(QString(), TADBGrid20::saDesc));
    // The name now comes from the order clause and carries its table prefix, where the title click
    // had left the bare field name NAZEV.
    EXPECT_EQ(g.FAktivColumn, QStringLiteral("P.NAZEV"));
    EXPECT_FALSE(g.FSortAscending);
    EXPECT_FALSE(g.p_Sort(99, TADBGrid20::saAsc, true));

    // A name that cannot be a column: the box, and the former statement open again.
    const QString before = d.ds.selectText();
    // The sort key is built from the field's origin, so an origin that is no valid expression
    // makes the server refuse the reordered statement.
    d.ds.fieldByName(QStringLiteral("DATUM"))->setOrigin(QStringLiteral("P.DATUM) union select 1"));
    // Has to be in place before the failing sort: it answers the message box at once, where a real
    // one would wait for a user.
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    EXPECT_FALSE(g.p_Sort(col(g, "DATUM"), TADBGrid20::saAsc, true));
    ASSERT_EQ(boxes.requests().size(), 1);
    // Only the start is compared, because the text after the blank line is the database's own
    // error message.
    EXPECT_TRUE(boxes.requests()[0].text.startsWith(QStringLiteral("Chyba v třídění!\r\n\r\n")));
    EXPECT_EQ(boxes.requests()[0].caption, QStringLiteral("Chyba"));
    EXPECT_TRUE(d.ds.active());
    EXPECT_EQ(d.ds.selectText(), before);
    // With the former order restored, the title must not go on showing an arrow for the sort that
    // failed.
    EXPECT_FALSE(g.FDrawSortArrow);
}

TEST(Grid20Sort, UnionSortsByPositionAndIsOnlyPrepared)
{
    GridDb d(20);
    // Counts runs of the procedure below. A Firebird sequence stands outside transactions, so a
    // step stays counted even if the transaction that made it is rolled back.
    d.t.exec(QStringLiteral("create sequence RUNS"));
    d.t.exec(QStringLiteral("create procedure ONE_ROW returns (ID integer, NAZEV varchar(40), CENA numeric(10,2)) as "
                            "declare x bigint; begin x = gen_id(RUNS, 1); ID = 1000; NAZEV = 'proc'; CENA = 2.6; "
                            "suspend; end"));
    d.ds.close();
    // The join crosses the rows, with CENA for ID 20 taken from ID 1 and the other way round.
    // Sorting by the price of the row's own ID would therefore give the opposite order and be
    // noticed.
    d.ds.setSelectSQL(QStringLiteral("select p.ID, p.NAZEV, t.CENA from POLOZKA p join POLOZKA t on t.ID = 21 - p.ID\n"
                                     "union all select ID, NAZEV, CENA from ONE_ROW"));
    Shown s(d.ds);
    Grid &g = *s.grid;
    // A step of 0 reads the sequence without moving it, so measuring does not change the count.
    const auto runs = [&d] { return d.committedCount(QStringLiteral("select gen_id(RUNS, 0) from RDB$DATABASE")); };
    // Taken after Shown has opened the data set, so that first run of the procedure is not in the
    // difference.
    const qint64 before = runs();
    EXPECT_TRUE(g.p_Sort(col(g, "CENA"), TADBGrid20::saAsc, true));
    // A union can be ordered by the position of a result column, not by an expression from one of
    // its parts. CENA is the third column, hence "3".
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("3"));
    // The reopen runs the procedure once; finding the positions did not run it.
    EXPECT_EQ(runs() - before, 1);
    d.ds.first();
    EXPECT_EQ(id(d.ds), 20); // CENA 0.25 comes from T.ID 1
    // The row from the procedure, ID 1000 with price 2.6, belongs between the two ends, so it is
    // neither the first record nor the last.
    d.ds.last();
    EXPECT_EQ(id(d.ds), 1);
}

TEST(Grid20QuickSearch, ByFieldType)
{
    GridDb d(200);
    Shown s(d.ds);
    Grid &g = *s.grid;
    g.setFocus();
    // `typed` is what the keyboard sends and `stored` is what the grid keeps of it. The two differ
    // where a character is refused, or where a typed decimal point becomes the comma, as in "2.7x"
    // giving "2,7".
    struct Case {
        const char *field;
        const char *typed;
        const char *stored;
        int found; // 0: not checked
    };
    const Case cases[] = {
        {"NAZEV", "položka 000198", "položka 000198", 3},
        {"DATUM", "01.05", "01.05", 121}, // 1.5.2020
        {"DATUM", "1a.5", "1.5", 121},    // a letter is refused
        {"CENA", "1,5.", "1,5", 6},       // a second separator is refused
        {"CENA", "2.7x", "2,7", 0},
    };
    for (const Case &c : cases) {
        // Back to the start for each case, so that the record found comes from this search and not
        // from where the last one ended.
        d.ds.first();
        QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(g.horizontalHeader()->sectionViewportPosition(col(g, c.field)) + 10, 5));
        // Set after the title click, so the first case still clicks with the grid's initial
        // setting and the later cases with sorting by columns off.
        g.ColumnsSort = false;
        const QString typed = QString::fromUtf8(c.typed);
        typeText(&g, typed);
        QString stored;
        EXPECT_TRUE(g.FAktivColumns.p_GetValue(QString::fromLatin1(c.field), stored));
        EXPECT_EQ(stored, QString::fromUtf8(c.stored)) << c.field << " " << c.typed;
        if (c.found)
            EXPECT_EQ(id(d.ds), c.found) << c.field << " " << c.typed;
        // Backspace takes off the last accepted character, not the last typed one: after "1,5."
        // the stored "1,5" becomes "1,".
        QTest::keyClick(&g, Qt::Key_Backspace);
        g.FAktivColumns.p_GetValue(QString::fromLatin1(c.field), stored);
        EXPECT_EQ(stored, QString::fromUtf8(c.stored).chopped(1));
        // A click on a cell resets the search.
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(g.model()->index(0, 0)).center());
        // The reset may either remove the entry or leave it with an empty text; both count as no
        // search.
        EXPECT_FALSE(g.FAktivColumns.p_GetValue(QString::fromLatin1(c.field), stored) && !stored.isEmpty());
    }
}

TEST(Grid20QuickFilter, MemDataSetFilterSortAndTheHostsOwnFilter)
{
    // Declared before Shown, so the form and its grid are destroyed while the data set still
    // exists.
    db::MemDataSet m;
    fillMem(m, 100);
    Shown s(m);
    Grid &g = *s.grid;
    g.setRychlaAkce(TADBGrid20::raFiltr);
    g.setFocus();
    // Title click sorts by an index of the column.
    EXPECT_TRUE(g.p_Sort(col(g, "NAME"), TADBGrid20::saInvert, true));
    EXPECT_EQ(m.indexName(), QStringLiteral("NAME_ASC"));
    m.first();
    // Name 000001 belongs to ID 100, so this checks the order itself and not just the name of the
    // index.
    EXPECT_EQ(id(m), 100);
    EXPECT_TRUE(g.p_Sort(col(g, "NAME"), TADBGrid20::saInvert, true));
    EXPECT_EQ(m.indexName(), QStringLiteral("NAME_DESC"));
    ASSERT_NE(m.findIndexDef(QStringLiteral("NAME_DESC")), nullptr);
    EXPECT_EQ(m.findIndexDef(QStringLiteral("NAME_DESC"))->descFields, QStringLiteral("NAME"));
    m.first();
    EXPECT_EQ(id(m), 1);
    // The third sort needs NAME_ASC again, at a point where this data set has already been sorted
    // by it once. It must end on the same index name without failing.
    EXPECT_TRUE(g.p_Sort(col(g, "NAME"), TADBGrid20::saInvert, true));
    EXPECT_EQ(m.indexName(), QStringLiteral("NAME_ASC"));

    // Typed text filters by prefix, in every column that received text.
    g.FAktivColumn = QStringLiteral("CODE");
    // Naming the active column and entering it with an empty text stands in for a title click
    // here, which would also sort.
    g.FAktivColumns.p_Add(QStringLiteral("CODE"), QString());
    typeText(&g, QStringLiteral("C3"));
    EXPECT_TRUE(m.filtered());
    // C3 matches the IDs 3, 13 and so on to 93, ten of the hundred.
    EXPECT_EQ(m.recordCount(), 10);
    g.FAktivColumn = QStringLiteral("NAME");
    g.FAktivColumns.p_Add(QStringLiteral("NAME"), QString());
    // The prefix fits Name 000090 to 000099, which are IDs 11 down to 2. Of these only ID 3 has
    // the code C3 as well, so the two column texts must be joined by "and".
    typeText(&g, QStringLiteral("Name 00009"));
    EXPECT_EQ(m.recordCount(), 1); // ID 3: Name 000098, C3
    EXPECT_EQ(id(m), 3);
    // Emptying every text resets the filter.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(&g, Qt::Key_Backspace);
    // The ten keys above emptied NAME. Backspace works on the active column, so CODE must be made
    // active before its two characters can be removed.
    g.FAktivColumn = QStringLiteral("CODE");
    QTest::keyClick(&g, Qt::Key_Backspace);
    QTest::keyClick(&g, Qt::Key_Backspace);
    EXPECT_FALSE(m.hasFilter());
    EXPECT_EQ(m.recordCount(), 100);

    // The host's own filter is left alone and the key goes nowhere.
    const int hostTag = 0;
    // The address of hostTag marks whose filter this is; its value plays no part. The grid has to
    // recognise a tag that is not its own and keep its hands off.
    m.setOnFilterRecord([](db::DataSet &ds) { return ds.fieldByName(QStringLiteral("ID"))->asInteger() <= 50; },
                        &hostTag);
    m.setFiltered(true);
    typeText(&g, QStringLiteral("C1"));
    EXPECT_EQ(m.filterTag(), &hostTag);
    // IDs 1 to 50 remain. Had the typed C1 been applied as well, just five of them would be left.
    EXPECT_EQ(m.recordCount(), 50);
    // Choosing the filter action again is another occasion to install the grid's filter, and it
    // too must leave the host's in place.
    g.setRychlaAkce(TADBGrid20::raFiltr);
    EXPECT_EQ(m.filterTag(), &hostTag);
}

TEST(Grid20QuickFilter, SqlFilterParameterIsOnlyEverAValue)
{
    GridDb d(10);
    d.ds.close();
    // The parameter sits in a cast as an ordinary value, and "or 1 = 1" lets all rows through
    // whatever it holds. The test can thus watch the value being passed without the result
    // depending on it.
    d.ds.setSelectSQL(QStringLiteral("select p.ID, p.NAZEV from POLOZKA p where cast(:FILTRPARAMS as varchar(200)) is "
                                     "not null or 1 = 1 order by p.ID"));
    // A value of the host's own, so the check below shows that switching to the filter action
    // replaces it with the neutral "(1=1)".
    d.ds.paramByName(QStringLiteral("FILTRPARAMS")).setValue(QStringLiteral("host"));
    Shown s(d.ds);
    Grid &g = *s.grid;
    g.setRychlaAkce(TADBGrid20::raFiltr);
    EXPECT_EQ(d.ds.paramByName(QStringLiteral("FILTRPARAMS")).value().toString(), QStringLiteral("(1=1)"));
    g.ColumnsSort = false;
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.horizontalHeader()->sectionViewportPosition(col(g, "NAZEV")) + 10, 5));
    // Taken after the title click, so that any difference later can only come from the typing.
    const QString statement = d.ds.selectText();
    g.setFocus();
    // The quote, the bracket and the dashes would change the meaning of a statement they were
    // pasted into. They must arrive in the stored text unaltered and leave the statement text as
    // it was.
    typeText(&g, QStringLiteral("x') or 1=1 --"));
    QString typed;
    EXPECT_TRUE(g.FAktivColumns.p_GetValue(QStringLiteral("NAZEV"), typed));
    EXPECT_EQ(typed, QStringLiteral("x') or 1=1 --"));
    EXPECT_EQ(d.ds.selectText(), statement);
    EXPECT_TRUE(d.ds.active());
    EXPECT_EQ(d.ds.recordCount() > 0, true);
}

TEST(Grid20Title, QuickActionTextInItsColour)
{
    GridDb d(10);
    Shown s(d.ds);
    Grid &g = *s.grid;
    g.ColumnsSort = false;
    // Counts pixels of exactly this colour. Smoothed edges of letters have mixed colours and are
    // missed, so the number tells whether there is text in the colour, not how much.
    const auto countColour = [&g](const QColor &c) {
        const QImage img = g.horizontalHeader()->viewport()->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == c ? 1 : 0;
        return n;
    };
    const QColor violet(148, 0, 211), blue(Qt::blue);
    // The baseline: nothing else in the header uses this violet, so a later count above zero comes
    // from the quick action text.
    EXPECT_EQ(countColour(violet), 0);
    g.setRychlaAkce(TADBGrid20::raFiltr);
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.horizontalHeader()->sectionViewportPosition(col(g, "NAZEV")) + 10, 5));
    g.setFocus();
    // Put in directly instead of typed, so no filtering runs; wide letters with thick strokes give
    // some pixels of the full colour.
    g.FAktivColumns.p_Add(QStringLiteral("NAZEV"), QStringLiteral("WWW"));
    settle();
    EXPECT_GT(countColour(violet), 0);
    g.setRychlaAkce(TADBGrid20::raZastrel);
    // Entered again after the switch, so the check does not depend on whether changing the action
    // keeps the texts.
    g.FAktivColumns.p_Add(QStringLiteral("NAZEV"), QStringLiteral("WWW"));
    // Writing to FAktivColumns directly is not counted on to repaint the title, so a repaint is
    // asked for.
    g.horizontalHeader()->viewport()->update();
    settle();
    EXPECT_EQ(countColour(violet), 0);
    EXPECT_GT(countColour(blue), 0);
    // The sort arrow stands at the right of a left-aligned title; a screenshot for a look.
    EXPECT_TRUE(g.p_Sort(col(g, "NAZEV"), TADBGrid20::saAsc, false));
    settle();
    g.window()->grab().save(QStringLiteral("/tmp/grid20_title.png"));
}

TEST(Grid20Rows, WordWrapGrowsVisibleRowsUpToMaxMemoLines)
{
    db::MemDataSet m;
    m.addFieldDef({QStringLiteral("ID"), db::FieldType::Integer});
    m.addFieldDef({QStringLiteral("TEXT"), db::FieldType::Memo});
    m.createDataSet();
    QString huge;
    for (int i = 0; i < 20000; ++i)
        huge += QStringLiteral("slovo ");
    // Three rows for three outcomes: a text that fits on one line, one that wraps, and one of
    // 120,000 characters that is far beyond the limit.
    m.appendRecord({1, QStringLiteral("krátký")});
    m.appendRecord({2, QStringLiteral("jedna dva tři čtyři pět šest sedm osm devět deset")});
    m.appendRecord({3, huge});
    m.first();
    Shown s(m, 400, 300);
    Grid &g = *s.grid;
    // Measured before wrapping is switched on, as the height that a one-line row must keep.
    const int base = g.RowHeight(0);
    EXPECT_EQ(g.MaxMemoLines(), 0);
    g.column(col(g, "TEXT")).wordWrap = true;
    // At 60 pixels the second row's text cannot fit on one line.
    g.setColumnWidthPx(col(g, "TEXT"), 60);
    g.setMaxMemoLines(3);
    settle();
    // The tallest a row may get: three lines of the font's height plus 4 pixels.
    const int cap = QFontMetrics(g.font()).boundingRect(QStringLiteral("Wg")).height() * 3 + 4;
    EXPECT_EQ(g.RowHeight(0), base);
    EXPECT_GT(g.RowHeight(1), base);
    EXPECT_LE(g.RowHeight(1), cap);
    // The huge text must be cut to exactly the limit, while the row above may end anywhere up to
    // it.
    EXPECT_EQ(g.RowHeight(2), cap);
    // A record taller than the grid does not hang painting.
    g.setMaxMemoLines(100000);
    settle();
    EXPECT_GT(g.RowHeight(2), g.viewport()->height());
}

TEST(Grid20Widths, FittingDragsAndTheTitleMenu)
{
    GridDb d(30);
    Shown s(d.ds, 900, 400);
    Grid &g = *s.grid;
    g.p_RoztahniSloupceDoOkna();
    // A fitted grid has its columns one pixel short of the available width, a relation that must
    // hold again after later fits and drags.
    EXPECT_EQ(g.p_GetVisibleColumnsWidth() + 1, g.p_SirkaGridu());
    // One field of the data set has no visible column.
    EXPECT_EQ(g.p_GetVisibleColumnsCount(), d.ds.fieldCount() - 1);
    // A column that may not change keeps its width.
    const int fixed = col(g, "ID");
    g.column(fixed).allowResize = false;
    const int idWidth = g.column(fixed).width;
    // Widening a column by 50 spoils the fit on purpose, so the second call has something to
    // correct and must take it from columns other than the fixed one.
    g.setColumnWidthPx(col(g, "NAZEV"), g.column(col(g, "NAZEV")).width + 50);
    g.p_RoztahniSloupceDoOkna();
    EXPECT_EQ(g.column(fixed).width, idWidth);
    EXPECT_EQ(g.p_GetVisibleColumnsWidth() + 1, g.p_SirkaGridu());

    // Narrower than 22 stays 22; the columns to the right share the difference.
    const int c = col(g, "NAZEV");
    const int w = g.column(c).width;
    // The arguments are the column, the change and the width before it. Taking off the whole width
    // asks for 0, which is raised to the minimum of 22.
    g.columnResizedByUser(c, -w, w);
    EXPECT_EQ(g.column(c).width, 22);
    EXPECT_EQ(g.p_GetVisibleColumnsWidth() + 1, g.p_SirkaGridu());
    // Wider: the columns to the right keep 22 pixels each between them, shared by width.
    int right = 0, count = 0;
    for (int i = c + 1; i < g.columnCount(); ++i, ++count)
        right += g.column(i).width;
    // The drag asks for far more than there is. With three columns to the right that add up to
    // 300, the result is 22 + 300 - 3 * 22 = 256, since they must keep 22 each.
    g.columnResizedByUser(c, 100000, 22);
    EXPECT_EQ(g.column(c).width, 22 + right - 22 * count);

    // The pop-up item and Ctrl+Shift+Alt+S give the same widths.
    std::unique_ptr<QMenu> menu(g.CreateTitleMenu());
    QStringList texts;
    for (QAction *a : menu->actions())
        texts << a->text();
    // The empty text is the separator. The order matters, because the test triggers the second
    // item by its index.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Povolit roztáhnutí gridu mimo okno"),
                                  QStringLiteral("Nastavit šířky sloupců na základní hodnotu"), QString(),
                                  QStringLiteral("Uprav šířku sloupců na rozměr okna"),
                                  QStringLiteral("Uprav šířku sloupců podle délky textu")}));
    menu->actions()[1]->trigger();
    QList<int> byMenu;
    for (const auto &column : g.columns())
        byMenu << column.width;
    // Moves one width away from what the menu item had set, so that the shortcut has to bring it
    // back for the two lists to agree.
    g.setColumnWidthPx(c, 300);
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    QList<int> byKey;
    for (const auto &column : g.columns())
        byKey << column.width;
    EXPECT_EQ(byKey, byMenu);

    // All columns hidden: fitting leaves the widths and the controls alone.
    for (int i = 0; i < g.columnCount(); ++i)
        g.setColumnVisible(i, false);
    g.p_RoztahniSloupceDoOkna();
    // With no column visible the count is -1, not 0.
    EXPECT_EQ(g.p_GetVisibleColumnsCount(), -1);
    // A fit that gives up early must still switch the data set's controls back on if it had
    // switched them off.
    EXPECT_FALSE(d.ds.controlsDisabled());
}

TEST(Grid20Layout, StoreLoadCorruptValueAndTheDefaultLayoutRequest)
{
    GridDb d(10);
    Shown s(d.ds);
    Grid &g = *s.grid;
    auto *cm = g.KvorColManager();
    // The manager is usable only once both a login and a program code are known, because the
    // stored layout is kept by user and program.
    EXPECT_FALSE(cm->p_PouzijColumnManager());
    g.KvorGlobal()->UserLogin = QStringLiteral("TESTER");
    g.KvorGlobal()->KodProg = QStringLiteral("TEST");
    ASSERT_TRUE(cm->p_PouzijColumnManager());
    // Form name, grid name and the given suffix, joined by underscores. Renaming either object
    // would make layouts stored earlier unreachable.
    EXPECT_EQ(cm->p_SettingsName(QStringLiteral("2")), QStringLiteral("frmData_grdData_2"));

    // Load (nothing stored) remembers the designed layout; a changed layout is saved.
    cm->p_LoadOrSaveColumnParams(false, QStringLiteral("2"));
    // Kept for the default-layout request at the end of the test, which must bring back exactly
    // this text.
    const QString designed = cm->DefaultStream();
    EXPECT_FALSE(designed.isEmpty());
    // Settings of different kinds are changed, some on and some off from their usual value, so
    // that a field lost or swapped in the stored text shows up when it is read back.
    g.column(col(g, "NAZEV")).wordWrap = true;
    g.column(col(g, "NAZEV")).userVisible = true;
    g.column(col(g, "ID")).allowResize = false;
    g.setColumnVisible(col(g, "CENA"), false);
    cm->p_LoadOrSaveColumnParams(true, QStringLiteral("2"));
    EXPECT_EQ(d.committedCount(QStringLiteral("select count(*) from KVOR$PARAMS where UZIV = 'TESTER' and KOD_PROG = "
                                              "'TEST' and SEKCE = 'GRIDCOLUMN' and NAZEV = 'frmData_grdData_2' and "
                                              "DATATYP = 'M'")),
              1);
    // A fresh grid reads it back whole, and loading twice keeps the first default.
    {
        GridDb *same = &d;
        Grid other;
        other.setParent(&s.form);
        // The same object name on the same form gives the same settings name, which is how this
        // grid finds the layout saved by the first one.
        other.setObjectName(QStringLiteral("grdData"));
        other.setDataSet(&same->ds);
        other.Loaded();
        other.KvorGlobal()->UserLogin = QStringLiteral("TESTER");
        other.KvorGlobal()->KodProg = QStringLiteral("TEST");
        // Taken before the load, as the layout the first load must remember.
        const QString otherDesigned = other.Columns().SaveToStream();
        other.KvorColManager()->p_LoadOrSaveColumnParams(false, QStringLiteral("2"));
        EXPECT_TRUE(other.column(col(other, "NAZEV")).wordWrap);
        EXPECT_TRUE(other.column(col(other, "NAZEV")).userVisible);
        EXPECT_FALSE(other.column(col(other, "ID")).allowResize);
        EXPECT_FALSE(other.column(col(other, "CENA")).visible);
        // A column hidden by the stored layout is also marked hidden by default. That mark is how
        // the user's choice can be told from a column the program hides for a while.
        EXPECT_FALSE(other.column(col(other, "CENA")).defaultVisible);
        other.KvorColManager()->p_LoadOrSaveColumnParams(false, QStringLiteral("2"));
        // The second load starts from columns that already carry the stored layout. If it
        // remembered those, the default-layout request would bring back the user's layout instead
        // of the designed one.
        EXPECT_EQ(other.KvorColManager()->DefaultStream(), otherDesigned);
        // Shown again on request, a column hidden by the layout stays hidden.
        msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
        other.p_SetColumnVisible(QStringLiteral("CENA"), true);
        // The request is not carried out, since the user's layout hides the column; the box
        // explains it, because CENA does not have userVisible set.
        EXPECT_FALSE(other.column(col(other, "CENA")).visible);
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_EQ(boxes.requests()[0].text,
                  QStringLiteral("Sloupec \"CENA\" nemá nastaven parametr pro uživatelskou změnu viditelnosti!\r\n\r\n"
                                 "Při zmšnách v manažeru sloupců může docházet k problémům s definováním viditelnosti."));
        EXPECT_EQ(boxes.requests()[0].caption, QStringLiteral("Upozornění"));
        other.setParent(nullptr);
    }

    // A corrupt stored value: the box with the reason, the columns as they were.
    d.t.exec(QStringLiteral("update KVOR$PARAMS set VALUE_M = 'TPF0 cizí' where NAZEV = 'frmData_grdData_2'"));
    // The state to compare with: a refused layout must leave no column half changed.
    const QString now = g.Columns().SaveToStream();
    {
        msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
        cm->p_LoadOrSaveColumnParams(false, QStringLiteral("2"));
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_TRUE(boxes.requests()[0].text.startsWith(QStringLiteral("Chyba při načítání nastavení gridu!\r\n\r\n")));
        // The fixed opening with its blank line has 39 characters, so more than 40 means that a
        // reason follows it.
        EXPECT_GT(boxes.requests()[0].text.size(), 40);
        EXPECT_EQ(g.Columns().SaveToStream(), now);
    }

    // The column manager's default-layout request: designed layout, window size saved, the
    // stored layout deleted.
    int managerWidth = 0;
    {
        // Gone before the next window opens: a watcher still alive would answer that one too.
        ModalAnswer<TfrmColumnManager> manager([&managerWidth](TfrmColumnManager *m) {
            EXPECT_TRUE(m->findChild<QWidget *>(QStringLiteral("btnDefault"))->isVisibleTo(m));
            // An unusual size, so that the stored width can only come from this window and not
            // from a default.
            m->resize(m->width() + 7, m->height() + 9);
            managerWidth = m->width();
            // The request for the default layout travels in this flag, while the dialog itself
            // ends with Cancel. The caller therefore has to look at the flag before treating the
            // result as a plain cancel.
            m->fvDefault = true;
            m->setModalResult(forms::mrCancel);
        });
        EXPECT_EQ(cm->p_ZobrazColumnManager(), int(forms::mrCancel));
        EXPECT_EQ(manager.count, 1);
    }
    // The designed layout is back in the grid, and the stored one must be gone too, or the next
    // load would apply it again.
    EXPECT_EQ(g.Columns().SaveToStream(), designed);
    EXPECT_EQ(d.committedCount(QStringLiteral("select count(*) from KVOR$PARAMS where NAZEV = 'frmData_grdData_2'")), 0);
    EXPECT_EQ(d.committedCount(QStringLiteral("select VALUE_I from KVOR$PARAMS where NAZEV = 'Width' and DATATYP = 'I'")),
              managerWidth);

    // OK keeps the columns' own settings of the columns it rebuilds.
    g.column(col(g, "NAZEV")).wordWrap = true;
    // Presses the real OK button if the window has one, so its click handler runs too, and
    // otherwise just ends the dialog with the OK result.
    ModalAnswer<TfrmColumnManager> ok([](TfrmColumnManager *m) {
        m->findChild<QPushButton *>(QStringLiteral("btnOK")) ? m->findChild<QPushButton *>(QStringLiteral("btnOK"))->click()
                                                              : m->setModalResult(forms::mrOk);
    });
    EXPECT_EQ(cm->p_ZobrazColumnManager(), int(forms::mrOk));
    EXPECT_TRUE(g.column(col(g, "NAZEV")).wordWrap);
    // OK stores the layout again after the default-layout request had deleted it.
    EXPECT_EQ(d.committedCount(QStringLiteral("select count(*) from KVOR$PARAMS where NAZEV = 'frmData_grdData_2'")), 1);
}

TEST(Grid20Marking, SharedEngineWithTheGridsOwnLogin)
{
    GridDb d(10);
    Shown s(d.ds);
    Grid &g = *s.grid;
    auto *sel = g.KvorSelection();
    // The marking engine has to be told the table of marks, the column that shows a mark and the
    // key column; the table and column names are set here before the first mark is made.
    sel->Pouzij = true;
    sel->TabulkaVyberu = QStringLiteral("VYBER");
    sel->SloupecOznacujiciVyber = QStringLiteral("OZNACEN");
    sel->SloupecPrimarnihoKlice = QStringLiteral("ID");
    d.ds.setRecNo(2);
    // Marks are stored by user, so without a login the command must write nothing.
    sel->ToggleMarkExecute(); // no login: nothing
    EXPECT_EQ(d.committedCount(QStringLiteral("select count(*) from VYBER")), 0);
    ADBGridAddons20::DefaultUserLogin = QStringLiteral("TESTER");
    // Placed again so that the key being marked is certain, whatever the earlier call did to the
    // position.
    d.ds.setRecNo(2);
    sel->ToggleMarkExecute();
    EXPECT_EQ(d.committedCount(QStringLiteral("select count(*) from VYBER where UZIV = 'TESTER' and ID = 2")), 1);
    d.ds.setRecNo(2);
    EXPECT_TRUE(sel->IsSelected(&g.column(0)));
    // DefaultUserLogin is shared by the grids of the whole process. Clearing it keeps this test's
    // login out of the tests that run afterwards.
    ADBGridAddons20::Finalize();
    EXPECT_TRUE(ADBGridAddons20::DefaultUserLogin.isEmpty());
}

TEST(Grid20Find, StartingRecordLastAndPrefixOnly)
{
    GridDb d(30);
    Shown s(d.ds);
    Grid &g = *s.grid;
    // With 30 rows running down, ID 7 carries the number 31 - 7 = 24, which is the text searched
    // for below.
    d.ds.setRecNo(7);
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    EXPECT_FALSE(g.DoFind(true));
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Není nastaven sloupec pro třídění!"));
    g.FAktivColumn = QStringLiteral("NAZEV");
    // Only the starting record matches.
    g.FFindString = QStringLiteral("POLOŽKA 000024");
    g.FFindFullText = false;
    // The search starts after the current record and comes to it last, so a sole match at the
    // starting record is still found. The upper-case text also shows that case is ignored.
    EXPECT_TRUE(g.DoFind(true));
    EXPECT_EQ(id(d.ds), 7);
    // Prefix only without full text; the dialog sets the text.
    ModalAnswer<forms::Form> dialog([](forms::Form *f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Hledání"));
        // The number stands at the end of the name, so it cannot match as a prefix. The same text
        // is found once full text is allowed, at ID 31 - 20 = 11.
        f->findChild<QLineEdit *>(QStringLiteral("Edit"))->setText(QStringLiteral("000020"));
        f->findChild<QCheckBox *>(QStringLiteral("FullText"))->setChecked(false);
        f->findChild<QPushButton *>(QStringLiteral("OK"))->click();
    });
    // Drops the box from the first search, so the count below covers this one alone.
    boxes.clear();
    EXPECT_FALSE(g.DoFind(false));
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Hledaný text nebyl nalezen."));
    EXPECT_EQ(id(d.ds), 7);
    g.FFindFullText = true;
    EXPECT_TRUE(g.DoFind(true));
    EXPECT_EQ(id(d.ds), 11);
    // F3 with Ctrl searches on from here without the dialog.
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(id(d.ds), 11); // the only match again, found last
    // The dialog opened for DoFind(false) alone; DoFind(true) and Ctrl+F3 use the text it left
    // behind.
    EXPECT_EQ(dialog.count, 1);
}

TEST(Grid20Info, RecordInformationByMeaningAndTheDumps)
{
    GridDb d(5);
    // Changed before the data set is opened, so the null is in the record the grid reads.
    d.t.exec(QStringLiteral("update POLOZKA set NAZEV2 = null where ID = 1"));
    Shown s(d.ds);
    Grid &g = *s.grid;
    QStringList shown;
    ModalAnswer<TfrmRecordInfo> info([&](TfrmRecordInfo *w) {
        for (const char *n : {"lblZMENIL", "lblDAT_ZMEN", "lblPROG_ZMEN", "lblINFO_ZMEN"})
            shown << w->findChild<QLabel *>(QString::fromLatin1(n))->text();
        w->setModalResult(forms::mrOk);
    });
    g.ShowRecordInfo(nullptr);
    // Stops the test here if the window did not open, before the list is read by index.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], QStringLiteral("novak"));
    EXPECT_EQ(shown[2], QStringLiteral("KVOR"));     // under "Program:"
    EXPECT_EQ(shown[3], QStringLiteral("opraveno")); // under "Stav:"

    // The key chooses the dump: F gives fields with their values, O the fields with their origins
    // and P the statement's parameters. In the field dump a null is written as <null>, to tell it
    // from an empty text, and a long name is followed by one tab fewer.
    const QStringList lines = g.DumpText(Qt::Key_F).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], QStringLiteral("ID: \t\t\t1"));
    EXPECT_TRUE(lines.contains(QStringLiteral("NAZEV2: \t\t\t<null>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("INFO_ZMEN: \t\topraveno")));
    EXPECT_EQ(g.DumpText(Qt::Key_O).split(QStringLiteral("\r\n"))[1], QStringLiteral("NAZEV: \t\t\tP.NAZEV"));
    EXPECT_EQ(g.DumpText(Qt::Key_P), QStringLiteral("UZIV: \t\t\tTESTER"));
    QString dumped;
    // Reads the text while the debug window is open and then closes it, as the key press below
    // does not return before that.
    ModalAnswer<TfrmDebugWnd> debug([&](TfrmDebugWnd *w) {
        dumped = w->mem()->toPlainText();
        w->close();
    });
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(dumped, d.ds.selectText().trimmed());
}

TEST(Grid20Painting, MarkedAndAlternateRowsFollowTheFocus)
{
    GridDb d(20);
    // Marks record 3 before the data set is opened, so the mark is already in the rows the grid
    // reads.
    d.t.exec(QStringLiteral("insert into VYBER (UZIV, ID) values ('TESTER', 3)"));
    Shown s(d.ds, 600, 400);
    Grid &g = *s.grid;
    // Something else that can take the focus, needed to see the grid without it.
    QLineEdit elsewhere(&s.form);
    elsewhere.show();
    g.KvorSelection()->Pouzij = true;
    g.KvorSelection()->SloupecOznacujiciVyber = QStringLiteral("OZNACEN");
    const QColor alt(200, 230, 255);
    g.setAlternateRowColor(alt);
    // Keeps the current row away from the two rows measured, whose colours the selection would
    // cover.
    d.ds.setRecNo(10);
    // Samples near the right edge and close to the top, where the fill is expected and the
    // left-aligned text does not reach.
    const auto colourOfRow = [&g](int row) {
        const QImage image = g.viewport()->grab().toImage();
        const QRect r = g.visualRect(g.model()->index(row, col(g, "NAZEV")));
        return image.pixelColor(r.right() - 3, r.top() + 2);
    };
    g.setFocus();
    settle();
    EXPECT_EQ(colourOfRow(1), alt);                                 // record 2
    EXPECT_EQ(colourOfRow(2), ADBGridAddons20::SelectedRowColor);   // record 3, marked
    // From here on a grid without the focus draws both the alternate and the marked row in the
    // button colour; the mark shows again when the focus returns.
    g.setColorFocus(true);
    elsewhere.setFocus();
    settle();
    // If the focus had not moved, the colours below would say nothing about the setting.
    ASSERT_FALSE(g.hasFocus());
    const QColor face = g.palette().color(QPalette::Button);
    EXPECT_EQ(colourOfRow(1), face);
    EXPECT_EQ(colourOfRow(2), face);
    g.setFocus();
    settle();
    EXPECT_EQ(colourOfRow(2), ADBGridAddons20::SelectedRowColor);
}

TEST(Grid20Menus, RecordInformationCommandAndColumnKeys)
{
    GridDb d(10);
    Shown s(d.ds, 300, 300);
    Grid &g = *s.grid;
    QObject actions;
    // An action already in the list, from which the new command takes over its category.
    auto *other = new QAction(&actions);
    other->setProperty("category", QStringLiteral("DataEmpty"));
    QToolBar bar(&s.form);
    auto *button = new QToolButton(&bar);
    bar.addWidget(button);
    QMenu menu;
    QMenu *item = menu.addMenu(QStringLiteral("Záznam"));
    menu.addAction(QStringLiteral("Konec"));
    g.CreateMenu(button, item, &actions, 7);
    // A host may call this more than once, so the action, the button and the menu item must be
    // recognised as already there.
    g.CreateMenu(button, item, &actions, 7); // nothing twice
    const QList<QAction *> made = actions.findChildren<QAction *>(QStringLiteral("aInfoOZaznamu"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->text(), QStringLiteral("Informace o záznamu"));
    EXPECT_EQ(made[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
    EXPECT_EQ(made[0]->property("category").toString(), QStringLiteral("DataEmpty"));
    EXPECT_EQ(bar.findChildren<QToolButton *>(QStringLiteral("btnInfoOZaznamu")).size(), 1);
    QStringList items;
    for (QAction *a : menu.actions())
        items << a->objectName();
    // Index 0 is the submenu passed in and the new item follows it, which pushes Konec to index 2.
    EXPECT_EQ(items.indexOf(QStringLiteral("miInfoOZaznamu")), 1); // right after the given item

    // Right and Left scroll one column while the columns are wider than the grid.
    g.setPrizpusobitSirceOkna(false);
    // Columns of 100 pixels in a grid 300 wide leave something to scroll to.
    for (int i = 0; i < g.columnCount(); ++i)
        g.setColumnWidthPx(i, 100);
    settle();
    g.setFocus();
    const int before = g.horizontalScrollBar()->value();
    QTest::keyClick(&g, Qt::Key_Right);
    // The scroll bar counts in columns here, so one key press changes its value by 1 and not by
    // 100 pixels.
    EXPECT_EQ(g.horizontalScrollBar()->value(), before + 1);
    QTest::keyClick(&g, Qt::Key_Left);
    EXPECT_EQ(g.horizontalScrollBar()->value(), before);
}

TEST(Grid20Painting, HostColoursAndTextThroughTheDrawEvents)
{
    GridDb d(10);
    Shown s(d.ds, 600, 300);
    Grid &g = *s.grid;
    const int nazev = col(g, "NAZEV");
    // The event changes the brush before the cell is filled. The column number is captured by
    // value, because the handler stays in the grid beyond this statement.
    g.OnDrawChangeColor = [nazev](TADBGrid20 *sender, int column, grid::DrawState) {
        if (column == nazev)
            sender->canvas()->setBrush(QColor(0, 160, 0));
    };
    // Setting provedDefault to false tells the grid that the text is taken care of. As the handler
    // draws nothing, the cell has to stay empty.
    g.OnDrawText = [nazev](TADBGrid20 *, const QRect &, int column, grid::DrawState, bool &provedDefault) {
        provedDefault = column != nazev;
    };
    // Row 1 is measured, so the current record is put elsewhere to keep the selection colour out
    // of it.
    d.ds.setRecNo(5);
    settle();
    const QImage image = g.viewport()->grab().toImage();
    // Shrunk by a pixel or two on each side to leave the grid lines out of the comparison.
    const QRect r = g.visualRect(g.model()->index(1, nazev)).adjusted(1, 1, -2, -2);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), QColor(0, 160, 0)) << x << "," << y; // filled, no text
}

TEST(Grid20Layout, HostileLayoutTextsAreRefusedWhole)
{
    db::MemDataSet m;
    fillMem(m, 3);
    Shown s(m, 400, 200);
    Grid &g = *s.grid;
    const QString good = g.Columns().SaveToStream();
    ASSERT_TRUE(good.startsWith(QStringLiteral("KVORGRID 1\n")));
    // A valid line with its six basic fields; the three flags that may follow are what the first
    // entries of the list get wrong.
    const QString line = QStringLiteral("ID\tID\t50\t1\tR\tR");
    // The entries fail for different reasons: the value 2 where a flag is 0 or 1, a wrong number
    // of fields, a foreign heading, a text of 300 KB, and 1001 lines which are each well formed.
    const QStringList hostile = {
        QStringLiteral("KVORGRID 1\n") + line + QStringLiteral("\t1\t2\t0\n"),   // a flag that is no flag
        QStringLiteral("KVORGRID 1\n") + line + QStringLiteral("\t1\t0\n"),      // seven fields after six
        QStringLiteral("KVORGRID 1\n") + line + QStringLiteral("\t1\t0\t0\t1\n"), // ten
        QStringLiteral("TPF0\x0f") + QString(100, QChar(0xfffd)),
        QStringLiteral("KVORGRID 1\n") + QString(300 * 1024, QLatin1Char('x')),
        QStringLiteral("KVORGRID 1\n") + (line + QStringLiteral("\t1\t0\t0\n")).repeated(1001),
    };
    // Loading is all or nothing: a refused text gives a reason, and the grid's columns still write
    // out exactly as before.
    for (const QString &text : hostile) {
        QString reason;
        EXPECT_FALSE(g.Columns().LoadFromStream(text, &reason)) << text.left(60).toStdString();
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(g.Columns().SaveToStream(), good);
    }
    // The first generation's six-field lines are read, with the flags' defaults.
    ASSERT_TRUE(g.Columns().LoadFromStream(QStringLiteral("KVORGRID 1\n") + line + QLatin1Char('\n')));
    // A successful load replaces the whole set of columns, so the one line leaves one column.
    ASSERT_EQ(g.columnCount(), 1);
    EXPECT_TRUE(g.column(0).allowResize);
    EXPECT_FALSE(g.column(0).wordWrap);
    EXPECT_FALSE(g.column(0).userVisible);
}

TEST(Grid20Marking, CommandsOnTheToolButtonAndTheMenu)
{
    GridDb d(5);
    Shown s(d.ds, 300, 200);
    Grid &g = *s.grid;
    auto *sel = g.KvorSelection();
    QToolBar bar(&s.form);
    auto *button = new QToolButton(&bar);
    bar.addWidget(button);
    QMenu menu;
    QMenu *item = menu.addMenu(QStringLiteral("Výběr"));
    // Both places for the commands are set before AddMenuControls is called; its two arguments ask
    // for them separately, and asking for neither gives false.
    sel->ToolButton = button;
    sel->PolozkaMenu = item;
    EXPECT_FALSE(sel->AddMenuControls(false, false));
    EXPECT_FALSE(sel->AddMenuControls(true, true)); // marking not used: both hidden
    EXPECT_FALSE(button->isVisibleTo(&bar));
    // Marking is switched on after the controls were hidden, so the next call must bring them to
    // life on the same button and menu.
    sel->Pouzij = true;
    EXPECT_TRUE(sel->AddMenuControls(true, true));
    QStringList texts;
    QList<QKeySequence> keys;
    for (QAction *a : item->actions()) {
        // A separator has no text of its own and is written as "-", so its position in the menu is
        // checked too.
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        keys << a->shortcut();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Označení/Odznačení záznamu"), QStringLiteral("-"),
                                  QStringLiteral("Označení všech zobrazených záznamů"),
                                  QStringLiteral("Odznačení všech záznamů")}));
    EXPECT_EQ(keys, (QList<QKeySequence>{QKeySequence(Qt::Key_F11), QKeySequence(), QKeySequence(Qt::CTRL | Qt::Key_F11),
                                         QKeySequence(Qt::SHIFT | Qt::Key_F11)}));
    ASSERT_NE(button->menu(), nullptr);
    // The button and the menu share one action, so its shortcut and state cannot drift apart.
    EXPECT_EQ(button->defaultAction(), item->actions().first());
    EXPECT_EQ(item->actions()[3]->property("imageIndex").toInt(), ADBGridAddons20::UnmarkAllImageIndex);
}

// Names in the connection's character set: found, shown as titles and sorted by.
TEST(Grid20Sort, CzechColumnNamesAndAliases)
{
    GridDb d(30);
    // Done before Shown opens the data set, so the columns are created from the accented names.
    d.useCzechNames();
    Shown s(d.ds);
    Grid &g = *s.grid;
    int male = -1;
    ASSERT_TRUE(g.p_GetColumn(QStringLiteral("Malé"), male));
    EXPECT_NE(g.p_GetColumn(QStringLiteral("Počet")), nullptr);
    EXPECT_EQ(g.column(male).title, QStringLiteral("Malé"));
    d.ds.setRecNo(10);
    QTest::mouseClick(g.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(g.horizontalHeader()->sectionViewportPosition(male) + 10, 5));
    settle();
    // Names with small or accented letters must stay in quotes to reach the server unchanged,
    // while the plain ID goes without. The active column below holds the bare field name, with
    // neither quotes nor alias.
    EXPECT_EQ(d.ds.orderClause(), QStringLiteral("\"č\".\"Malé\", \"č\".ID"));
    EXPECT_EQ(g.FAktivColumn, QStringLiteral("Malé"));
    EXPECT_EQ(id(d.ds), 10);
    d.ds.first();
    // The column's values run against ID, so ascending order starts with the highest one.
    EXPECT_EQ(id(d.ds), 30);
}

TEST(Grid20Rows, WrappedTextShownIsWhatTheLinesCanHold)
{
    const QString million(1024 * 1024, QLatin1Char('x'));
    // The text is cut to the given number of lines and to at most width times lines characters, as
    // if a character were one pixel wide: 3 * 2 = 6 of "abcdefghij", and 200 * 5 = 1000 of the
    // million. A width or line count of 0 is taken as 1.
    struct Case {
        QString text;
        int width, lines;
        QString shown;
    } cases[] = {
        {QStringLiteral("krátký"), 100, 3, QStringLiteral("krátký")},
        {QStringLiteral("a\nb\nc\nd"), 100, 2, QStringLiteral("a\nb")},
        {QStringLiteral("a\nb\n"), 100, 2, QStringLiteral("a\nb")},
        {QStringLiteral("abcdefghij"), 3, 2, QStringLiteral("abcdef")},
        {QStringLiteral("abc"), 0, 0, QStringLiteral("a")},
        {million, 200, 5, QString(1000, QLatin1Char('x'))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ADBGrid20::WrappedTextShown(c.text, c.width, c.lines), c.shown) << c.text.left(20).toStdString();
}

// A word-wrapped memo column draws the value its row grew for, not "(MEMO)"; after a title
// click the current record is in view once the rows have grown.
TEST(Grid20Rows, WordWrapDrawsTheMeasuredTextAndKeepsTheCurrentRecordInView)
{
    db::MemDataSet m;
    m.addFieldDef({QStringLiteral("ID"), db::FieldType::Integer});
    m.addFieldDef({QStringLiteral("TEXT"), db::FieldType::Memo});
    m.createDataSet();
    // Different numbers at the start tell the rows apart, and at 70 pixels the words after them
    // need at least three lines.
    for (int i = 1; i <= 200; ++i)
        m.appendRecord({i, QStringLiteral("%1 jedna dva tři čtyři pět šest").arg(1000 - i)});
    m.first();
    Shown s(m, 400, 300);
    Grid &g = *s.grid;
    const int text = col(g, "TEXT");
    // With fitting left on, the grid could widen the text column again and undo the narrow width
    // the wrapping depends on.
    g.setPrizpusobitSirceOkna(false);
    g.column(text).wordWrap = true;
    g.setColumnWidthPx(text, 70);
    g.setMaxMemoLines(3);
    settle();
    const int cap = QFontMetrics(g.font()).boundingRect(QStringLiteral("Wg")).height() * 3 + 4;
    // The first row must have grown to the full three lines, or its lower half would prove
    // nothing.
    ASSERT_EQ(g.RowHeight(0), cap);

    // The lower lines of the first row's cell have text in them.
    const QImage image = g.viewport()->grab().toImage();
    const QRect cell = g.visualRect(g.model()->index(0, text));
    // Taken from the image and not from the palette, because the first row is the current one and
    // may have the selection colour.
    const QColor background = image.pixelColor(cell.right() - 1, cell.bottom() - 1);
    int inked = 0;
    // Looks at the lower half alone, since a one-line placeholder would leave ink further up. The
    // margins of 2 pixels keep lines and frames out of the count.
    for (int y = cell.top() + cell.height() / 2; y < cell.bottom() - 2; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 2; ++x)
            inked += image.pixelColor(x, y) != background ? 1 : 0;
    EXPECT_GT(inked, 20);

    m.setRecNo(20);
    settle();
    ASSERT_TRUE(g.p_Sort(col(g, "ID"), TADBGrid20::saDesc, true));
    // Rows grow while the events are handled, and that growth could push the current record out of
    // view after the sort had placed it.
    settle();
    EXPECT_EQ(id(m), 20);
    // Descending by ID puts record 20 of 200 at row 200 - 20 = 180, counted from 0.
    EXPECT_EQ(g.currentRow(), 180);
    const QRect current = g.visualRect(g.currentIndex());
    // The whole cell has to be inside the viewport; a row cut off at the bottom edge does not
    // count as in view.
    EXPECT_TRUE(g.viewport()->rect().contains(current)) << current.top() << " " << current.bottom();
}

// A readable stored layout that names no field of the data set, or holds no column, is refused
// like an unreadable one: the box, and the designed columns stay.
TEST(Grid20Layout, AStoredLayoutWithoutTheGridsFieldsIsRefused)
{
    GridDb d(10);
    Shown s(d.ds);
    Grid &g = *s.grid;
    g.KvorGlobal()->UserLogin = QStringLiteral("TESTER");
    g.KvorGlobal()->KodProg = QStringLiteral("TEST");
    // Correct in form and readable, but for a field this data set does not have.
    grid::Column foreign;
    foreign.fieldName = QStringLiteral("NENI");
    foreign.title = QStringLiteral("Cizí");
    foreign.width = 50;
    // Two stored texts are tried: one with the unknown column alone and one with no column.
    // Applying either would leave the grid without any usable column.
    for (const QString &stored : {GridLayout::WriteLayout({foreign}, true), GridLayout::WriteLayout({}, true)}) {
        // Updates the row if it is there already, so the second round replaces the text of the
        // first.
        d.t.exec(QStringLiteral("update or insert into KVOR$PARAMS (UZIV, KOD_PROG, SEKCE, NAZEV, DATATYP, VALUE_M) "
                                "values ('TESTER', 'TEST', 'GRIDCOLUMN', 'frmData_grdData', 'M', :V)"),
                 {{QStringLiteral("V"), stored}});
        const QString before = g.Columns().SaveToStream();
        msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
        // Without a suffix the settings name is just frmData_grdData, the name stored above.
        g.KvorColManager()->p_LoadOrSaveColumnParams(false);
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_TRUE(boxes.requests()[0].text.startsWith(QStringLiteral("Chyba při načítání nastavení gridu!")));
        EXPECT_EQ(g.Columns().SaveToStream(), before);
        EXPECT_GE(col(g, "NAZEV"), 0);
    }

    // The query of the grid's settings: on their database, owned by the grid.
    db::Query *q = g.KvorGlobal()->p_CreateQuery();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->database(), &d.t.database);
    // The grid is the query's parent and deletes it, so the caller must not.
    EXPECT_EQ(q->parent(), &g);
    Grid bare;
    // A grid without a data set has no database to take for its settings, so there is no query and
    // callers have to check for null.
    EXPECT_EQ(bare.KvorGlobal()->p_CreateQuery(), nullptr);
}
