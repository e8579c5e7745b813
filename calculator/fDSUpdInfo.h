#pragma once

// The update-information window. The update check fills and shows it (UpdateCheck.cpp):
// clearTexts(), setWindowHeight(kFullHeight or kShortHeight), setText(...), showModal().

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

    Q_INVOKABLE void labUrlClick(QObject *sender);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPoint fCloseMargin;  // the close button keeps its distance from the bottom right corner
};
