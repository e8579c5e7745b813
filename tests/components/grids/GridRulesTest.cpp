// Rules of the grids that need no database: column widths, the ORDER BY rewrite, the stored
// layout text and the string literals of the developer window.

#include "components/ADBGrid.h"
#include "components/GridLayout.h"
#include "components/GridSortRules.h"
#include "components/fDebugWnd.h"
#include "tests/components/ComponentsEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using GridSortRules::RewriteOrderBy;

namespace {

// Column i is named F0, F1 and so on, and the other fields keep their defaults.
// RefusesAnythingNotWhole damages its text by searching for F0, so a change to this pattern would
// leave those entries undamaged and the test failing.
QList<grid::Column> columnsOf(const QList<int> &widths)
{
    QList<grid::Column> out;
    for (int i = 0; i < widths.size(); ++i) {
        grid::Column c;
        c.fieldName = QStringLiteral("F%1").arg(i);
        c.width = widths[i];
        out << c;
    }
    return out;
}

// Reads the widths back in column order, hidden columns included, so a whole grid can be compared
// with one list.
QList<int> widthsOf(const ADBGrid::TADBGrid &g)
{
    QList<int> out;
    for (const grid::Column &c : g.columns())
        out << c.width;
    return out;
}

// A grid whose client area is exactly `width` pixels wide.
void sizeClient(ADBGrid::TADBGrid &g, int width)
{
    // A frame or a scroll bar would take pixels from the viewport, and the client width would then
    // be less than the width asked for.
    g.setFrameShape(QFrame::NoFrame);
    g.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g.resize(width, 200);
    // Qt holds back the resize event of a hidden widget until it is shown, so the client width is
    // reliable only after this call.
    g.show();
    // ASSERT_EQ needs a function returning void, and a failure leaves only this helper: the
    // calling test still goes on.
    ASSERT_EQ(g.clientWidth(), width);
}

} // namespace

// The columns share the client width less 2 and less 1 for each gap between columns, in proportion
// to their old widths. For 306 that is 302 over a total of 300, giving 50.33, 100.67 and 151. The
// first is cut to 50, its third of a pixel lifts the second to 101, and the third stays 151. The
// thirds must add up to exactly one, or a pixel is lost. With {1, 1} the share is 18.5 each; the
// minimum of 22 is applied first, so the result is wider than the client.
TEST(GridWidths, StretchKeepsTheExactCarry)
{
    struct Case {
        QList<int> widths;
        int client;
        QList<int> expected;
    } cases[] = {
        {{100, 100, 100}, 400, {132, 132, 132}},
        {{10, 10, 10}, 70, {22, 22, 22}},
        {{100, 100, 100}, 401, {132, 132, 133}}, // the carry reaches one pixel at the third
        {{50, 100, 150}, 306, {50, 101, 151}},
        {{1, 1}, 40, {22, 23}},                  // widened to 22, then the carry
        {{0, 0, 0}, 100, {0, 0, 0}},             // nothing to share
    };
    for (const Case &c : cases) {
        // A new grid for each case, because stretching starts from the current widths and would
        // otherwise build on the previous result.
        ADBGrid::TADBGrid g;
        sizeClient(g, c.client);
        g.setColumns(columnsOf(c.widths));
        g.StretchColumns();
        EXPECT_EQ(widthsOf(g), c.expected) << "client " << c.client;
    }
}

TEST(GridWidths, HiddenColumnsTakeNoPart)
{
    ADBGrid::TADBGrid g;
    sizeClient(g, 400);
    QList<grid::Column> cols = columnsOf({100, 100, 100});
    cols[1].visible = false;
    g.setColumns(cols);
    // Each visible column is due 198.5 pixels, so the check below takes their sum and leaves open
    // which one gets the odd pixel. The hidden one keeps its 100.
    g.StretchColumns();
    // Two columns share 400 - 2 - 1.
    EXPECT_EQ(g.column(0).width + g.column(2).width, 397);
    EXPECT_EQ(g.column(1).width, 100);
}

