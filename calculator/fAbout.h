#pragma once

// The about window.  ShowAboutBox()  is what TfrmMain::Oprogramu1Click runs.

#include "platform/forms/Form.h"

class QKeyEvent;
class QMouseEvent;

class TAboutBox : public forms::Form {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *owner = nullptr);

    Q_INVOKABLE void FormShow(QObject *sender);
    Q_INVOKABLE void FormKeyDown(QObject *sender, QKeyEvent *event);
    Q_INVOKABLE void labURLClick(QObject *sender);
    Q_INVOKABLE void labEmailClick(QObject *sender);
    Q_INVOKABLE void labMouseMove(QObject *sender, QMouseEvent *event);
    Q_INVOKABLE void labURLMouseLeave(QObject *sender);
};

// Creates the about window without owner, shows it modally and releases it.
void ShowAboutBox();
