#pragma once

// The main window's start-date picker: a date edit whose typed digits go to the field under the
// cursor, as a desktop date picker takes them.
//
// Typing replaces the field (day, month or year) under the cursor; with the whole date selected it
// replaces the whole date, the fields not yet typed shown empty. A full field moves on to the next
// one, and a separator or the left and right arrow keys move between the fields. What the field
// shows is what the date is: as soon as the shown text is a date, the picker takes it; a keystroke
// that completes a text that is no date (31 in a month of 30 days, 29.2. of a common year, a date
// outside the picker's range) is refused at once with a beep, and the picker shows the date it had
// before the typing again. A year of one or two digits counts as the year it becomes when the
// picker is left (fullYear), from the keystroke that types it on, while the text keeps the digits
// as typed; a year of three digits is unfinished, and the date stays the last one that was whole.
// Leaving the picker ends the typing without changing the date: an unfinished date is refused
// with a beep and the last whole date shown. Tab leaves the picker.
// Arrow keys up and down, the wheel and the calendar pop-up work as in any date edit.
//
// Only numeric display formats (d, dd, M, MM, yy, yyyy and literal separators) are typed this way;
// any other format is left to the date edit's own typing.

#include <QDateEdit>

class QCalendarWidget;

// Czech month and day names and weeks from Monday, whatever the system's locale.
void UseCzechCalendar(QCalendarWidget *calendar);

class TDatePicker : public QDateEdit {
    Q_OBJECT

public:
    explicit TDatePicker(QWidget *parent = nullptr);

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    QDateTime dateTimeFromText(const QString &text) const override;

private:
    // The display format as three numeric fields between literal texts.
    struct Layout {
        bool numeric = false;
        QString literal[4];  // before field 0, between 0 and 1, between 1 and 2, after field 2
        QChar kind[3];       // 'd', 'M' or 'y'
        int minDigits[3] = {1, 1, 4};
        int maxDigits[3] = {2, 2, 4};
    };
    static Layout layoutOf(const QString &displayFormat);

    // Field texts of a text in the layout; false when the text does not have the layout's shape.
    static bool splitText(const Layout &layout, const QString &text, QString fields[3]);
    // The date of three field texts, invalid when they make none; a short year as fullYear reads it.
    QDate dateOf(const Layout &layout, const QString fields[3]) const;
    // The date of three field values (the year in full), invalid when they make none.
    QDate dateOfValues(const Layout &layout, const int values[3]) const;
    // The year a typed year of that many digits stands for: one or two digits within 50 years
    // before and 49 after this year (on the date layer's clock), more as they are.
    static int fullYear(int typed, int digits);
    // The value of a field's typed digits: a year as fullYear reads it, else the number.
    static int fieldValue(const Layout &layout, int field, const QString &digits);

    void loadValues();
    void beginTyping(int field, bool wholeDate);
    // The field the cursor (or a selection) is in; a selection over several fields gives the first
    // and sets *several.
    int fieldAtCursor(bool *several = nullptr);
    // Takes the digits typed into the field as its value; false when none were typed.
    bool finishField();
    QString fieldText(int field) const;
    QString composedText(int *fieldStart = nullptr, int *fieldEnd = nullptr, int field = -1) const;
    void showTyping(bool selectField);
    // The date the typing gives when it ends now, invalid when it gives none.
    QDate typedDate() const;
    // Takes the date the typing gives when it is one; false when it is none.
    bool tryCommit();
    // After a keystroke: the shown text is taken when it is a date; a complete text (no field empty
    // or half typed) that is no date is refused. False when refused.
    bool takeShown(int field);
    void moveToField(int field);
    // Beep, the date `back` and its text, the field selected for another try.
    void refuse(int field, const QDate &back);
    // The date's own text, with the cursor at the start of a field or the field selected.
    void showDate(int field, bool select);
    // Ends the typing: a complete date stays, anything else is refused and the last whole date shown.
    void settle();
    void endTyping();

    Layout fLayout;
    bool fTyping = false;
    int fField = -1;        // field the next digit goes to; -1: the one under the cursor
    QString fDigits;        // digits typed into fField so far
    int fValue[3] = {1, 1, 2000};
    bool fBlank[3] = {false, false, false};  // fields of a date typed whole, not typed yet
    QDate fBefore;          // the date when the typing began
    bool fCommitting = false;
};
