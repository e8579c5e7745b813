#include "platform/dialogs/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace msgbox {

namespace {

Answerer &currentAnswerer()
{
    static Answerer answerer;
    return answerer;
}

struct ButtonSpec {
    QMessageBox::StandardButton kind;
    int answer;
};

QList<ButtonSpec> buttonsFor(int flags)
{
    switch (flags & 0xF) {
    case kOkCancel:
        return {{QMessageBox::Ok, kIdOk}, {QMessageBox::Cancel, kIdCancel}};
    case kAbortRetryIgnore:
        return {{QMessageBox::Abort, kIdAbort}, {QMessageBox::Retry, kIdRetry}, {QMessageBox::Ignore, kIdIgnore}};
    case kYesNoCancel:
        return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}, {QMessageBox::Cancel, kIdCancel}};
    case kYesNo:
        return {{QMessageBox::Yes, kIdYes}, {QMessageBox::No, kIdNo}};
    case kRetryCancel:
        return {{QMessageBox::Retry, kIdRetry}, {QMessageBox::Cancel, kIdCancel}};
    default:
        return {{QMessageBox::Ok, kIdOk}};
    }
}

QMessageBox::Icon iconFor(int flags)
{
    switch (flags & 0xF0) {
    case kIconError:
        return QMessageBox::Critical;
    case kIconQuestion:
        return QMessageBox::Question;
    case kIconWarning:
        return QMessageBox::Warning;
    case kIconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int show(const QString &text, const QString &caption, int flags)
{
    if (const Answerer &answerer = currentAnswerer())
        return answerer(Request{text, caption, flags});

    QMessageBox box(iconFor(flags), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    // Texts carry names and messages from outside: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    const QList<ButtonSpec> buttons = buttonsFor(flags);
    for (const ButtonSpec &button : buttons)
        box.addButton(button.kind);
    const int defaultIndex = (flags >> 8) & 0xF;
    if (defaultIndex < buttons.size())
        box.setDefaultButton(buttons[defaultIndex].kind);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const ButtonSpec &button : buttons) {
        if (button.kind == clicked)
            return button.answer;
    }
    // Closed without a button: Cancel where there is one, otherwise the last button.
    for (const ButtonSpec &button : buttons) {
        if (button.answer == kIdCancel)
            return kIdCancel;
    }
    return buttons.last().answer;
}

void showError(const QString &message)
{
    show(message, QApplication::applicationDisplayName(), kOk | kIconError);
}

Answerer setAnswerer(Answerer answerer)
{
    Answerer previous = std::move(currentAnswerer());
    currentAnswerer() = std::move(answerer);
    return previous;
}

} // namespace msgbox
