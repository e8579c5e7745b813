// Cell painters drawing into a real grid's cells, checked in the painted image.

#include "tests/components/grids/GridFixture.h"

#include "components/dKvorImgList.h"

#include <QPainter>
#include <QTest>

using namespace gridtest;
using ADBGrid::TADBGrid;

namespace {

// The picture of an image-list icon over a background, as the grid draws it.
QImage iconOver(int index, const QColor &background)
{
    // The format is fixed here because iconAt converts its cut-out to the same one before
    // comparing, so == sets like pixels against like.
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    QPainter p(&img);
    dmKvorImgList->imgList16->Draw(&p, 0, 0, index);
    return img;
}

// The match is exact over the 16 by 16 square whose top left corner is `at`, in viewport
// coordinates. Text, a selection fill or an icon shifted by one pixel inside that square makes it
// false.
bool iconAt(const QImage &shot, const QPoint &at, int index, const QColor &background)
{
    const QImage want = iconOver(index, background);
    return shot.copy(QRect(at, QSize(16, 16))).convertToFormat(want.format()) == want;
}

struct PaintedGrid {
    // Keeps a pointer to d.ds in the grid, so the GridDb must be declared before this object and
    // outlive it. A test that changes the statement or its condition does so before this
    // constructor opens the data set.
    explicit PaintedGrid(GridDb &d)
    {
        grid.resize(800, 300);
        grid.setDataSet(&d.ds);
        d.ds.open();
        grid.setColumnsResize(false);
        grid.show();
        QApplication::processEvents();
        QList<grid::Column> cols = grid.columns();
        // A fixed width of 80 puts the middle of a cell 40 pixels from its left edge; the icon
        // positions in the tests are counted from there.
        for (grid::Column &c : cols)
            c.width = 80;
        grid.setColumns(cols);
        background = grid.palette().color(QPalette::Base);
    }
    int col(const QString &name) const
    {
        int i = -1;
        grid.FindColumnWithFieldName(name, i);
        return i;
    }
    // Paints the grid with `draw` as the cell-drawing event and returns the image.
    QImage paint(const std::function<bool(TADBGrid *, const QRect &, int, grid::DrawState)> &draw)
    {
        // The painter's answer is stored under the drawn row and column, and a cell it declines
        // gets the grid's usual text. Painting the same cell again overwrites the answer.
        grid.OnDrawColumnCell = [&](TADBGrid *g, const QRect &r, int, int c, grid::DrawState s) {
            results[{g->drawRow(), c}] = draw(g, r, c, s);
            if (!results[{g->drawRow(), c}])
                g->p_DrawFont(r, c, c, s);
        };
        results.clear();
        const QImage image = grid.viewport()->grab().toImage();
        // The handler holds a reference to the `draw` argument, so it must be gone before this
        // method returns; the grid stays shown and may be painted again later.
        grid.OnDrawColumnCell = nullptr;
        return image;
    }
    QRect cell(int row, int c) const { return grid.visualRect(grid.model()->index(row, c)); }

    TADBGrid grid;
    QColor background;
    // Read with value(), which gives false both for a painter that declined and for a cell that
    // was not drawn in the last paint().
    QMap<QPair<int, int>, bool> results;
};

} // namespace

