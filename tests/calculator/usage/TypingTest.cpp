#include "calculator/DeadlineRules.h"
#include "components/uAKomponenty.h"
#include "tests/calculator/mainwindow/MainWindowFixture.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace {

using Typing = MainWindowFixture;

QLineEdit *editOf(QDateEdit *picker)
{
    return picker->findChild<QLineEdit *>();
}

// Clicks into the middle of a field (0 day, 1 month, 2 year) of the picker's "d.M.yyyy" text.
void clickField(QDateEdit *picker, int field)
{
    QLineEdit *edit = editOf(picker);
    const QStringList parts = edit->text().split(QLatin1Char('.'));
    int start = 0;
    for (int i = 0; i < field; ++i)
        start += int(parts[i].size()) + 1;
    const int target = start + 1; // between the field's first and second character
    for (int x = 0; x < edit->width(); ++x) {
        if (edit->cursorPositionAt(QPoint(x, edit->height() / 2)) == target) {
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
            ASSERT_EQ(edit->cursorPosition(), target);
            ASSERT_FALSE(edit->hasSelectedText());
            return;
        }
    }
    FAIL() << "no place in the text for field " << field;
}

// The first row of the proceedings type for a start and a period in days, as the rules give it.
QString proceedingsRow(QDate start, int days)
{
    return deadline::ComputeDeadline(deadline::GeneratorType::Proceedings, datetime::fromQDate(start), days).firstRow;
}

TEST_F(Typing, ARefilledPeriodIsReplacedByWhatIsTyped)
{
    TfrmMain *w = createShown();
    w->iLhuta->trigger();
    w->dtVychozi->setDate(QDate(2024, 6, 4));
    for (Qt::Key erase : {Qt::Key_Backspace, Qt::Key_Delete}) {
        SCOPED_TRACE(erase == Qt::Key_Backspace ? "Backspace" : "Delete");
        w->edtLhuta->setFocus();
        w->edtLhuta->selectAll();
        QTest::keyClick(w->edtLhuta, erase);
        EXPECT_EQ(w->edtLhuta->text(), QStringLiteral("0"));
        EXPECT_EQ(w->labBezPresunu->text(), QStringLiteral("4.6.2024"));
        QTest::keyClicks(w->edtLhuta, QStringLiteral("250"));
        EXPECT_EQ(w->edtLhuta->text(), QStringLiteral("250"));
        EXPECT_EQ(w->labBezPresunu->text(), proceedingsRow(QDate(2024, 6, 4), 250));
    }
    EXPECT_TRUE(boxes.requests().isEmpty());
}

struct DateTyping {
    const char *name;
    QDate start;
    int field;       // clicked first; -1: the whole text selected
    const char *keys;
    QDate expected;  // after the field is left
};

// The picker on a date, focused, with a field clicked (0 day, 1 month, 2 year) or, for -1, the
// whole text selected.
void startTyping(TfrmMain *w, QDate start, int field)
{
    w->dtVychozi->setDate(start);
    w->dtVychozi->setFocus();
    if (field < 0)
        editOf(w->dtVychozi)->selectAll();
    else
        clickField(w->dtVychozi, field);
}

// Types a case into the picker as a user does, leaves the picker and checks the date it kept.
void typeDate(TfrmMain *w, const DateTyping &c)
{
    startTyping(w, c.start, c.field);
    QTest::keyClicks(w->dtVychozi, QString::fromLatin1(c.keys));
    w->edtLhuta->setFocus();
    EXPECT_EQ(w->dtVychozi->date(), c.expected);
    EXPECT_EQ(editOf(w->dtVychozi)->text(), c.expected.toString(QStringLiteral("d.M.yyyy")));
}

