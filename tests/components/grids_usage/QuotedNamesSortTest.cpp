// Title clicks on quoted Czech column names that hold "." and ",", in both grid generations,
// against the engine in the users' character sets: the statement the server runs, the order it
// gives back, the arrow and the record kept current. A name the sort refuses reaches the
// application's handler from the click and never leaves it; a direct call still gets it.

#include "tests/components/grids_usage/UsageFixture.h"

#include "components/GridSortRules.h"
#include "platform/data/SqlText.h"
#include "platform/dialogs/MessageBox.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace usage;
using ADBGrid::TADBGrid;
using ADBGrid20::TADBGrid20;

namespace {

// The sort state each generation shows.
struct SortState {
    QString clause;
    bool ascending;
    bool arrow;
};
SortState stateOf(TADBGrid &g, db::SqlDataSet &ds)
{
    return {db::sqltext::orderByClause(ds.selectText()), g.FSortAZ, g.FDrawArrow};
}
SortState stateOf(TADBGrid20 &g, db::SqlDataSet &ds)
{
    return {ds.orderClause(), g.FSortAscending, g.FDrawSortArrow};
}

QString text(db::DataSet &ds, const char *field)
{
    return ds.fieldByName(QString::fromUtf8(field))->asString();
}

struct Click {
    const char *clause;
    const char *firstNumber; // the first record's contract number; empty: the server's collation decides
    bool ascending;
};
struct ColumnCase {
    const char *field;
    Click gen1[3];
    Click gen2[3];
};

const ColumnCase kColumns[] = {
    {"Č. smlouvy",
     {{"S.\"Č. smlouvy\", s.\"Název\"", "S-01", true},
      {"S.\"Č. smlouvy\" DESC, s.\"Název\"", "S-06", false},
      {"S.\"Č. smlouvy\", s.\"Název\"", "S-01", true}},
     {{"S.\"Č. smlouvy\", S.\"Název\"", "S-01", true},
      {"S.\"Č. smlouvy\" DESC, S.\"Název\"", "S-06", false},
      {"S.\"Č. smlouvy\", S.\"Název\"", "S-01", true}}},
    {"Cena, Kč",
     {{"S.\"Cena, Kč\", s.\"Název\"", "S-03", true},
      {"S.\"Cena, Kč\" DESC, s.\"Název\"", "S-02", false},
      {"S.\"Cena, Kč\", s.\"Název\"", "S-03", true}},
     {{"S.\"Cena, Kč\", S.\"Název\"", "S-03", true},
      {"S.\"Cena, Kč\" DESC, S.\"Název\"", "S-02", false},
      {"S.\"Cena, Kč\", S.\"Název\"", "S-03", true}}},
    // The column the select is ordered by turns at the first click.
    {"Název",
     {{"S.\"Název\" DESC", "", false}, {"S.\"Název\"", "S-03", true}, {"S.\"Název\" DESC", "", false}},
     {{"S.\"Název\" DESC", "", false}, {"S.\"Název\"", "S-03", true}, {"S.\"Název\" DESC", "", false}}},
};

// Database character set and connection character set, as the users have them.
struct Charsets {
    const char *database;
    const char *connection;
};
const Charsets kCharsets[] = {{"WIN1250", "WIN1250"}, {"UTF8", "WIN1250"}, {"UTF8", "UTF8"}};

void connectAs(ContractsDb &d, const char *connection)
{
    if (QLatin1String(connection) == QLatin1String("WIN1250"))
        return;
    d.t.transaction.commit();
    d.t.database.close();
    d.t.database.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey"),
                            QStringLiteral("lc_ctype=") + QString::fromLatin1(connection)});
    d.t.database.open();
    d.t.transaction.startTransaction();
}

