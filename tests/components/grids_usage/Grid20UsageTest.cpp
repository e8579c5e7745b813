// The second-generation grid as used: word-wrapped rows of a short SQL list after a title-click
// sort, the Czech order of a memory data set's sort, and the typed date search.

#include "tests/components/grids_usage/UsageFixture.h"

#include "platform/dialogs/MessageBox.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace usage;
using ADBGrid20::TADBGrid20;

namespace {

int id(db::DataSet &ds)
{
    return ds.fieldByName(QStringLiteral("ID"))->asInteger();
}

} // namespace

// A short SQL list of memos that wrap to three lines in a 700 × 260 grid: after the title click
// that reverses it, the current record is whole in view and highlighted.
TEST(Grid20WrappedRows, ShortSqlListKeepsTheCurrentRecordInViewAfterASort)
{
    fbtest::EmbeddedDb t;
    t.exec(QStringLiteral("create table ZAPIS (ID integer not null primary key, TEXT blob sub_type text)"));
    const QString words = QStringLiteral("Zápis o jednání, které se protáhlo do večera, a usnesení k němu. ").repeated(8);
    for (int i = 1; i <= 15; ++i)
        t.exec(QStringLiteral("insert into ZAPIS values (%1, :T)").arg(i), {{QStringLiteral("T"), words}});
    db::SqlDataSet ds;
    ds.setDatabase(&t.database);
    ds.setSelectSQL(QStringLiteral("select z.ID, z.TEXT from ZAPIS z order by z.ID"));
    InWindow<TADBGrid20> w(ds, 700, 260);
    TADBGrid20 &g = *w.grid;
    g.column(columnOf(g, QStringLiteral("TEXT"))).wordWrap = true;
    g.setMaxMemoLines(3);
    settle();
    const int cap = QFontMetrics(g.font()).boundingRect(QStringLiteral("Wg")).height() * 3 + 4;
    ASSERT_EQ(g.RowHeight(0), cap);

    for (const int recNo : {2, 1, 4}) {
        ds.setRecNo(recNo);
        settle();
        const int key = id(ds);
        clickTitle(g, columnOf(g, QStringLiteral("ID")));
        settle();
        EXPECT_EQ(id(ds), key);
        const QRect current = g.visualRect(g.currentIndex());
        EXPECT_TRUE(g.viewport()->rect().contains(current))
            << "record " << key << " at row " << g.currentRow() << ", top row " << g.topRow() << ", rect "
            << current.top() << ".." << current.bottom();
        EXPECT_TRUE(g.selectionModel()->isRowSelected(g.currentRow(), {}));
    }
    EXPECT_TRUE(w.boxes.requests().isEmpty());
}

// A title click on a memory data set's name column sorts in Czech order, both ways.
TEST(Grid20MemorySort, TitleClickSortsNamesInCzechOrder)
{
    db::MemDataSet m;
    m.addFieldDef({QStringLiteral("ID"), db::FieldType::Integer});
    m.addFieldDef({QStringLiteral("JMENO"), db::FieldType::String, 40});
    m.createDataSet();
    const QStringList names = {QStringLiteral("Zeman"), QStringLiteral("Úlehla"), QStringLiteral("Čapek"),
                               QStringLiteral("Řezníček"), QStringLiteral("Šťastný"), QStringLiteral("Žák"),
                               QStringLiteral("Adámek"), QStringLiteral("Chalupa"), QStringLiteral("Cibulka"),
                               QStringLiteral("Horák")};
    for (qsizetype i = 0; i < names.size(); ++i)
        m.appendRecord({int(i + 1), names[i]});
    m.first();
    InWindow<TADBGrid20> w(m);
    const auto shown = [&m] {
        QStringList out;
        for (m.first(); !m.eof(); m.next())
            out << m.fieldByName(QStringLiteral("JMENO"))->asString();
        return out;
    };
    const QStringList czech = {QStringLiteral("Adámek"), QStringLiteral("Cibulka"), QStringLiteral("Čapek"),
                               QStringLiteral("Horák"), QStringLiteral("Chalupa"), QStringLiteral("Řezníček"),
                               QStringLiteral("Šťastný"), QStringLiteral("Úlehla"), QStringLiteral("Zeman"),
                               QStringLiteral("Žák")};
    clickTitle(*w.grid, columnOf(*w.grid, QStringLiteral("JMENO")));
    EXPECT_EQ(shown(), czech);
    clickTitle(*w.grid, columnOf(*w.grid, QStringLiteral("JMENO")));
    EXPECT_EQ(shown(), QStringList(czech.rbegin(), czech.rend()));
}

