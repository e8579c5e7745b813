#include "calculator/DatePicker.h"

#include "components/uAKomponenty.h"
#include "platform/core/DateTime.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

void UseCzechCalendar(QCalendarWidget *calendar)
{
    calendar->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    calendar->setFirstDayOfWeek(Qt::Monday);
}

TDatePicker::TDatePicker(QWidget *parent) : QDateEdit(parent)
{
    lineEdit()->installEventFilter(this);
    // A date set from outside (the calendar pop-up, the program) ends any typing.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!fCommitting)
            endTyping();
    });
}

TDatePicker::Layout TDatePicker::layoutOf(const QString &format)
{
    Layout layout;
    int fields = 0;
    bool seen[3] = {false, false, false};
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text; two quotes inside stand for one.
            int j = i + 1;
            while (j < format.size()) {
                if (format.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < format.size() && format.at(j + 1) == QLatin1Char('\'')) {
                        layout.literal[fields] += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                layout.literal[fields] += format.at(j++);
            }
            i = j + 1;
            continue;
        }
        if (!c.isLetter()) {
            if (isAsciiDigit(c))
                return {};
            layout.literal[fields] += c;
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        i += run;
        const int kind = c == QLatin1Char('d') ? 0 : c == QLatin1Char('M') ? 1 : c == QLatin1Char('y') ? 2 : -1;
        if (kind < 0 || seen[kind] || fields == 3)
            return {};
        if (kind < 2 && run > 2)
            return {}; // names of days or months
        if (kind == 2 && run != 2 && run != 4)
            return {};
        seen[kind] = true;
        layout.kind[fields] = c;
        layout.minDigits[fields] = run;
        layout.maxDigits[fields] = kind == 2 ? run : 2;
        ++fields;
    }
    layout.numeric = fields == 3;
    return layout;
}

bool TDatePicker::splitText(const Layout &layout, const QString &text, QString fields[3])
{
    int pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (!QStringView(text).mid(pos).startsWith(layout.literal[i]))
            return false;
        pos += layout.literal[i].size();
        if (i == 3)
            break;
        const int start = pos;
        while (pos < text.size() && isAsciiDigit(text.at(pos)))
            ++pos;
        fields[i] = text.mid(start, pos - start);
    }
    return pos == text.size();
}

int TDatePicker::fullYear(int typed, int digits)
{
    if (digits > 2)
        return typed;
    // One or two digits: the year within 50 years before and 49 after this one.
    const int now = datetime::toQDate(datetime::today()).year();
    int year = now / 100 * 100 + typed;
    if (year < now - 50)
        year += 100;
    else if (year > now + 49)
        year -= 100;
    return year;
}

int TDatePicker::fieldValue(const Layout &layout, int field, const QString &digits)
{
    const int v = digits.toInt();
    return layout.kind[field] == QLatin1Char('y') ? fullYear(v, int(digits.size())) : v;
}

QDate TDatePicker::dateOf(const Layout &layout, const QString fields[3]) const
{
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const QString &f = fields[i];
        if (f.isEmpty() || f.size() > layout.maxDigits[i])
            return {};
        values[i] = fieldValue(layout, i, f);
    }
    return dateOfValues(layout, values);
}

QDate TDatePicker::dateOfValues(const Layout &layout, const int values[3]) const
{
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        if (layout.kind[i] == QLatin1Char('d'))
            day = values[i];
        else if (layout.kind[i] == QLatin1Char('M'))
            month = values[i];
        else
            year = values[i];
    }
    const QDate date(year, month, day);
    if (!date.isValid() || date < minimumDate() || date > maximumDate())
        return {};
    return date;
}

QValidator::State TDatePicker::validate(QString &input, int &pos) const
{
    const Layout layout = layoutOf(displayFormat());
    if (!layout.numeric)
        return QDateEdit::validate(input, pos);
    // While a date is typed the text is ours: nothing in it is taken until the typing ends.
    if (fTyping && !fCommitting)
        return QValidator::Intermediate;
    QString fields[3];
    if (!splitText(layout, input, fields))
        return QValidator::Invalid;
    for (int i = 0; i < 3; ++i) {
        if (fields[i].size() > layout.maxDigits[i])
            return QValidator::Invalid;
    }
    if (!dateOf(layout, fields).isValid())
        return QValidator::Intermediate;
    // The date edit keeps its own reading of the text in step.
    QString copy = input;
    int at = pos;
    QDateEdit::validate(copy, at);
    return QValidator::Acceptable;
}

void TDatePicker::fixup(QString &input) const
{
    // No correction: a day the month lacks is refused, never moved to another day.
    if (!layoutOf(displayFormat()).numeric)
        QDateEdit::fixup(input);
}