template <typename GridT>
void clickEachColumnThrice(Click (ColumnCase::*clicks)[3])
{
    for (const Charsets &cs : kCharsets) {
        ContractsDb d(QString::fromLatin1(cs.database));
        connectAs(d, cs.connection);
        for (const ColumnCase &c : kColumns) {
            const std::string where = std::string(cs.database) + "/" + cs.connection + " " + c.field;
            d.ds.close();
            d.ds.setSelectSQL(kContractsSelect);
            InWindow<GridT> w(d.ds);
            GridT &g = *w.grid;
            const int column = columnOf(g, QString::fromUtf8(c.field));
            ASSERT_GE(column, 0) << where;
            ASSERT_TRUE(d.ds.locate(QStringLiteral("Název"), QStringLiteral("Dvořák"))) << where;
            msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
            for (int k = 0; k < 3; ++k) {
                const Click &expected = (c.*clicks)[k];
                EXPECT_NO_THROW(clickTitle(g, column)) << where << " click " << k + 1;
                settle();
                const SortState s = stateOf(g, d.ds);
                EXPECT_EQ(s.clause, QString::fromUtf8(expected.clause)) << where << " click " << k + 1;
                EXPECT_EQ(s.ascending, expected.ascending) << where << " click " << k + 1;
                EXPECT_TRUE(s.arrow) << where << " click " << k + 1;
                ASSERT_TRUE(d.ds.active()) << where;
                // The record stays current, and the server's order is the expected one.
                EXPECT_EQ(text(d.ds, "Název"), QStringLiteral("Dvořák")) << where << " click " << k + 1;
                if (*expected.firstNumber) {
                    const int current = d.ds.recNo();
                    d.ds.first();
                    EXPECT_EQ(text(d.ds, "Č. smlouvy"), QString::fromUtf8(expected.firstNumber))
                        << where << " click " << k + 1;
                    d.ds.setRecNo(current);
                }
            }
            EXPECT_TRUE(boxes.requests().isEmpty()) << where << ": " << boxes.requests().value(0).text.toStdString();
        }
    }
}

} // namespace

TEST(QuotedNamesSort, FirstGenerationClickClickClick)
{
    clickEachColumnThrice<TADBGrid>(&ColumnCase::gen1);
}

TEST(QuotedNamesSort, SecondGenerationClickClickClick)
{
    clickEachColumnThrice<TADBGrid20>(&ColumnCase::gen2);
}

// A comma outside quotes in an origin the host set still names several columns.
TEST(QuotedNamesSort, HostOriginListOfQuotedColumns)
{
    const QString list = QStringLiteral("S.\"Cena, Kč\",S.\"Č. smlouvy\"");
    {
        ContractsDb d;
        InWindow<TADBGrid> w(d.ds);
        d.ds.fieldByName(QStringLiteral("Název"))->setOrigin(list);
        clickTitle(*w.grid, columnOf(*w.grid, QStringLiteral("Název")));
        EXPECT_EQ(db::sqltext::orderByClause(d.ds.selectText()),
                  QStringLiteral("S.\"Cena, Kč\", S.\"Č. smlouvy\", s.\"Název\""));
        d.ds.first();
        EXPECT_EQ(text(d.ds, "Č. smlouvy"), QStringLiteral("S-03"));
        EXPECT_TRUE(w.boxes.requests().isEmpty());
    }
    {
        ContractsDb d;
        InWindow<TADBGrid20> w(d.ds);
        d.ds.fieldByName(QStringLiteral("Název"))->setOrigin(list);
        clickTitle(*w.grid, columnOf(*w.grid, QStringLiteral("Název")));
        EXPECT_EQ(d.ds.orderClause(), QStringLiteral("S.\"Cena, Kč\", S.\"Č. smlouvy\", S.\"Název\""));
        d.ds.first();
        EXPECT_EQ(text(d.ds, "Č. smlouvy"), QStringLiteral("S-03"));
        EXPECT_TRUE(w.boxes.requests().isEmpty());
    }
}

