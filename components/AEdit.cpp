#include "components/AEdit.h"

#include "components/aCalc.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/regional/FormatSettings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <cmath>

namespace {

TAEdit::CalculatorRunner &calculatorRunner()
{
    static TAEdit::CalculatorRunner runner = &ExecuteCalculatorDialog;
    return runner;
}

const QString kInvalidDate = QStringLiteral("'%1' není platné datum.");

void showInvalidDate(const QString &text)
{
    msgbox::show(kInvalidDate.arg(text), QStringLiteral("Upozornění"), msgbox::kIconWarning | msgbox::kOk);
}

} // namespace

void ShowErrorBox(const QString &text)
{
    msgbox::show(text, QStringLiteral("Chyba"), msgbox::kIconError | msgbox::kOk);
}

bool IsWholeNumber(long double value)
{
    return std::isfinite(value) && value == std::trunc(value);
}

QChar FilterDigitKey(QChar key)
{
    if ((key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QChar(8) || key == QChar(27))
        return key;
    SimpleBeep();
    return QChar(0);
}

bool CompleteDateText(QString &text)
{
    if (text.isEmpty())
        return true;
    if (FilterDigitKey(text.at(0)) == QChar(0)) {
        showInvalidDate(text);
        return false;
    }
    const QString original = text;
    const QDate today = QDate::currentDate();
    const QString month = QString::number(today.month());
    const QString year = QString::number(today.year());
    const int length = int(text.size());
    const bool lastIsDigit = FilterDigitKey(text.at(length - 1)) != QChar(0);
    const QChar dot = QLatin1Char('.');
    switch (length) {
    case 1:
    case 2:
        text = lastIsDigit ? text + dot + month + dot + year : text + month + dot + year;
        break;
    case 3:
        text = lastIsDigit ? text + dot + year : text + month + dot + year;
        break;
    case 4:
    case 5:
        text = lastIsDigit ? text + dot + year : text + year;
        break;
    case 6:
        if (!lastIsDigit)
            text += year;
        break;
    default:
        break;
    }
    TDateTime value = 0;
    if (!regional::tryStrToDate(text, value)) {
        showInvalidDate(original);
        return false;
    }
    return true;
}

TAEdit::TAEdit(QWidget *parent) : QLineEdit(parent) {}

TAEdit::CalculatorRunner TAEdit::setCalculatorRunner(CalculatorRunner runner)
{
    const CalculatorRunner previous = calculatorRunner();
    calculatorRunner() = runner ? runner : &ExecuteCalculatorDialog;
    return previous;
}

void TAEdit::setAlignmentStyle(TAlignment alignment)
{
    if (alignment == fAlignment)
        return;
    fAlignment = alignment;
    const Qt::Alignment horizontal = alignment == taRightJustify ? Qt::AlignRight
                                     : alignment == taCenter     ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft;
    setAlignment(horizontal | Qt::AlignVCenter);
    update();
}

void TAEdit::setRequired(bool on)
{
    fRequired = on;
    UpdateColor();
    update();
}

void TAEdit::setReadOnly(bool on)
{
    QLineEdit::setReadOnly(on);
    // A read-only field is skipped by Tab but can still be clicked into (to copy from it).
    setFocusPolicy(on ? Qt::ClickFocus : Qt::StrongFocus);
    UpdateColor();
}

QColor TAEdit::Color() const
{
    return palette().color(QPalette::Active, QPalette::Base);
}

void TAEdit::setColor(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

void TAEdit::UpdateColor()
{
    const QPalette standard = QApplication::palette(this);
    if (isReadOnly() || !isEnabled())
        setColor(standard.color(QPalette::Active, QPalette::Button));
    else if (fRequired)
        setColor(RequiredColor);
    else
        setColor(standard.color(QPalette::Active, QPalette::Base));
}

QString TAEdit::SQLSafeText() const
{
    QString safe = text();
    return safe.replace(QLatin1Char('\''), QStringLiteral("''"));
}

std::optional<QString> TAEdit::filterText(const QString &text) const
{
    QString mapped = text;
    for (QChar &c : mapped) {
        QChar key = c;
        if (!IsKeyAllowed(this, key, fCharType))
            return std::nullopt;
        c = key;
    }
    return mapped;
}

void TAEdit::pasteFiltered(QClipboard::Mode mode)
{
    if (isReadOnly() || !isEnabled())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString pasted = clipboard->text(mode);
    if (pasted.isEmpty())
        return;
    if (fCharType == ctPhoneFax) {
        // Each character is tested against the text as it grows, so "+" passes only first;
        // the pasted number replaces the former text whole.
        const QString saved = text();
        setText(QString());
        for (const QChar c : pasted) {
            QChar key = c;
            if (!IsKeyAllowed(this, key, fCharType)) {
                setText(saved);
                return;
            }
            setText(text() + key);
        }
        SimpleBeep();
        return;
    }
    const std::optional<QString> mapped = filterText(pasted);
    if (!mapped)
        return;
    if (*mapped != pasted && mode == QClipboard::Clipboard)
        clipboard->setText(*mapped, mode);
    insert(*mapped);
}

void TAEdit::runCalculator()
{
    const std::optional<long double> result =
        calculatorRunner()(QStringLiteral("Zadejte výraz"), QStringLiteral("Zadejte výraz"), false);
    if (!result)
        return;
    long double value = *result;
    if (value == 0)
        value = 0; // no "-0"
    switch (fCharType) {
    case ctIntegerUnsigned:
        if (value < 0 || !IsWholeNumber(value)) {
            ShowErrorBox(QStringLiteral("Lze zadat pouze celé, kladné číslo!"));
            return;
        }
        break;
    case ctInteger:
        if (!IsWholeNumber(value)) {
            ShowErrorBox(QStringLiteral("Lze zadat pouze celé číslo!"));
            return;
        }
        break;
    case ctFloatUnsigned:
        if (value < 0) {
            ShowErrorBox(QStringLiteral("Lze zadat pouze kladné číslo!"));
            return;
        }
        break;
    default:
        break;
    }
    const QString text = regional::floatToStr(double(value));
    if (text.size() > maxLength()) {
        // setText would cut the number silently into a different one.
        ShowErrorBox(QStringLiteral("Výsledek %1 je delší, než pole dovoluje (nejvýše %2 znaků).").arg(text).arg(maxLength()));
        return;
    }
    setText(text);
}

void TAEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_K && (event->modifiers() & Qt::ControlModifier)) {
        // The calculator; the line edit's own Ctrl+K (delete to the end of the line) never runs.
        if (event->modifiers() == Qt::ControlModifier && !isReadOnly() && isEnabled())
            runCalculator();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        pasteFiltered();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        QChar key(13);
        if (!IsKeyAllowed(this, key, fCharType))
            SimpleBeep();
        if (fEnterIsTab) {
            focusNextPrevChild(true);
            event->accept();
        }
        return;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.at(0).unicode() >= 32) {
        const std::optional<QString> mapped = filterText(typed);
        if (!mapped) {
            SimpleBeep();
            event->accept();
            return;
        }
        if (*mapped != typed) {
            QKeyEvent copy(event->type(), event->key(), event->modifiers(), *mapped, event->isAutoRepeat(),
                           event->count());
            QLineEdit::keyPressEvent(&copy);
            event->setAccepted(copy.isAccepted());
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TAEdit::focusOutEvent(QFocusEvent *event)
{
    // Leaving the field for another control, not the window losing activation or a pop-up menu.
    const bool leaving = event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
    if (fCharType == ctDate && leaving) {
        QString completed = text();
        CompleteDateText(completed);
        setText(completed);
    }
    QLineEdit::focusOutEvent(event);
}

void TAEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        UpdateColor();
}

void TAEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The line edit's own paste action, known by its shortcut text ("&Paste\tCtrl+V").
    const QString pasteKeys = QLatin1Char('\t') + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste") || action->text().endsWith(pasteKeys)) {
            action->disconnect();
            connect(action, &QAction::triggered, this, [this] { pasteFiltered(); });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void TAEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        if (QGuiApplication::clipboard()->supportsSelection() && rect().contains(event->position().toPoint()))
            pasteFiltered(QClipboard::Selection);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TAEdit::dropEvent(QDropEvent *event)
{
    if (isReadOnly() || !event->mimeData()->hasText()) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QString dropped = event->mimeData()->text();
    const std::optional<QString> mapped = filterText(dropped);
    if (!mapped) {
        QDragLeaveEvent leave;
        QLineEdit::dragLeaveEvent(&leave);
        event->ignore();
        return;
    }
    if (*mapped == dropped) {
        QLineEdit::dropEvent(event);
        return;
    }
    QMimeData data;
    data.setText(*mapped);
    QDropEvent copy(event->position(), event->possibleActions(), &data, event->buttons(), event->modifiers(), event->type());
    copy.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&copy);
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
}

void TAEdit::inputMethodEvent(QInputMethodEvent *event)
{
    const QString committed = event->commitString();
    if (committed.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    const std::optional<QString> mapped = filterText(committed);
    if (mapped && *mapped == committed) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    if (!mapped)
        SimpleBeep();
    QInputMethodEvent copy(event->preeditString(), event->attributes());
    copy.setCommitString(mapped.value_or(QString()), event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&copy);
}
