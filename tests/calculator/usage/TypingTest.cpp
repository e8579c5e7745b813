#include "calculator/DeadlineRules.h"
#include "tests/calculator/mainwindow/MainWindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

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

// Types a case into the picker as a user does, leaves the picker and checks the date it kept.
void typeDate(TfrmMain *w, const DateTyping &c)
{
    w->dtVychozi->setDate(c.start);
    w->dtVychozi->setFocus();
    if (c.field < 0)
        editOf(w->dtVychozi)->selectAll();
    else
        clickField(w->dtVychozi, c.field);
    QTest::keyClicks(w->dtVychozi, QString::fromLatin1(c.keys));
    w->edtLhuta->setFocus();
    EXPECT_EQ(w->dtVychozi->date(), c.expected);
    EXPECT_EQ(editOf(w->dtVychozi)->text(), c.expected.toString(QStringLiteral("d.M.yyyy")));
}

TEST_F(Typing, ATypedDateIsTakenAsTyped)
{
    const DateTyping cases[] = {
        {"day the shown month lacks, then its month", {2025, 11, 30}, 0, "31012026", {2026, 1, 31}},
        {"day past June, December 1899", {2025, 6, 30}, 0, "31121899", {1899, 12, 31}},
        {"over a mid-June date", {2025, 6, 15}, 0, "31121899", {1899, 12, 31}},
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
    // A typed day the month lacks is refused by the step as by leaving the field; the step then
    // works on the field the typing had reached.
    w->dtVychozi->setDate(QDate(2025, 11, 30));
    clickField(w->dtVychozi, 0);
    QTest::keyClicks(w->dtVychozi, QStringLiteral("31"));
    QTest::keyClick(w->dtVychozi, Qt::Key_Up);
    EXPECT_EQ(w->dtVychozi->date(), QDate(2025, 12, 30));
}

} // namespace
