#include "platform/dialogs/MessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>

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

// The platform's box with its text in a scroll area: a text taller than the screen allows scrolls
// inside the box, and the buttons stay on the screen. The box stays a QMessageBox (its keys,
// copying, buttons and the translations of their texts).
class FittingMessageBox : public QMessageBox {
public:
    FittingMessageBox(Icon icon, const QString &caption, const QString &text, QWidget *parent)
        : QMessageBox(icon, caption, text, QMessageBox::NoButton, parent)
    {
        // Texts carry names and messages from outside: shown as they are, never as markup.
        setTextFormat(Qt::PlainText);
        fLabel = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *grid = qobject_cast<QGridLayout *>(layout());
        if (!fLabel || !grid)
            return;
        fArea = new QScrollArea(this);
        fArea->setObjectName(QStringLiteral("kvor_msgbox_text"));
        fArea->setFrameShape(QFrame::NoFrame);
        fArea->setWidgetResizable(true);
        fArea->setFocusPolicy(Qt::TabFocus);
        delete grid->replaceWidget(fLabel, fArea);
        fArea->setWidget(fLabel);
        fArea->viewport()->setAutoFillBackground(false);
        fLabel->setAutoFillBackground(false);
    }

protected:
    // The box sizes itself from its layout's minimum when shown: the text area's minimum is set
    // first.
    void showEvent(QShowEvent *event) override
    {
        fitText();
        QMessageBox::showEvent(event);
    }

private:
    void fitText()
    {
        if (!fArea)
            return;
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        // The width the platform box wraps at: half the screen, at most 500 pixels.
        const int wrapAt = qMin(available.width() / 2, 500);
        fLabel->setWordWrap(false);
        int width = fLabel->sizeHint().width();
        if (width > wrapAt) {
            fLabel->setWordWrap(true);
            width = wrapAt;
        }
        const int height = fLabel->hasHeightForWidth() ? fLabel->heightForWidth(width) : fLabel->sizeHint().height();
        // The whole box within three quarters of the screen's height, whatever its frame.
        const QMargins margins = layout()->contentsMargins();
        const auto *buttons = findChild<QDialogButtonBox *>();
        const int rest = margins.top() + margins.bottom() + 2 * qMax(0, layout()->spacing()) +
                         (buttons ? buttons->sizeHint().height() : 0);
        const int most = qMax(fontMetrics().height() * 3, available.height() * 3 / 4 - rest);
        if (height > most)
            fArea->setMinimumSize(width + fArea->verticalScrollBar()->sizeHint().width(), most);
        else
            fArea->setMinimumSize(width, height);
    }

    QLabel *fLabel = nullptr;
    QScrollArea *fArea = nullptr;
};

} // namespace

int show(const QString &text, const QString &caption, int flags)
{
    if (const Answerer &answerer = currentAnswerer())
        return answerer(Request{text, caption, flags});

    FittingMessageBox box(iconFor(flags), caption, text, QApplication::activeWindow());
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
