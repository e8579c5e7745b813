// A grid whose host switches the data set to a select of other fields and back: the columns are
// set up as when the grid was loaded (the stored layout, stretched or fitted to the window), a
// window the user left alone writes nothing on its way out, and a change the user made is kept
// and written. Both generations, with and without a stored layout, with one window of a form or
// two of them sharing the layout key.

#include "tests/components/grids/GridFixture.h"
#include "tests/components/grids_usage/UsageFixture.h"

#include "components/ADBGrid20.h"
#include "components/GridLayout.h"
#include "platform/dialogs/MessageBox.h"

#include <QHeaderView>

using namespace gridtest;
using ADBGrid::TADBGrid;
using ADBGrid20::TADBGrid20;
using usage::columnOf;
using usage::settle;

namespace {

const QString kKey = QStringLiteral("frmCenik_grdData");
const QString kSelectA = QStringLiteral("select ID, NAZEV, CENA from CENIK order by ID");
// Fewer fields, one of them NAZEV under another name.
const QString kSelectFewer = QStringLiteral("select ID, NAZEV as POZN from CENIK");
// As many fields as A, none of them but ID A's.
const QString kSelectAsMany = QStringLiteral("select ID, KOD, \"Jednotka\" from CENIK order by KOD");

struct Shown {
    QString field;
    int width;
    bool visible;
    bool operator==(const Shown &) const = default;
};

void PrintTo(const Shown &s, std::ostream *os)
{
    *os << s.field.toStdString() << ' ' << s.width << (s.visible ? "" : " (skrytý)");
}

QList<Shown> shown(const QList<grid::Column> &columns)
{
    QList<Shown> out;
    for (const grid::Column &c : columns)
        out.append({c.fieldName, c.width, c.visible});
    return out;
}

// A window of the form: its data set made before its grid, as a designer makes them.
struct Window {
    QWidget *form = nullptr;
    db::SqlDataSet *ds = nullptr;
    grid::DataGrid *grid = nullptr;
    bool changed = false;
};

struct Gen {
    const char *name;
    bool first;
};

const Gen kGens[] = {{"první generace", true}, {"druhá generace", false}};

Window openWindow(const Gen &gen, db::Database &database, const QString &select = kSelectA)
{
    Window w;
    w.form = new QWidget;
    w.form->setObjectName(QStringLiteral("frmCenik"));
    w.form->resize(700, 300);
    w.ds = new db::SqlDataSet(w.form);
    w.ds->setDatabase(&database);
    w.ds->setSelectSQL(select);
    if (gen.first)
        w.grid = new TADBGrid(w.form);
    else
        w.grid = new TADBGrid20(w.form);
    w.grid->setObjectName(QStringLiteral("grdData"));
    w.grid->resize(700, 300);
    w.grid->setDataSet(w.ds);
    w.ds->open();
    if (!gen.first)
        static_cast<TADBGrid20 *>(w.grid)->KvorColManager()->p_LoadOrSaveColumnParams(false);
    w.form->show();
    settle();
    return w;
}

// The visible columns take the grid's whole width, as each generation stretches or fits them.
bool fillsGrid(const Gen &gen, const grid::DataGrid &g)
{
    int n = 0, sum = 0;
    for (const grid::Column &c : g.columns())
        if (c.visible && c.width >= 0) {
            ++n;
            sum += c.width;
        }
    return gen.first ? sum + n + 1 == g.clientWidth() : sum == g.clientWidth();
}

// The user drags NAZEV's right edge 40 pixels to the right and hides CENA; the columns are
// fitted to the window again as the column manager leaves them.
void userChanges(const Gen &gen, Window &w)
{
    const int n = columnOf(*w.grid, QStringLiteral("NAZEV"));
    const int old = w.grid->column(n).width;
    w.grid->setColumnWidthPx(n, old + 40);
    if (gen.first) {
        auto *g = static_cast<TADBGrid *>(w.grid);
        g->ColumnWidthChangedByUser = true;
        g->AdjustResizedColumn(g, n, 40, old);
        g->p_ColumnVisible(QStringLiteral("CENA"), false);
        g->StretchColumns();
    } else {
        auto *g = static_cast<TADBGrid20 *>(w.grid);
        g->setColumnVisible(columnOf(*g, QStringLiteral("CENA")), false);
        g->p_RoztahniSloupceDoOkna();
    }
    settle();
    w.changed = true;
}

void reopen(Window &w, const QString &select)
{
    w.ds->close();
    w.ds->setSelectSQL(select);
    w.ds->open();
    settle();
}

enum class Switch { BackViaFewer, BackViaAsMany, AwayOnly, ReopenSame };
enum class Windows { OneUntouched, OneChanged, TwoSecondClosedLast, TwoSecondClosedFirst };

struct Case {
    const char *name;
    Switch how;
};

const Case kSwitches[] = {{"tam přes méně polí a zpět", Switch::BackViaFewer},
                          {"tam přes stejný počet jiných polí a zpět", Switch::BackViaAsMany},
                          {"jen tam", Switch::AwayOnly},
                          {"znovu otevřeno se stejným selectem", Switch::ReopenSame}};

// What KVOR$PARAMS holds for the grid before its windows open.
enum class Stored { Nothing, LayoutOfA, LayoutOfOtherFields };

const std::pair<const char *, Stored> kStored[] = {{"nic uloženo", Stored::Nothing},
                                                   {"uložené rozvržení", Stored::LayoutOfA},
                                                   {"uloženo rozvržení jen jiných polí", Stored::LayoutOfOtherFields}};

const std::pair<const char *, Windows> kWindows[] = {{"jedno okno, nezměněné", Windows::OneUntouched},
                                                     {"jedno okno, změněné před přepnutím", Windows::OneChanged},
                                                     {"dvě okna, druhé zavřeno poslední", Windows::TwoSecondClosedLast},
                                                     {"dvě okna, druhé zavřeno první", Windows::TwoSecondClosedFirst}};

} // namespace