TEST(GridPainters, IconSlotsAndOwnColumnOnly)
{
    GridDb d(3);
    PaintedGrid pg(d);
    d.ds.setRecNo(3); // rows 1 and 2 are drawn unselected
    const int nazev = pg.col(QStringLiteral("NAZEV"));
    db::Field *nazevField = d.ds.fieldByName(QStringLiteral("NAZEV"));
    db::Field *cena = d.ds.fieldByName(QStringLiteral("CENA"));
    // Row 0 gets the painter with two icons and the later rows the one with a single icon, so one
    // image serves both checks.
    const QImage shot = pg.paint([&](TADBGrid *g, const QRect &r, int c, grid::DrawState s) {
        if (g->drawRow() == 0)
            return dmKvorImgList->p_Dcc16_RizenaZmena(g, r, c, s, nazevField, cena, cena, cena);
        return dmKvorImgList->p_Dcc16_Check(g, r, c, s, nazevField, true);
    });
    const QRect r0 = pg.cell(0, nazev);
    const int m = 40; // half of 80
    // pZmeneno true (CENA 0,25 is not 0), pPlatny true → no 45, a value in pDodatekKonec → 225.
    EXPECT_TRUE(iconAt(shot, QPoint(r0.left() + m - 17, r0.top()), 1, pg.background));
    // Two icons stand on either side of the middle: the left one covers pixels 40 - 17 = 23 to 38
    // of the cell, the right one 41 to 56.
    EXPECT_TRUE(iconAt(shot, QPoint(r0.left() + m + 1, r0.top()), 225, pg.background));
    const QRect r1 = pg.cell(1, nazev);
    // A single icon is centred: 40 - 8 = 32, so it covers pixels 32 to 47.
    EXPECT_TRUE(iconAt(shot, QPoint(r1.left() + m - 8, r1.top()), 41, pg.background));
    // Other columns are not the painters' own: false, drawn the usual way.
    EXPECT_TRUE(pg.results.value({0, nazev}));
    EXPECT_FALSE(pg.results.value({0, pg.col(QStringLiteral("ID"))}));
    EXPECT_FALSE(pg.results.value({1, pg.col(QStringLiteral("CENA"))}));
}

TEST(GridPainters, TableOfResults)
{
    GridDb d(3);
    PaintedGrid pg(d);
    d.ds.setRecNo(3);
    db::Field *nazev = d.ds.fieldByName(QStringLiteral("NAZEV"));
    db::Field *zmenil = d.ds.fieldByName(QStringLiteral("ZMENIL"));
    db::Field *id = d.ds.fieldByName(QStringLiteral("ID"));
    using P = std::function<bool(TADBGrid *, const QRect &, int, grid::DrawState)>;
    // `expected` is the painter's return value for the NAZEV cell of the first row, which is not
    // the same as whether it painted something: a painter may fill the cell and still return false
    // to have the text drawn.
    struct Case {
        const char *name;
        P painter;
        bool expected;
    };
    auto *m = dmKvorImgList;
    const Case cases[] = {
        {"StavFaktury with another state fills only", [&](auto g, auto &r, int c, auto s) {
             return m->p_Dcc16_StavFaktury(g, r, c, s, nazev, zmenil); }, true},
        {"OkIcon false paints nothing", [&](auto g, auto &r, int c, auto s) {
             return m->p_Dcc16_OkIcon(g, r, c, s, nazev, false); }, false},
        {"Rezim with a missing field", [&](auto g, auto &r, int c, auto s) {
             return m->p_Dcc16_Rezim(g, r, c, s, nazev, nullptr); }, false},
        {"EetStatus 1", [&](auto g, auto &r, int c, auto s) {
             return g->drawRow() == 0 && m->p_Dcc16_EetStatus(g, r, c, s, nazev, id); }, true},
        {"Text insert over a value", [&](auto g, auto &r, int c, auto s) {
             return m->p_Text_VsechnySubjekty(g, r, c, s, nazev, id); }, false},
        {"DrawIfTrue false fills but is false", [&](auto g, auto &r, int c, auto s) {
             return m->p_Dcc16_DrawIfTrue(g, r, c, s, QStringLiteral("NAZEV"), false, 5); }, false},
        {"FazeDodatekSml other", [&](auto g, auto &r, int c, auto s) {
             return m->p_Dcc16_FazeDodatekSml(g, r, c, s, nazev, zmenil); }, true},
    };
    for (const Case &c : cases) {
        pg.paint(c.painter);
        EXPECT_EQ(pg.results.value({0, pg.col(QStringLiteral("NAZEV"))}), c.expected) << c.name;
    }
    // Outside drawing a painter has no canvas.
    EXPECT_FALSE(m->p_Dcc16_OkIcon(&pg.grid, QRect(0, 0, 80, 18), pg.col(QStringLiteral("NAZEV")), {}, nazev, true));
    // Index rules.
    EXPECT_EQ(TdmKvorImgList::SignCodeIcon(6), 108);
    // -1 stands for no icon, here for a code without one and below for a missing field.
    EXPECT_EQ(TdmKvorImgList::SignCodeIcon(5), -1);
    EXPECT_EQ(TdmKvorImgList::ItemTypeIcon(QStringLiteral("S"), true, false), 308);
    EXPECT_EQ(TdmKvorImgList::ItemTypeIcon(QStringLiteral("O"), false, true), 99);
    EXPECT_EQ(TdmKvorImgList::p_Dcc16_FazeSklPohybuGetIndex(zmenil, nullptr), -1);
}