// The dragged column and its right neighbour keep their sum of 200, and neither goes below 22.
// Dragging to 10 gives 22 and 178; dragging to 190 stops at 178, since the neighbour needs its 22.
TEST(GridWidths, DraggingMovesTheNeighbour)
{
    struct Case {
        // d is the dragged width less the starting 100, as in 40 - 100 = -60.
        int column, dragTo, d;
        QList<int> expected;
    } cases[] = {
        {0, 40, -60, {40, 160, 100}},
        {0, 10, -90, {22, 178, 100}},
        {0, 150, 50, {150, 50, 100}},
        {0, 190, 90, {178, 22, 100}},
        {2, 60, -40, {100, 100, 100}}, // the last visible column snaps back
    };
    for (const Case &c : cases) {
        ADBGrid::TADBGrid g;
        sizeClient(g, 304); // 3 columns of 100 fill it exactly
        g.setColumns(columnsOf({100, 100, 100}));
        // The new width is set first, as after a drag, and AdjustResizedColumn then corrects it
        // and passes the difference on.
        g.setColumnWidthPx(c.column, c.dragTo);
        g.AdjustResizedColumn(&g, c.column, c.d, 100);
        EXPECT_EQ(widthsOf(g), c.expected) << "drag " << c.d;
    }
}

TEST(GridSort, OrderByRewriteTable)
{
    const QString base = QStringLiteral("select p.ID, p.NAZEV, p.ICO from SUBJEKT p\nwhere p.ID > 0\n");
    struct Case {
        QString order; // the ORDER BY clause before, empty for none
        QString key;
        // 0 sorts ascending and 1 descending. 2 turns the direction if the key already leads the
        // clause; otherwise the key moves to the front, ascending, and its old term goes, as with
        // ICO, NAZEV DESC, DATUM.
        int mode;
        QString expected;
        // The direction the key ends up with, true for ascending.
        bool az;
    } cases[] = {
        {QString(), QStringLiteral("NAZEV"), 2, QStringLiteral("NAZEV"), true},
        {QStringLiteral("NAZEV, ICO"), QStringLiteral("NAZEV"), 2, QStringLiteral("NAZEV DESC, ICO"), false},
        {QStringLiteral("NAZEV DESC, ICO"), QStringLiteral("NAZEV"), 2, QStringLiteral("NAZEV, ICO"), true},
        {QStringLiteral("ICO, NAZEV DESC, DATUM"), QStringLiteral("NAZEV"), 2, QStringLiteral("NAZEV, ICO, DATUM"), true},
        // Whole names: NAZEV2 is not NAZEV.
        {QStringLiteral("NAZEV2, ICO"), QStringLiteral("NAZEV"), 2, QStringLiteral("NAZEV, NAZEV2, ICO"), true},
        {QStringLiteral("p.nazev desc"), QStringLiteral("P.NAZEV"), 2, QStringLiteral("P.NAZEV"), true},
        {QStringLiteral("ICO"), QStringLiteral("P.NAZEV"), 1, QStringLiteral("P.NAZEV DESC, ICO"), false},
        {QStringLiteral("ICO DESC"), QStringLiteral("P.NAZEV"), 0, QStringLiteral("P.NAZEV, ICO DESC"), true},
        // A field sorted by two columns turns both.
        {QStringLiteral("P.NAZEV, P.ICO, P.ID"), QStringLiteral("P.NAZEV, P.ICO"), 2,
         QStringLiteral("P.NAZEV DESC, P.ICO DESC"), false},
        {QStringLiteral("P.NAZEV DESC, P.ICO DESC"), QStringLiteral("P.NAZEV, P.ICO"), 2,
         QStringLiteral("P.NAZEV, P.ICO"), true},
        {QStringLiteral("P.ID"), QStringLiteral("P.NAZEV, P.ICO"), 2, QStringLiteral("P.NAZEV, P.ICO, P.ID"), true},
    };
    for (const Case &c : cases) {
        const QString select = c.order.isEmpty() ? base : base + QStringLiteral("order by ") + c.order;
        const GridSortRules::Rewrite r = RewriteOrderBy(select, c.key, c.mode);
        EXPECT_EQ(db::sqltext::orderByClause(r.select), c.expected) << c.order.toStdString();
        EXPECT_EQ(r.sortAZ, c.az) << c.order.toStdString();
        // Nothing but the final ORDER BY changes.
        EXPECT_EQ(db::sqltext::withoutOrderBy(r.select).trimmed(), db::sqltext::withoutOrderBy(select).trimmed());
    }
}