TEST_F(Typing, ATypedDateIsTakenAsTyped)
{
    const DateTyping cases[] = {
        {"day, month and year in turn", {2025, 12, 30}, 0, "31012026", {2026, 1, 31}},
        {"day, month and year of December 1899", {2025, 7, 30}, 0, "31121899", {1899, 12, 31}},
        {"over a mid-July date", {2025, 7, 15}, 0, "31121899", {1899, 12, 31}},
        // The whole date replaced: its fields are judged together once all are typed.
        {"whole text selected, a day June lacks", {2025, 6, 15}, -1, "31121899", {1899, 12, 31}},
        {"whole text selected, with dots", {2025, 6, 15}, -1, "31.12.1899", {1899, 12, 31}},
        {"whole text selected, short fields", {2025, 6, 15}, -1, "3.2.2026", {2026, 2, 3}},
        {"29 February of a leap year", {2025, 3, 31}, -1, "29.2.2024", {2024, 2, 29}},
        {"a digit in the clicked day replaces the day", {2025, 6, 15}, 0, "5", {2025, 6, 5}},
        {"a digit in the clicked month replaces the month", {2025, 6, 15}, 1, "9", {2025, 9, 15}},
        {"the clicked year", {2025, 6, 15}, 2, "1999", {1999, 6, 15}},
        {"day, dot, then the month", {2025, 6, 15}, 0, "7.11", {2025, 11, 7}},
    };
    TfrmMain *w = createShown();
    w->iLhuta->trigger();
    for (const DateTyping &c : cases) {
        SCOPED_TRACE(c.name);
        typeDate(w, c);
        EXPECT_EQ(w->labBezPresunu->text(), proceedingsRow(c.expected, 15));
    }
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(Typing, ADayTheMonthLacksIsRefusedNotMoved)
{
    const DateTyping cases[] = {
        {"31 in November", {2025, 11, 30}, 0, "31", {2025, 11, 30}},
        {"31 November typed whole", {2025, 6, 15}, -1, "31.11.2025", {2025, 6, 15}},
        {"30 February", {2025, 6, 15}, -1, "30.2.2026", {2025, 6, 15}},
        {"29 February of a common year", {2025, 6, 15}, -1, "29.2.2025", {2025, 6, 15}},
        {"day 0", {2025, 6, 15}, 0, "0", {2025, 6, 15}},
        {"month 13", {2025, 6, 15}, 1, "13", {2025, 6, 15}},
    };
    TfrmMain *w = createShown();
    w->iLhuta->trigger();
    for (const DateTyping &c : cases) {
        SCOPED_TRACE(c.name);
        typeDate(w, c);
        EXPECT_EQ(w->labBezPresunu->text(), proceedingsRow(c.start, 15)) << "the results of the date before";
    }
}

TEST_F(Typing, APastedDateIsTakenOnlyWhole)
{
    TfrmMain *w = createShown();
    w->iLhuta->trigger();
    w->dtVychozi->setDate(QDate(2025, 6, 15));
    w->dtVychozi->setFocus();
    const QString huge(100000, QLatin1Char('9'));
    for (const QString &junk : {QStringLiteral("31.11.2025"), QStringLiteral("abc"), QStringLiteral("1.2.3.4"), huge,
                                QStringLiteral("15.6.2025") + huge}) {
        QGuiApplication::clipboard()->setText(junk);
        editOf(w->dtVychozi)->selectAll();
        QTest::keyClick(w->dtVychozi, Qt::Key_V, Qt::ControlModifier);
        w->edtLhuta->setFocus();
        w->dtVychozi->setFocus();
        EXPECT_EQ(w->dtVychozi->date(), QDate(2025, 6, 15)) << junk.left(20).toStdString();
        EXPECT_EQ(editOf(w->dtVychozi)->text(), QStringLiteral("15.6.2025"));
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("31.12.1899"));
    editOf(w->dtVychozi)->selectAll();
    QTest::keyClick(w->dtVychozi, Qt::Key_V, Qt::ControlModifier);
    w->edtLhuta->setFocus();
    EXPECT_EQ(w->dtVychozi->date(), QDate(1899, 12, 31));
}

TEST_F(Typing, ArrowKeysStillStepTheDate)
{
    TfrmMain *w = createShown();
    w->dtVychozi->setDate(QDate(2025, 6, 15));
    w->dtVychozi->setFocus();
    clickField(w->dtVychozi, 0);
    QTest::keyClick(w->dtVychozi, Qt::Key_Up);
    EXPECT_EQ(w->dtVychozi->date(), QDate(2025, 6, 16));
    // A step works on the date the typing gave: day 2 typed, then one day back.
    clickField(w->dtVychozi, 0);
    QTest::keyClick(w->dtVychozi, Qt::Key_2);
    QTest::keyClick(w->dtVychozi, Qt::Key_Down);
    EXPECT_EQ(w->dtVychozi->date(), QDate(2025, 6, 1));
    // A typed day the month lacks is refused at once; the step then works on the refused field.
    w->dtVychozi->setDate(QDate(2025, 11, 29));
    clickField(w->dtVychozi, 0);
    QTest::keyClicks(w->dtVychozi, QStringLiteral("31"));
    QTest::keyClick(w->dtVychozi, Qt::Key_Up);
    EXPECT_EQ(w->dtVychozi->date(), QDate(2025, 11, 30));
}

// The date the picker's text reads as, when it reads as one ("d.M.yyyy", four-digit year).
QDate shownDate(QDateEdit *picker)
{
    const QStringList parts = editOf(picker)->text().split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[2].size() != 4)
        return {};
    bool ok[3] = {false, false, false};
    const QDate date(parts[2].toInt(&ok[2]), parts[1].toInt(&ok[1]), parts[0].toInt(&ok[0]));
    return ok[0] && ok[1] && ok[2] ? date : QDate();
}