QDateTime TDatePicker::dateTimeFromText(const QString &text) const
{
    const Layout layout = layoutOf(displayFormat());
    if (!layout.numeric)
        return QDateEdit::dateTimeFromText(text);
    // The date's own text stands for the date, also where a two-digit year would read as another.
    if (text == textFromDateTime(dateTime()))
        return dateTime();
    QString fields[3];
    if (!splitText(layout, text, fields))
        return dateTime();
    const QDate date = dateOf(layout, fields);
    if (!date.isValid())
        return dateTime();
    QDateTime result = dateTime();
    result.setDate(date);
    return result;
}

// ---------------------------------------------------------------- typing

QString TDatePicker::fieldText(int field) const
{
    if (fTyping && field == fField && !fDigits.isEmpty())
        return fDigits;
    if (fTyping && fBlank[field])
        return QString();
    int value = fValue[field];
    if (fLayout.kind[field] == QLatin1Char('y') && fLayout.maxDigits[field] == 2)
        value %= 100;
    return QString::number(value).rightJustified(fLayout.minDigits[field], QLatin1Char('0'));
}

QString TDatePicker::composedText(int *fieldStart, int *fieldEnd, int field) const
{
    QString text = fLayout.literal[0];
    for (int i = 0; i < 3; ++i) {
        if (i == field && fieldStart)
            *fieldStart = text.size();
        text += fieldText(i);
        if (i == field && fieldEnd)
            *fieldEnd = text.size();
        text += fLayout.literal[i + 1];
    }
    return text;
}

void TDatePicker::loadValues()
{
    const QDate d = date();
    for (int i = 0; i < 3; ++i) {
        const QChar k = fLayout.kind[i];
        fValue[i] = k == QLatin1Char('d') ? d.day() : k == QLatin1Char('M') ? d.month() : d.year();
    }
}

void TDatePicker::beginTyping(int field, bool wholeDate)
{
    loadValues();
    // The date edit's own reading of the text (which moves a day the month lacks) must not see
    // the text while it is being typed.
    lineEdit()->blockSignals(true);
    fTyping = true;
    fBefore = date();
    fField = field;
    fDigits.clear();
    for (int i = 0; i < 3; ++i)
        fBlank[i] = wholeDate && i >= field;
}

int TDatePicker::fieldAtCursor(bool *several)
{
    if (several)
        *several = false;
    // Not typing, the text shows the date: the fields lie where the date puts them.
    if (!fTyping)
        loadValues();
    int start[3], end[3];
    for (int i = 0; i < 3; ++i)
        composedText(&start[i], &end[i], i);
    const QLineEdit *edit = lineEdit();
    if (edit->hasSelectedText()) {
        const int from = edit->selectionStart();
        const int to = from + int(edit->selectedText().size());
        int touched = 0, first = -1;
        for (int i = 0; i < 3; ++i) {
            if (from < end[i] && to > start[i]) {
                ++touched;
                if (first < 0)
                    first = i;
            }
        }
        // A selection over more than one field is replaced as a whole, from the first field on.
        if (touched > 1) {
            if (several)
                *several = true;
            return 0;
        }
        if (first >= 0)
            return first;
    }
    const int pos = edit->cursorPosition();
    for (int i = 0; i < 3; ++i) {
        if (pos <= end[i])
            return i;
    }
    return 2;
}

void TDatePicker::showTyping(bool selectField)
{
    int start = 0, end = 0;
    const QString text = composedText(&start, &end, qMax(fField, 0));
    QLineEdit *edit = lineEdit();
    edit->setText(text);
    if (selectField)
        edit->setSelection(start, end - start);
    else
        edit->setCursorPosition(end);
}

QDate TDatePicker::typedDate() const
{
    int values[3];
    for (int i = 0; i < 3; ++i) {
        if (fTyping && i == fField && !fDigits.isEmpty()) {
            values[i] = fieldValue(fLayout, i, fDigits);
        } else if (fTyping && fBlank[i]) {
            return {};
        } else {
            values[i] = fValue[i];
        }
    }
    return dateOfValues(fLayout, values);
}

bool TDatePicker::tryCommit()
{
    const QDate typed = typedDate();
    if (!typed.isValid())
        return false;
    if (typed != date()) {
        fCommitting = true;
        setDate(typed);
        fCommitting = false;
    }
    return true;
}

bool TDatePicker::takeShown(int field)
{
    if (tryCommit() || !fDigits.isEmpty() || fBlank[0] || fBlank[1] || fBlank[2])
        return true;
    // Back to the date the typing began on, whatever dates were taken meanwhile.
    refuse(field, fBefore);
    return false;
}

bool TDatePicker::finishField()
{
    if (fField < 0 || fDigits.isEmpty())
        return false;
    const int v = fDigits.toInt();
    fValue[fField] = fLayout.kind[fField] == QLatin1Char('y') ? fullYear(v, int(fDigits.size())) : v;
    fBlank[fField] = false;
    fDigits.clear();
    return true;
}

void TDatePicker::moveToField(int field)
{
    const int from = fField;
    if (finishField() && !takeShown(from))
        return;
    fField = qBound(0, field, 2);
    showTyping(true);
}

void TDatePicker::endTyping()
{
    if (fTyping)
        lineEdit()->blockSignals(false);
    fTyping = false;
    fField = -1;
    fDigits.clear();
}