TEST(GridLayoutSwitch, ColumnsSetUpAsLoadedAndOnlyTheUsersChangeStored)
{
    GridDb d(1);
    HostLogin login;
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    d.t.exec(QStringLiteral("create table CENIK (ID integer not null primary key, NAZEV varchar(30), CENA integer, "
                            "KOD varchar(10), \"Jednotka\" varchar(10))"));
    for (int i = 1; i <= 6; ++i)
        d.t.exec(QStringLiteral("insert into CENIK values (%1, 'Položka %2', %3, 'K%2', 'kus')").arg(i).arg(7 - i).arg(i * 10));
    const auto storedText = [&] {
        QString text;
        d.withOtherConnection([&](db::Database &other) {
            text = fbtest::scalar(other,
                                  QStringLiteral("select VALUE_M from KVOR$PARAMS where SEKCE = 'GRIDCOLUMN' and NAZEV = :N"),
                                  {{QStringLiteral("N"), kKey}})
                       .toString();
        });
        return text;
    };

    for (const Gen &gen : kGens) {
        for (const auto &[storedName, storedKind] : kStored) {
            // The second generation refuses, with a box, a layout that shows none of its fields.
            if (!gen.first && storedKind == Stored::LayoutOfOtherFields)
                continue;
            for (const Case &sw : kSwitches) {
                for (const auto &[windowsName, windows] : kWindows) {
                    SCOPED_TRACE(std::string(gen.name) + ", " + storedName
                                 + ", " + sw.name + ", " + windowsName);
                    d.otherExec(QStringLiteral("delete from KVOR$PARAMS"));
                    if (storedKind != Stored::Nothing) {
                        QList<grid::Column> stored;
                        const auto widths = storedKind == Stored::LayoutOfA
                                                ? QList<std::pair<const char *, int>>{{"ID", 90}, {"NAZEV", 260}, {"CENA", 120}}
                                                : QList<std::pair<const char *, int>>{{"POZN", 300}, {"KOD", 150}};
                        for (const auto &[field, width] : widths) {
                            grid::Column c;
                            c.fieldName = c.title = QString::fromLatin1(field);
                            c.width = width;
                            stored.append(c);
                        }
                        d.otherExec(QStringLiteral("insert into KVOR$PARAMS (UZIV, KOD_PROG, SEKCE, NAZEV, DATATYP, VALUE_M) "
                                                   "values ('TESTER', 'TEST', 'GRIDCOLUMN', '%1', 'M', '%2')")
                                        .arg(kKey, GridLayout::WriteLayout(stored, !gen.first)));
                    }
                    const QString before = storedText();
                    const bool two = windows == Windows::TwoSecondClosedLast || windows == Windows::TwoSecondClosedFirst;
                    Window first;
                    if (two)
                        first = openWindow(gen, d.t.database);
                    Window second = openWindow(gen, d.t.database);
                    EXPECT_TRUE(fillsGrid(gen, *second.grid)) << "po načtení";
                    if (two)
                        userChanges(gen, first);
                    if (windows == Windows::OneChanged)
                        userChanges(gen, second);
                    const QList<Shown> beforeSwitch = shown(second.grid->columns());

                    // On another select the grid's own columns are those a window loaded on
                    // it shows (unless the stored layout loaded on A made A's the grid's own).
                    const auto away = [&](const QString &select) {
                        reopen(second, select);
                        EXPECT_TRUE(fillsGrid(gen, *second.grid)) << "na jiném selectu";
                        if (storedKind == Stored::LayoutOfA || second.changed)
                            return;
                        Window loadedThere = openWindow(gen, d.t.database, select);
                        EXPECT_EQ(shown(second.grid->columns()), shown(loadedThere.grid->columns())) << "na jiném selectu";
                        delete loadedThere.form;
                    };
                    switch (sw.how) {
                    case Switch::BackViaFewer:
                        away(kSelectFewer);
                        reopen(second, kSelectA);
                        break;
                    case Switch::BackViaAsMany:
                        away(kSelectAsMany);
                        reopen(second, kSelectA);
                        break;
                    case Switch::AwayOnly: away(kSelectFewer); break;
                    case Switch::ReopenSame: reopen(second, kSelectA); break;
                    }
                    EXPECT_TRUE(fillsGrid(gen, *second.grid)) << "po přepnutí";
                    // As loaded, or as the user left them.
                    if (sw.how != Switch::AwayOnly)
                        EXPECT_EQ(shown(second.grid->columns()), beforeSwitch) << "sloupce po návratu selectu";

                    // Each window ends; the second generation saves where its host does, in the
                    // close handler of a window whose user changed the layout.
                    const auto close = [&](Window &w) {
                        const QString was = storedText();
                        const QList<grid::Column> columns = w.grid->columns();
                        if (!gen.first && w.changed)
                            static_cast<TADBGrid20 *>(w.grid)->KvorColManager()->p_LoadOrSaveColumnParams(true);
                        delete w.form;
                        settle();
                        const QString now = storedText();
                        if (!w.changed) {
                            EXPECT_EQ(now, was) << "okno, ve kterém uživatel nic nezměnil, zapsalo rozvržení";
                            return;
                        }
                        const auto stored = GridLayout::ReadLayout(now);
                        ASSERT_TRUE(stored) << "změna uživatele nebyla uložena";
                        for (const grid::Column &c : columns) {
                            bool found = false;
                            for (const grid::Column &s : *stored)
                                if (s.fieldName == c.fieldName) {
                                    found = true;
                                    EXPECT_EQ(s.width, c.width) << c.fieldName.toStdString();
                                    EXPECT_EQ(s.visible, c.visible) << c.fieldName.toStdString();
                                }
                            EXPECT_TRUE(found) << c.fieldName.toStdString();
                        }
                        // What the user set on the fields the grid no longer shows is stored too.
                        if (sw.how == Switch::AwayOnly && &w == &second) {
                            bool cenaShown = true;
                            for (const grid::Column &s : *stored)
                                if (s.fieldName == QLatin1String("CENA"))
                                    cenaShown = s.visible;
                            EXPECT_FALSE(cenaShown);
                        }
                    };
                    if (windows == Windows::TwoSecondClosedFirst) {
                        close(second);
                        close(first);
                    } else {
                        if (two)
                            close(first);
                        close(second);
                    }
                    if (!two && windows == Windows::OneUntouched)
                        EXPECT_EQ(storedText(), before);
                    if (two) {
                        // The first window's change is what is stored.
                        const auto stored = GridLayout::ReadLayout(storedText());
                        ASSERT_TRUE(stored);
                        for (const grid::Column &s : *stored)
                            if (s.fieldName == QLatin1String("CENA"))
                                EXPECT_FALSE(s.visible) << "skrytá CENA prvního okna se vrátila";
                    }
                }
            }
        }
    }
    for (const msgbox::Request &r : boxes.requests())
        ADD_FAILURE() << r.text.toStdString();
}