TEST(GridSort, KeysAreCheckedNames)
{
    // A key is one name or a comma-separated list, each with an optional qualifier. A name that is
    // not a plain identifier comes back in quotes, with the qualifier left outside them.
    EXPECT_EQ(GridSortRules::SortKey(QStringLiteral("P.NAZEV")), QStringLiteral("P.NAZEV"));
    EXPECT_EQ(GridSortRules::SortKey(QStringLiteral("P.NAZEV,P.ICO")), QStringLiteral("P.NAZEV, P.ICO"));
    EXPECT_EQ(GridSortRules::SortKey(QStringLiteral("P.\"Název\"")), QStringLiteral("P.\"Název\""));
    EXPECT_EQ(GridSortRules::SortKey(QStringLiteral("P.nazev x")), QStringLiteral("P.\"nazev x\""));
    EXPECT_EQ(GridSortRules::SortKey(QString()), QString());
    // Refused by raising: three parts, an empty name after the dot, a line break inside a name,
    // and a name of 64 characters.
    for (const QString &bad : {QStringLiteral("A.B.C"), QStringLiteral("P."), QStringLiteral("P.X\nY"),
                               QStringLiteral("P.") + QString(64, QLatin1Char('X'))})
        EXPECT_NE(testsupport::raisedMessage([&] { GridSortRules::SortKey(bad); }), QStringLiteral("<none>"))
            << bad.toStdString();
}

TEST(GridSort, UnionSortsByPosition)
{
    const QString select = QStringLiteral(
        "select a.ID, a.NAZEV as JMENO, (select max(x) from T where T.A = a.ID, 1) as M, a.ICO from A a\n"
        "union all select b.ID, b.NAZEV, 0, b.ICO from B b\norder by 1");
    EXPECT_TRUE(GridSortRules::HasUnion(select));
    // The word inside a string literal does not count.
    EXPECT_FALSE(GridSortRules::HasUnion(QStringLiteral("select 'union' from X")));
    // Result columns as the engine describes them: a name, and the table column's own name.
    const QList<GridSortRules::ResultColumn> columns = {{"ID", "ID"},        {"JMENO", "NAZEV"}, {"M", ""},
                                                        {"ICO", "ICO"},      {"NAZEV", "NAZEV"}, {"nazev", ""},
                                                        {"Cena, Kč", "Cena, Kč"}};
    // Positions start at 1, so 0 is free to mean that nothing matched.
    EXPECT_EQ(GridSortRules::ResultPosition(columns, QStringLiteral("M")), 3);
    EXPECT_EQ(GridSortRules::ResultPosition(columns, QStringLiteral("A.ICO")), 4);
    // No result column before the fifth is called NAZEV, but the second comes from a table column
    // of that name and is found first.
    EXPECT_EQ(GridSortRules::ResultPosition(columns, QStringLiteral("A.NAZEV")), 2);
    // The last argument is a zero-based column index that is preferred if it matches: index 4
    // gives position 5. Index 0 is ID, which does not match, so the search falls back to position
    // 2.
    EXPECT_EQ(GridSortRules::ResultPosition(columns, QStringLiteral("B.NAZEV"), 4), 5); // the clicked column's own
    EXPECT_EQ(GridSortRules::ResultPosition(columns, QStringLiteral("B.NAZEV"), 0), 2);
    // A quoted name is compared with its case, which passes over NAZEV. The next check shows that
    // a comma inside quotes does not split the name.
    EXPECT_EQ(GridSortRules::ResultPosition(columns, QStringLiteral("\"nazev\"")), 6);
    EXPECT_EQ(GridSortRules::ResultPosition(columns, QStringLiteral("S.\"Cena, Kč\"")), 7);
    EXPECT_EQ(GridSortRules::ResultPosition(columns, QStringLiteral("NIC")), 0);
    EXPECT_EQ(GridSortRules::ResultPosition(columns, QStringLiteral("3")), 0);
    EXPECT_EQ(db::sqltext::orderByClause(RewriteOrderBy(select, QStringLiteral("2"), 2).select), QStringLiteral("2, 1"));
}