TEST_F(Typing, EveryKeystrokeLeavesTheShownDateComputed)
{
    const struct {
        const char *name;
        QDate start;
        int field; // clicked first; -1: the whole text selected
        const char *keys;
        QDate expected; // right after the last key, without leaving the field
        int beeps;
    } cases[] = {
        {"31 February typed over December", {2026, 12, 17}, -1, "31022027", {2026, 12, 17}, 1},
        {"31 typed into a day of November", {2025, 11, 30}, 0, "31", {2025, 11, 30}, 1},
        {"a common year typed under 29 February", {2024, 2, 29}, 2, "2025", {2024, 2, 29}, 1},
        {"month 13", {2025, 6, 15}, 1, "13", {2025, 6, 15}, 1},
        {"a real date typed whole", {2025, 6, 15}, -1, "31121899", {1899, 12, 31}, 0},
        {"a day's first digit is taken at once", {2026, 12, 17}, 0, "3", {2026, 12, 3}, 0},
        {"a refused day typed again", {2025, 11, 30}, 0, "3129", {2025, 11, 29}, 1},
    };
    TfrmMain *w = createShown();
    w->iLhuta->trigger();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startTyping(w, c.start, c.field);
        const int beeps = SimpleBeepCount();
        for (const char key : std::string(c.keys)) {
            QTest::keyClick(w->dtVychozi, key);
            const QDate shown = shownDate(w->dtVychozi);
            if (!shown.isValid())
                continue; // a field half typed
            EXPECT_EQ(shown, w->dtVychozi->date()) << "after " << key;
            EXPECT_EQ(w->labBezPresunu->text(), proceedingsRow(shown, 15)) << "after " << key;
        }
        EXPECT_EQ(editOf(w->dtVychozi)->text(), c.expected.toString(QStringLiteral("d.M.yyyy")));
        EXPECT_EQ(w->dtVychozi->date(), c.expected);
        EXPECT_EQ(SimpleBeepCount() - beeps, c.beeps);
        // The copy button never takes the focus: it copies what the field shows.
        QTest::mouseClick(w->btnCopyBezPresunu, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), proceedingsRow(c.expected, 15));
        EXPECT_TRUE(w->dtVychozi->hasFocus());
        w->edtLhuta->setFocus();
    }
}

// The date a picker text stands for once the picker is left: a year of one or two digits within
// 50 years before and 49 after the clock's year, one of four digits as it is; a year of three
// digits, an empty field or a day the month lacks stand for no date.
QDate dateWhenLeft(const QString &text, int nowYear)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok || parts[i].isEmpty() || !std::all_of(parts[i].cbegin(), parts[i].cend(), [](QChar c) { return c.isDigit(); }))
            return {};
    }
    int year = values[2];
    if (parts[2].size() <= 2) {
        year += nowYear / 100 * 100;
        if (year < nowYear - 50)
            year += 100;
        else if (year > nowYear + 49)
            year -= 100;
    } else if (parts[2].size() != 4) {
        return {};
    }
    const QDate date(year, values[1], values[0]);
    return date.isValid() && date >= QDate(1752, 9, 14) ? date : QDate();
}