// The sort arrow and the typed search alter a title for a while; when the host then switches the
// data set to other fields, the altered title was the former column's: a window the user left
// alone still writes nothing, whichever field its sorted or searched column's place now holds.
TEST(GridLayoutSwitch, ASortOrTypedSearchBeforeTheSwitchLeavesAnUntouchedWindowUnwritten)
{
    GridDb d(1);
    HostLogin login;
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    d.t.exec(QStringLiteral("create table CENIK (ID integer not null primary key, NAZEV varchar(30), CENA integer, "
                            "KOD varchar(10), \"Jednotka\" varchar(10), \"nazev\" varchar(10))"));
    for (int i = 1; i <= 6; ++i)
        d.t.exec(QStringLiteral("insert into CENIK values (%1, 'Položka %2', %3, 'K%2', 'kus', 'č%1')").arg(i).arg(7 - i).arg(i * 10));
    const auto rows = [&] {
        QVariant n;
        d.withOtherConnection([&](db::Database &other) {
            n = fbtest::scalar(other, QStringLiteral("select count(*) from KVOR$PARAMS where SEKCE = 'GRIDCOLUMN'"));
        });
        return n.toInt();
    };
    enum class Before { Sort, SortAndType, SortTwice };
    const std::pair<const char *, Before> kBefore[] = {
        {"třídění", Before::Sort}, {"třídění a psaní", Before::SortAndType}, {"třídění sestupně", Before::SortTwice}};
    const std::pair<const char *, QStringList> kRoutes[] = {
        {"tam", {kSelectAsMany}},
        {"tam a zpět", {kSelectAsMany, kSelectA}},
        {"tam, zpět a znovu tam", {kSelectAsMany, kSelectA, kSelectAsMany}},
        {"na pole jiné velikostí písmen", {QStringLiteral("select ID, \"nazev\", CENA from CENIK")}},
        {"přes méně polí a zpět", {kSelectFewer, kSelectA}}};
    for (const Gen &gen : kGens)
        for (const auto &[beforeName, before] : kBefore)
            for (const auto &[routeName, route] : kRoutes) {
                SCOPED_TRACE(std::string(gen.name) + ", " + beforeName + ", " + routeName);
                d.otherExec(QStringLiteral("delete from KVOR$PARAMS"));
                Window w = openWindow(gen, d.t.database);
                const int nazev = columnOf(*w.grid, QStringLiteral("NAZEV"));
                usage::clickTitle(*w.grid, nazev);
                settle();
                if (before == Before::SortTwice) {
                    usage::clickTitle(*w.grid, nazev);
                    settle();
                }
                if (before == Before::SortAndType) {
                    w.grid->setFocus();
                    QTest::keyClicks(w.grid, QStringLiteral("Pol"));
                    settle();
                }
                for (const QString &select : route)
                    reopen(w, select);
                delete w.form;
                settle();
                EXPECT_EQ(rows(), 0) << "okno, ve kterém uživatel nic nezměnil, zapsalo rozvržení";
            }
    for (const msgbox::Request &r : boxes.requests())
        ADD_FAILURE() << r.text.toStdString();
}