TEST(GridLayoutText, RoundTripsEveryCharacter)
{
    QList<grid::Column> cols = columnsOf({120, -1, 0});
    // Tab and line feed separate fields and records in the stored text, so inside a title they
    // have to be escaped, and the backslash with them.
    cols[0].title = QStringLiteral("Název\tse \\ \"uvozovkami\"\nřádek");
    cols[1].visible = false;
    cols[1].alignment = Qt::AlignRight;
    cols[2].titleAlignment = Qt::AlignHCenter;
    const QString text = GridLayout::WriteLayout(cols);
    for (QChar c : text)
        EXPECT_TRUE(c.unicode() == '\n' || c.unicode() == '\t' || (c.unicode() >= 0x20 && c.unicode() < 0x7f));
    const auto back = GridLayout::ReadLayout(text);
    // Fatal checks, since the lines below dereference the result and index three columns.
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 3);
    EXPECT_EQ((*back)[0].title, cols[0].title);
    EXPECT_EQ((*back)[1].visible, false);
    EXPECT_EQ((*back)[1].alignment, Qt::AlignRight);
    EXPECT_EQ((*back)[2].titleAlignment, Qt::AlignHCenter);
    EXPECT_EQ((*back)[0].width, 120);
}

TEST(GridLayoutText, RefusesAnythingNotWhole)
{
    const QString good = GridLayout::WriteLayout(columnsOf({10, 20}));
    QString many = QLatin1String(GridLayout::kVersionLine) + QLatin1Char('\n');
    // Records of the usual six fields, one more than the limit allows.
    for (int i = 0; i < GridLayout::kMaxColumns + 1; ++i)
        many += QStringLiteral("F%1\tT\t10\t1\tL\tL\n").arg(i);
    // Each entry breaks one rule, and the reader must refuse the whole text rather than return the
    // columns it could read. Among them are a record cut short, a width out of range, a flag other
    // than 0 or 1, an unfinished and an unknown escape, a raw non-ASCII letter, an empty field
    // name and blank lines at the end.
    const QString hostile[] = {
        QString(),
        QStringLiteral("TPF0\x0bTDBGridColumns"),
        QStringLiteral("KVORGRID 2\nID\tId\t10\t1\tL\tL\n"),
        good.left(good.size() - 3),
        QString(good).replace(QStringLiteral("\t10\t"), QStringLiteral("\t99999999\t")),
        QString(good).replace(QStringLiteral("\t1\t"), QStringLiteral("\t2\t")),
        QString(good).replace(QStringLiteral("F0"), QStringLiteral("F\\u12")),
        QString(good).replace(QStringLiteral("F0"), QStringLiteral("F\\q")),
        QString(good).replace(QStringLiteral("F0"), QStringLiteral("Fá")),
        QString(good).replace(QStringLiteral("F0"), QString()),
        good + QStringLiteral("\n\n"),
        many,
        good + QString(GridLayout::kMaxText, QLatin1Char('x')),
    };
    for (const QString &text : hostile)
        EXPECT_FALSE(GridLayout::ReadLayout(text).has_value()) << text.left(60).toStdString();
    // The undamaged text is accepted, so the refusals above come from the edits.
    EXPECT_TRUE(GridLayout::ReadLayout(good).has_value());
}

TEST(DebugWindow, StringLiteralCopyAndPaste)
{
    // Each line gets a space on both sides and its apostrophes doubled, and the pieces are joined
    // with the Pascal codes for CR and LF.
    const QString literal = TfrmDebugWnd::StringLiteralOf({QStringLiteral("a'b"), QStringLiteral("c")});
    EXPECT_EQ(literal, QStringLiteral("' a''b ' + #13#10 + \n' c '"));
    // Reading back undoes the doubling but keeps the added spaces. The parentheses stop the macro
    // from splitting the braced list at its comma.
    EXPECT_EQ(TfrmDebugWnd::LinesOfStringLiteral(literal), (QStringList{QStringLiteral(" a'b "), QStringLiteral(" c ")}));
    // A line without quotes is taken whole; from a line with several literals only the first is
    // kept, so 'z' is dropped.
    EXPECT_EQ(TfrmDebugWnd::LinesOfStringLiteral(QStringLiteral("bez uvozovek\r\nx := 'y' + 'z';")),
              (QStringList{QStringLiteral("bez uvozovek"), QStringLiteral("y")}));
}