// The names an origin may hold, as statement text; what cannot be a name is refused.
TEST(QuotedNamesSort, SortKeyTable)
{
    struct Case {
        const char *origin;
        const char *key;
    } cases[] = {
        {"S.\"Č. smlouvy\"", "S.\"Č. smlouvy\""},
        {"S.\"Cena, Kč\"", "S.\"Cena, Kč\""},
        {"\"Cena, Kč\"", "\"Cena, Kč\""},
        {"\"Smlouvy\".\"Cena, Kč\"", "\"Smlouvy\".\"Cena, Kč\""},
        {"S.\"Cena, Kč\",S.\"Č. smlouvy\"", "S.\"Cena, Kč\", S.\"Č. smlouvy\""},
        {"S.\"Řekl \"\"ano\"\"\"", "S.\"Řekl \"\"ano\"\"\""},
        {"s.nazev", "S.NAZEV"},          // a plain name means its upper-case form
        {"S.\"NAZEV\"", "S.NAZEV"},      // which needs no quotes
        {"S.\"nazev\"", "S.\"nazev\""},  // a quoted lower-case name is another column
        {"P.nazev x", "P.\"nazev x\""},  // any other name is quoted as written
        {"P.Název", "P.\"Název\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GridSortRules::SortKey(QString::fromUtf8(c.origin)), QString::fromUtf8(c.key)) << c.origin;
    for (const char *bad : {"S.Č. smlouvy", "A.B.C", "S.\"Cena\"x\"", "S.Na\"zev", "S.\"\"", "S.\"a\nb\""})
        EXPECT_NE(testsupport::raisedMessage([&] { GridSortRules::SortKey(QString::fromUtf8(bad)); }),
                  QStringLiteral("<none>"))
            << bad;
    // The engine's origins of the contracts are keys as they are.
    ContractsDb d;
    d.ds.open();
    EXPECT_EQ(d.ds.fieldByName(QStringLiteral("Č. smlouvy"))->origin(), QStringLiteral("S.\"Č. smlouvy\""));
    EXPECT_EQ(d.ds.fieldByName(QStringLiteral("Cena, Kč"))->origin(), QStringLiteral("S.\"Cena, Kč\""));
}

// A sort the first generation refuses shows "Chyba v třídění!", then the application's box
// with the failure, from the click; the program and the data set go on. Called directly, the
// sort still passes the failure on.
TEST(QuotedNamesSort, ARefusedSortReachesTheApplicationsHandlerFromTheClick)
{
    ContractsDb d;
    InWindow<TADBGrid> w(d.ds);
    TADBGrid &g = *w.grid;
    const int column = columnOf(g, QStringLiteral("Název"));
    d.ds.fieldByName(QStringLiteral("Název"))->setOrigin(QStringLiteral("A.B.C"));
    const QString select = d.ds.selectText();
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    EXPECT_NO_THROW(clickTitle(g, column));
    settle();
    ASSERT_EQ(boxes.requests().size(), 2);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Chyba v třídění!"));
    EXPECT_EQ(boxes.requests()[0].caption, QStringLiteral("Chyba"));
    EXPECT_EQ(boxes.requests()[1].text, QStringLiteral("Chybný název sloupce pro třídění: A.B.C"));
    EXPECT_EQ(boxes.requests()[1].flags & 0xF0, msgbox::kIconError);
    EXPECT_TRUE(d.ds.active());
    EXPECT_EQ(d.ds.selectText(), select);

    boxes.clear();
    EXPECT_EQ(testsupport::raisedMessage([&] { g.SortColumns(column, GridSortRules::kToggle); }),
              QStringLiteral("Chybný název sloupce pro třídění: A.B.C"));
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Chyba v třídění!"));

    // The next click on a good column sorts.
    boxes.clear();
    clickTitle(g, columnOf(g, QStringLiteral("Cena, Kč")));
    EXPECT_EQ(db::sqltext::orderByClause(d.ds.selectText()), QStringLiteral("S.\"Cena, Kč\", s.\"Název\""));
    EXPECT_TRUE(boxes.requests().isEmpty());
}