// Field, both results and both copy buttons agree: on the date the text stands for when it stands
// for one, else on the last date that did (`whole`, brought up to date).
void expectResultsOfTheShownDate(TfrmMain *w, int nowYear, QDate &whole, const std::string &step)
{
    const QString text = editOf(w->dtVychozi)->text();
    const QDate read = dateWhenLeft(text, nowYear);
    if (read.isValid())
        whole = read;
    const deadline::DeadlineResult r =
        deadline::ComputeDeadline(deadline::GeneratorType::LegalForce, datetime::fromQDate(whole), 15);
    EXPECT_EQ(w->dtVychozi->date(), whole) << step << ": " << text.toStdString();
    EXPECT_EQ(w->labBezPresunu->text(), r.firstRow) << step;
    EXPECT_EQ(w->labSPresunem->text(), r.secondRow) << step;
    QTest::mouseClick(w->btnCopyBezPresunu, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), r.firstRow) << step;
    QTest::mouseClick(w->btnCopySPresunem, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), r.secondRow) << step;
}

// A short year counts at every keystroke as the year it becomes when the field is left; the text
// keeps the digits as typed; three digits are unfinished; leaving never changes the computed date.
TEST_F(Typing, AShortYearIsComputedAsTheYearLeavingGives)
{
    enum { Startup = -2, WholeText = -1, Day, Month, Year };
    const struct {
        const char *name;
        QDate start;      // also the clock's day
        int from;         // a field clicked, the whole text selected, or the picker as start-up leaves it
        const char *keys; // '>' '<' arrows, '\b' Backspace, '^' pastes `paste`, '\t' leaves
        const char *paste;
        const char *typed; // the text right before leaving
        QDate left;
        int beeps;
    } cases[] = {
        {"two digits into the clicked year", {2026, 12, 27}, Year, "27\t", "", "27.12.27", {2027, 12, 27}, 0},
        {"a month and a year right after start-up", {2026, 12, 17}, Startup, ">20\t", "", "17.2.0", {2000, 2, 17}, 0},
        {"the whole date with a short year", {2025, 6, 15}, WholeText, "1.3.27\t", "", "1.3.27", {2027, 3, 1}, 0},
        {"one digit", {2026, 12, 27}, Year, "7\t", "", "27.12.7", {2007, 12, 27}, 0},
        {"four digits", {2026, 12, 27}, Year, "2031\t", "", "27.12.2031", {2031, 12, 27}, 0},
        {"three digits left: the last whole date stays", {2026, 12, 27}, Year, "202\t", "", "27.12.202", {2020, 12, 27}, 1},
        {"the whole date with three digits left", {2025, 6, 15}, WholeText, "1.3.202\t", "", "1.3.202", {2020, 3, 1}, 1},
        {"the latest year of the window", {2026, 12, 27}, Year, "75\t", "", "27.12.75", {2075, 12, 27}, 0},
        {"the earliest year of the window", {2026, 12, 27}, Year, "76\t", "", "27.12.76", {1976, 12, 27}, 0},
        {"00 is this century up to 2050", {2050, 6, 15}, Year, "0\t", "", "15.6.0", {2000, 6, 15}, 0},
        {"00 is the next century from 2051", {2051, 6, 15}, Year, "0\t", "", "15.6.0", {2100, 6, 15}, 0},
        {"a selected year retyped", {2026, 12, 27}, Day, ">>27\t", "", "27.12.27", {2027, 12, 27}, 0},
        {"Backspace within the year", {2026, 12, 27}, Year, "27\b\b31\t", "", "27.12.31", {2031, 12, 27}, 0},
        {"Backspace from three digits to two", {2026, 12, 27}, Year, "202\b\t", "", "27.12.20", {2020, 12, 27}, 0},
        {"a short year that makes 29 February of a common year", {2024, 2, 29}, Year, "21\t", "", "29.2.21", {2024, 2, 29}, 1},
        {"a short year that makes 29 February of a leap year", {2024, 2, 29}, Year, "20\t", "", "29.2.20", {2020, 2, 29}, 0},
        {"a short year, then back to the month", {2026, 12, 27}, Year, "27<1\t", "", "27.1.2027", {2027, 1, 27}, 0},
        {"a pasted date with a short year", {2025, 6, 15}, WholeText, "^\t", "1.3.27", "1.3.27", {2027, 3, 1}, 0},
        {"a pasted date with three digits", {2025, 6, 15}, WholeText, "^\t", "1.3.202", "1.3.202", {2025, 6, 15}, 0},
        {"a short year pasted over the selected year", {2026, 12, 27}, Day, ">>^\t", "7", "27.12.7", {2007, 12, 27}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pinClock(c.start);
        fWindow.reset();
        TfrmMain *w = createShown();
        ASSERT_TRUE(w->iPravniMoc->isChecked());
        ASSERT_EQ(w->dtVychozi->date(), c.start);
        ASSERT_TRUE(w->dtVychozi->hasFocus());
        if (c.from == WholeText)
            editOf(w->dtVychozi)->selectAll();
        else if (c.from != Startup)
            clickField(w->dtVychozi, c.from);
        QDate whole = c.start;
        const int beeps = SimpleBeepCount();
        for (const char key : std::string(c.keys)) {
            const std::string step = "after '" + std::string(1, key) + "'";
            switch (key) {
            case '>':
                QTest::keyClick(w->dtVychozi, Qt::Key_Right);
                break;
            case '<':
                QTest::keyClick(w->dtVychozi, Qt::Key_Left);
                break;
            case '\b':
                QTest::keyClick(w->dtVychozi, Qt::Key_Backspace);
                break;
            case '^':
                QGuiApplication::clipboard()->setText(QString::fromLatin1(c.paste));
                QTest::keyClick(w->dtVychozi, Qt::Key_V, Qt::ControlModifier);
                break;
            case '\t': {
                EXPECT_EQ(editOf(w->dtVychozi)->text(), QString::fromLatin1(c.typed));
                const QDate before = w->dtVychozi->date();
                QTest::keyClick(w->dtVychozi, Qt::Key_Tab);
                EXPECT_FALSE(w->dtVychozi->hasFocus());
                EXPECT_EQ(w->dtVychozi->date(), before) << "leaving never changes the computed date";
                break;
            }
            default:
                QTest::keyClick(w->dtVychozi, key);
                break;
            }
            expectResultsOfTheShownDate(w, c.start.year(), whole, step);
        }
        EXPECT_EQ(w->dtVychozi->date(), c.left);
        EXPECT_EQ(editOf(w->dtVychozi)->text(), c.left.toString(QStringLiteral("d.M.yyyy")));
        EXPECT_EQ(SimpleBeepCount() - beeps, c.beeps);
    }
    EXPECT_TRUE(boxes.requests().isEmpty());
}

// With a two-digit year in the short date format the field holds the date's own century: typing the
// day keeps a year outside the window of short years; a typed year goes into that window.
TEST_F(Typing, ATwoDigitYearFormatKeepsTheCenturyOfTheDate)
{
    regional::FormatSettings fs;
    fs.shortDateFormat = QStringLiteral("d.M.yy");
    regional::setFormatSettings(fs);
    pinClock(QDate(2026, 12, 17));
    TfrmMain *w = createShown();
    w->dtVychozi->setDate(QDate(1950, 6, 15));
    w->dtVychozi->setFocus();
    clickField(w->dtVychozi, 0);
    QTest::keyClick(w->dtVychozi, Qt::Key_1);
    EXPECT_EQ(editOf(w->dtVychozi)->text(), QStringLiteral("1.6.50"));
    EXPECT_EQ(w->dtVychozi->date(), QDate(1950, 6, 1));
    QTest::keyClick(w->dtVychozi, Qt::Key_Tab);
    EXPECT_EQ(w->dtVychozi->date(), QDate(1950, 6, 1));
    EXPECT_EQ(editOf(w->dtVychozi)->text(), QStringLiteral("1.6.50"));

    w->dtVychozi->setFocus();
    clickField(w->dtVychozi, 2);
    QTest::keyClick(w->dtVychozi, Qt::Key_5);
    EXPECT_EQ(w->dtVychozi->date(), QDate(2005, 6, 1));
    QTest::keyClick(w->dtVychozi, Qt::Key_0);
    EXPECT_EQ(w->dtVychozi->date(), QDate(2050, 6, 1));
    EXPECT_EQ(w->labBezPresunu->text(),
              deadline::ComputeDeadline(deadline::GeneratorType::LegalForce, datetime::fromQDate(QDate(2050, 6, 1)), 15).firstRow);
}

TEST_F(Typing, TabLeavesTheDateArrowsAndSeparatorsMoveBetweenItsFields)
{
    TfrmMain *w = createShown();
    w->dtVychozi->setDate(QDate(2025, 6, 15));
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };

    // Legal force: the date, then the list, then back.
    w->dtVychozi->setFocus();
    clickField(w->dtVychozi, 0);
    press(Qt::Key_Tab);
    EXPECT_TRUE(w->pmBox->hasFocus());
    // The list's text is selected on the way in, so a typed period replaces it.
    press(Qt::Key_8);
    EXPECT_EQ(w->pmBox->currentText(), QStringLiteral("8"));
    press(Qt::Key_Period);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(w->dtVychozi->hasFocus());
    EXPECT_EQ(w->dtVychozi->date(), QDate(2025, 6, 15));

    // Other types: the date, then the period field.
    w->iLhuta->trigger();
    w->dtVychozi->setFocus();
    clickField(w->dtVychozi, 1);
    press(Qt::Key_Tab);
    EXPECT_TRUE(w->edtLhuta->hasFocus());

    // Within the date: right to the month, left back to the day, a separator on to the month.
    w->dtVychozi->setFocus();
    clickField(w->dtVychozi, 0);
    press(Qt::Key_Right);
    press(Qt::Key_3);
    EXPECT_EQ(w->dtVychozi->date(), QDate(2025, 3, 15));
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_2);
    press(Qt::Key_0);
    EXPECT_EQ(w->dtVychozi->date(), QDate(2025, 3, 20));
    clickField(w->dtVychozi, 0);
    press(Qt::Key_5);
    press(Qt::Key_Period);
    press(Qt::Key_7);
    EXPECT_EQ(w->dtVychozi->date(), QDate(2025, 7, 5));
    EXPECT_EQ(editOf(w->dtVychozi)->text(), QStringLiteral("5.7.2025"));
}