namespace {

// The quick search's normalisation of a date text, kept here as the reference the grid must match.
QString normalDate(QString t)
{
    if (t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    t.replace(QLatin1String(".0"), QLatin1String("."));
    t.replace(QLatin1String(":0"), QLatin1String(":"));
    return t;
}

// Where typing `typed` from the first record leaves the search, by that rule read through
// displayText: each longer text searches on from the record found so far, skipping records whose
// value repeats the previous one's.
int expectedRecNo(db::DataSet &ds, db::Field *f, const QString &typed)
{
    QStringList texts;
    QList<QVariant> values;
    for (ds.first(); !ds.eof(); ds.next()) {
        texts << f->displayText();
        values << f->value();
    }
    int current = 0;
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        const QString t = normalDate(typed.left(n));
        for (int i = current; i < texts.size(); ++i) {
            if (i > current && values[i] == values[i - 1])
                continue;
            if (normalDate(texts[i]).left(t.size()) == t) {
                current = i;
                break;
            }
        }
    }
    return current + 1;
}

} // namespace

// Typing a date into a date or timestamp column finds what the normalised display text gives,
// in the users' formats and in formats the search has no shortcut for: "1.1" finds 1.10.2017,
// "01.05" finds 1.5.2017.
TEST(Grid20DateSearch, TypedDatesFindWhatTheNormalisedTextGives)
{
    fbtest::EmbeddedDb t;
    t.exec(QStringLiteral("create table UDALOST (ID integer not null primary key, DATUM date, CAS timestamp)"));
    const char *rows[] = {"'2017-10-01', '2017-10-01 10:05:00'", "'2017-10-01', '2017-10-01 00:00:00'",
                          "'2017-01-01', '2017-01-01 01:00:09'", "'2017-05-01', '2017-05-01 23:59:59'",
                          "'2017-01-10', '2017-01-10 10:10:10'", "'2017-01-11', null",
                          "null, '2017-11-01 09:00:00'",         "'2017-05-10', '2017-05-10 00:00:01'",
                          "'2001-01-01', '2001-01-01 20:01:00'", "'2017-12-24', '2017-12-24 12:00:00'"};
    int n = 0;
    for (const char *r : rows)
        t.exec(QStringLiteral("insert into UDALOST values (%1, %2)").arg(++n).arg(QString::fromLatin1(r)));
    db::SqlDataSet ds;
    ds.setDatabase(&t.database);
    ds.setSelectSQL(QStringLiteral("select u.ID, u.DATUM, u.CAS from UDALOST u order by u.ID"));
    InWindow<TADBGrid20> w(ds);
    TADBGrid20 &g = *w.grid;
    g.ColumnsSort = false;
    g.setFocus();

    const db::FormatSettings saved = db::formatSettings();
    struct Formats {
        const char *date, *time, *display;
    } formats[] = {{"d.M.yyyy", "H:mm:ss", ""},
                   {"dd.MM.yyyy", "HH:mm:ss", ""},
                   {"d.M.yy", "H:mm", ""},
                   {"d. MMMM yyyy", "H:mm:ss", ""},
                   {"d.M.yyyy", "H:mm:ss", "dd.MM.yyyy HH:mm"}};
    const char *typedTexts[] = {"1.1", "1.10", "01.05", "1.5.2017", "10", "11.1.2017", "2", "24.12", "1.1.2001", "9"};
    for (const Formats &f : formats) {
        db::formatSettings().shortDateFormat = QString::fromUtf8(f.date);
        db::formatSettings().timeFormat = QString::fromUtf8(f.time);
        for (const char *field : {"DATUM", "CAS"}) {
            db::Field *fld = ds.fieldByName(QString::fromLatin1(field));
            fld->setDisplayFormat(QString::fromUtf8(f.display));
            for (const char *typed : typedTexts) {
                const QString text = QString::fromLatin1(typed);
                const int expected = expectedRecNo(ds, fld, text);
                g.setRychlaAkce(TADBGrid20::raZastrel);
                g.FAktivColumn = QString::fromLatin1(field);
                g.FAktivColumns.p_Add(g.FAktivColumn, QString());
                ds.first();
                for (QChar c : text) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(&g, &press);
                }
                EXPECT_EQ(ds.recNo(), expected) << f.date << " " << f.display << " " << field << " " << typed;
            }
            fld->setDisplayFormat(QString());
        }
    }
    db::formatSettings() = saved;

    // The cases the users name.
    g.setRychlaAkce(TADBGrid20::raZastrel);
    g.FAktivColumn = QStringLiteral("DATUM");
    g.FAktivColumns.p_Add(g.FAktivColumn, QString());
    ds.first();
    for (QChar c : QStringLiteral("1.1")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&g, &press);
    }
    EXPECT_EQ(ds.fieldByName(QStringLiteral("DATUM"))->displayText(), QStringLiteral("1.10.2017"));
}