void TDatePicker::showDate(int field, bool select)
{
    QLineEdit *edit = lineEdit();
    edit->setText(textFromDateTime(dateTime()));
    loadValues();
    int start = 0, end = 0;
    composedText(&start, &end, field);
    if (select)
        edit->setSelection(start, end - start);
    else
        edit->setCursorPosition(start);
}

void TDatePicker::refuse(int field, const QDate &back)
{
    SimpleBeep();
    endTyping();
    if (date() != back) {
        fCommitting = true;
        setDate(back);
        fCommitting = false;
    }
    showDate(field, true);
}

void TDatePicker::settle()
{
    if (!fTyping)
        return;
    const int field = fieldAtCursor();
    finishField();
    if (!tryCommit()) {
        // An unfinished date (a field not typed yet, a year of three digits) is refused, but
        // leaving never changes the date computed: the last whole date stays.
        refuse(field, date());
        return;
    }
    endTyping();
    showDate(field, false);
}

void TDatePicker::keyPressEvent(QKeyEvent *event)
{
    fLayout = layoutOf(displayFormat());
    if (!fLayout.numeric) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const QString text = event->text();
    const auto startTyping = [this] {
        if (!fTyping) {
            bool wholeDate = false;
            const int field = fieldAtCursor(&wholeDate);
            beginTyping(field, wholeDate);
        } else if (fField < 0) {
            fField = fieldAtCursor();
        }
    };
    if (mods == Qt::NoModifier && text.size() == 1) {
        const QChar c = text.at(0);
        if (isAsciiDigit(c)) {
            startTyping();
            fDigits += c;
            const int v = fDigits.toInt();
            const int typed = fField;
            const QChar kind = fLayout.kind[typed];
            const bool full = fDigits.size() >= fLayout.maxDigits[typed] || (kind == QLatin1Char('d') && v * 10 > 31)
                              || (kind == QLatin1Char('M') && v * 10 > 12);
            if (!full) {
                // A date already (a day's first digit): taken, as it is shown.
                tryCommit();
                showTyping(false);
            } else if (typed < 2) {
                // The field is complete: the next digit goes to the next field.
                moveToField(typed + 1);
            } else if (finishField() && takeShown(typed)) {
                // The next digit starts the year anew.
                showTyping(false);
            }
            event->accept();
            return;
        }
        if (fLayout.literal[1].contains(c) || fLayout.literal[2].contains(c) || QStringLiteral("./-,").contains(c)) {
            // A separator ends the field being typed; right after a full field it changes nothing.
            startTyping();
            if (!fDigits.isEmpty())
                moveToField(fField < 2 ? fField + 1 : fField);
            event->accept();
            return;
        }
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (mods == Qt::NoModifier) {
            // From field to field, typing or not.
            const int step = event->key() == Qt::Key_Left ? -1 : 1;
            if (fTyping) {
                if (fField < 0)
                    fField = fieldAtCursor();
                moveToField(fField + step);
            } else {
                showDate(qBound(0, fieldAtCursor() + step, 2), true);
            }
            event->accept();
            return;
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (fTyping && mods == Qt::NoModifier) {
            if (fField < 0)
                fField = fieldAtCursor();
            moveToField(event->key() == Qt::Key_Home ? 0 : 2);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (fTyping && fField >= 0 && !fDigits.isEmpty()) {
            fDigits.chop(1);
            tryCommit();
            showTyping(fDigits.isEmpty());
        }
        event->accept();
        return;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        break;
    default:
        if (fTyping && mods == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint()) {
            event->accept(); // no other characters in a date
            return;
        }
        // Any other key (a step, the pop-up, Enter, leaving) works on the date the typing gave.
        settle();
        break;
    }
    QDateEdit::keyPressEvent(event);
}

void TDatePicker::stepBy(int steps)
{
    settle();
    QDateEdit::stepBy(steps);
}

void TDatePicker::mousePressEvent(QMouseEvent *event)
{
    // The pop-up button and the arrows work on the date the typing gave.
    settle();
    QDateEdit::mousePressEvent(event);
}

void TDatePicker::focusOutEvent(QFocusEvent *event)
{
    settle();
    QDateEdit::focusOutEvent(event);
}

bool TDatePicker::focusNextPrevChild(bool next)
{
    // Tab goes to the next control, not to the next field of the date (the date edit's own way).
    settle();
    return QWidget::focusNextPrevChild(next);
}

void TDatePicker::showEvent(QShowEvent *event)
{
    QDateEdit::showEvent(event);
    if (calendarPopup()) {
        if (QCalendarWidget *calendar = calendarWidget())
            UseCzechCalendar(calendar);
    }
}

bool TDatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress && fTyping) {
        // A click keeps what was typed; the next digit goes to the field clicked.
        const int field = fField;
        if (finishField() && takeShown(field))
            showTyping(false);
        if (fTyping)
            fField = -1;
    }
    return QDateEdit::eventFilter(watched, event);
}