TEST_F(Typing, ThePeriodListShowsThePeriodComputed)
{
    enum Route { Paste, Compose, Type };
    const struct {
        const char *name;
        Route route;
        QString input;
        const char *shown;
    } cases[] = {
        {"a pasted tab", Paste, QStringLiteral("2\t5"), "15"},
        {"a pasted blank", Paste, QStringLiteral("1 5"), "15"},
        {"a pasted number past 32 bits", Paste, QStringLiteral("99999999999"), "15"},
        {"a composed tab", Compose, QStringLiteral("2\t5"), "15"},
        {"a typed blank", Type, QStringLiteral("1 5"), "15"},
        {"pasted digits", Paste, QStringLiteral("30"), "30"},
        {"composed digits", Compose, QStringLiteral("8"), "8"},
    };
    TfrmMain *w = createShown();
    const QDate start(2024, 8, 1);
    w->dtVychozi->setDate(start);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w->pmBox->setEditText(QStringLiteral("15"));
        w->pmBox->setFocus();
        w->pmBox->lineEdit()->selectAll();
        switch (c.route) {
        case Paste: {
            QGuiApplication::clipboard()->setText(c.input);
            // Ctrl+V as the desktop delivers it, with its control character as the text.
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent key(type, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
                QCoreApplication::sendEvent(QApplication::focusWidget(), &key);
            }
            break;
        }
        case Compose: {
            QInputMethodEvent commit;
            commit.setCommitString(c.input);
            QCoreApplication::sendEvent(w->pmBox->lineEdit(), &commit);
            break;
        }
        case Type:
            QTest::keyClicks(QApplication::focusWidget(), c.input);
            break;
        }
        const QString shown = w->pmBox->currentText();
        const QString expected = QString::fromLatin1(c.shown);
        EXPECT_EQ(shown, expected);
        const TDateTime startValue = datetime::fromQDate(start);
        EXPECT_EQ(w->labBezPresunu->text(),
                  deadline::ComputeDeadline(deadline::GeneratorType::LegalForce, startValue, expected.toInt()).firstRow);
    }
}

TEST_F(Typing, TheDatePopUpSpeaksCzechOnAnyLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TfrmMain *w = createShown();
    QLocale::setDefault(previous);
    w->dtVychozi->setDate(QDate(2026, 12, 17));
    QCalendarWidget *calendar = w->dtVychozi->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    calendar->setSelectedDate(QDate(2026, 12, 17));
    EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
    auto *month = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("prosinec"));
    auto *days = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    QStringList header;
    for (int column = 0; column < days->model()->columnCount(); ++column)
        header << days->model()->data(days->model()->index(0, column)).toString();
    EXPECT_EQ(header.mid(header.size() - 7).join(QLatin1Char(' ')), QStringLiteral("po út st čt pá so ne"));
}

} // namespace
