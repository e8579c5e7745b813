#pragma once

// The update-information window. The update check fills and shows it (UpdateCheck.cpp):
// clearTexts(), setWindowHeight(kFullHeight or kShortHeight), setText(...), fitTexts(), showModal().

#include "platform/forms/Form.h"

class TfrmDSUpdInfo : public forms::Form {
    Q_OBJECT
public:
    // Heights of the whole window: with the new version's lines, and with the headline only.
    static constexpr int kFullHeight = 200;
    static constexpr int kShortHeight = 110;
    // The caption bar and frame of a dialog window, which the heights above include.
    static constexpr int kFrameHeight = 28;

    explicit TfrmDSUpdInfo(QWidget *owner = nullptr);

    void clearTexts();
    void setText(const char *label, const QString &text);
    QString text(const char *label) const;
    void setWindowHeight(int height);
    // Makes the description and the address show whole: they wrap at word boundaries, the window
    // grows down for each further line and widens for a word longer than a line (both within the
    // screen). Texts taller than the screen allows scroll in a window as tall as the screen. Texts of
    // one line keep the window as designed.
    void fitTexts();

    Q_INVOKABLE void labUrlClick(QObject *sender);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPoint fCloseMargin;  // the close button keeps its distance from the bottom right corner
};