TEST(GridPainters, EmptyDataSetAndStockPlaceText)
{
    GridDb d(3);
    // Set before PaintedGrid opens the data set, so that it opens with no record at all.
    d.ds.setMainWhereClause(QStringLiteral("p.ID < 0"));
    PaintedGrid pg(d);
    db::Field *nazev = d.ds.fieldByName(QStringLiteral("NAZEV"));
    bool called = false;
    pg.paint([&](TADBGrid *g, const QRect &r, int c, grid::DrawState s) {
        called = true;
        return dmKvorImgList->p_Dcc16_Check(g, r, c, s, nazev, true);
    });
    // The drawing event may or may not come for an empty grid; what is refused is a painter
    // claiming to have drawn a cell although there is no record.
    EXPECT_FALSE(called && pg.results.values().contains(true));
}

TEST(GridPainters, SubjectTypeAsksTheSeatAndNeverThrows)
{
    GridDb d(1);
    for (const char *row : {"1, 1, 'M', 'Sklad A', null", "2, 1, 'F', 'Pobočka', 'PC'", "3, 9, 'F', 'Cizí', null",
                            "4, 4, 'O', 'Osoba', null"})
        d.t.exec(QStringLiteral("insert into SUBJEKT values (%1)").arg(QString::fromUtf8(row)));
    // ID_SUB is selected a second time as IKONA to give the icon a column of its own, apart from
    // the ID it is worked out from.
    d.ds.setSelectSQL(QStringLiteral("select s.ID_SUB, s.ID_SID, s.TYPSUB, s.NAZEV, s.TYPZAR, s.ID_SUB as IKONA "
                                     "from SUBJEKT s order by s.ID_SUB"));
    PaintedGrid pg(d);
    d.ds.last(); // the rows above are drawn unselected
    auto f = [&](const char *n) { return d.ds.fieldByName(QLatin1String(n)); };
    db::Query seat;
    seat.setDatabase(&d.t.database);
    // The painter captures this pointer by reference, so pointing it at another query further down
    // changes what the same painter uses.
    db::Query *query = &seat;
    auto painter = [&](TADBGrid *g, const QRect &r, int c, grid::DrawState s) {
        return dmKvorImgList->p_Dcc16_TypSubjektu(g, r, c, s, f("IKONA"), f("ID_SUB"), f("ID_SID"), f("TYPSUB"), nullptr,
                                                  f("TYPZAR"), f("NAZEV"), false, query);
    };
    const QImage shot = pg.paint(painter);
    const int icon = pg.col(QStringLiteral("IKONA"));
    auto at = [&](int row) { return QPoint(pg.cell(row, icon).left() + 40 - 8, pg.cell(row, icon).top()); };
    // The row's ID_SUB equals its ID_SID, both 1, so the type is in the row itself. The next row
    // has ID_SID 1 but ID_SUB 2 and needs the query.
    EXPECT_TRUE(iconAt(shot, at(0), 64, pg.background)); // its own seat, type M
    EXPECT_TRUE(iconAt(shot, at(1), 65, pg.background)); // seat 1 is M, asked of the database
    EXPECT_TRUE(iconAt(shot, at(2), 63, pg.background)); // no seat 9
    // The name column shows the device type; without one it is left to the grid.
    EXPECT_TRUE(pg.results.value({1, pg.col(QStringLiteral("NAZEV"))}));
    EXPECT_FALSE(pg.results.value({0, pg.col(QStringLiteral("NAZEV"))}));
    // A failing seat query (one with no database) does not escape painting.
    db::Query broken;
    // Row 1 is the one checked afterwards, because its icon depends on the seat query; the painter
    // has to answer false instead of letting the exception pass through Qt's event handling.
    query = &broken;
    EXPECT_NO_THROW(pg.paint(painter));
    EXPECT_FALSE(pg.results.value({1, icon}));
}
