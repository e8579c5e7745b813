#pragma once

// The main window's start-date picker: a date edit whose typed digits go to the field under the
// cursor, as a desktop date picker takes them.
//
// Typing replaces the field (day, month or year) under the cursor, or the whole date when all of it
// is selected; a full field moves on to the next one, and a separator key does so early. The date
// changes only when the typed day, month and year together form a real date: while a field is being
// typed no other field is adjusted, so a day that the month shown lacks is kept until the month is
// typed. A typed date that is no date (31.11.) is refused when the field is left: the picker returns
// to the date it showed before the typing, whatever complete dates were taken on the way. Dates
// outside the picker's range are refused the same way.
// Arrow keys up and down, the wheel and the calendar pop-up work as in any date edit.
//
// Only numeric display formats (d, dd, M, MM, yy, yyyy and literal separators) are typed this way;
// any other format is left to the date edit's own typing.

#include <QDateEdit>

class TDatePicker : public QDateEdit {
    Q_OBJECT

public:
    explicit TDatePicker(QWidget *parent = nullptr);

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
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
    // The date of three field texts, invalid when they make none.
    QDate dateOf(const Layout &layout, const QString fields[3]) const;
    static int fullYear(int typed, int digits);

    void loadValues();
    void beginTyping(int field);
    // The field the cursor (or a selection) is in; a selection over several fields gives the first.
    int fieldAtCursor();
    // Takes the digits typed into the field as its value; false when none were typed.
    bool finishField();
    QString fieldText(int field) const;
    QString composedText(int *fieldStart = nullptr, int *fieldEnd = nullptr, int field = -1) const;
    void showTyping(bool selectField);
    bool tryCommit();
    void moveToField(int field);
    // Ends the typing: a complete date stays, anything else is refused and the last date shown.
    void settle();
    void endTyping();

    Layout fLayout;
    bool fTyping = false;
    int fField = -1;        // field the next digit goes to; -1: the one under the cursor
    QString fDigits;        // digits typed into fField so far
    int fValue[3] = {1, 1, 2000};
    QDate fBefore;          // the date when the typing began
    bool fCommitting = false;
};
