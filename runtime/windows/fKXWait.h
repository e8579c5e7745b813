#pragma once

// Module fKXWait: the library's single wait window.
//   ShowWait(text1, text2, percent, onStorno, flag)   creates, updates and shows it (modeless)
//   HideWait(activate)                                hides it and re-enables the window it disabled
// GUI thread only. ShowWait lets the application process pending events only when more than
// 100 ms have passed since it last did, or at 100 %; the time is the date layer's now()
// (datetime::setClock).

#include "platform/core/DateTime.h"
#include "platform/forms/Form.h"

#include <QPointer>
#include <functional>

class QKeyEvent;

using TNotifyEvent = std::function<void(QObject *sender)>;

class TfrmKXWait : public forms::Form {
    Q_OBJECT
    Q_PROPERTY(double LastUpdateTime READ lastUpdateTime WRITE setLastUpdateTime)
public:
    explicit TfrmKXWait(QWidget *owner = nullptr);

    double lastUpdateTime() const { return FLastUpdateTime; }
    void setLastUpdateTime(TDateTime value) { FLastUpdateTime = value; }
    const TNotifyEvent &OnStorno() const { return FOnStorno; }
    void setOnStorno(TNotifyEvent handler) { FOnStorno = std::move(handler); }
    QWidget *previousWindow() const { return hPreviousWindow; }

    Q_INVOKABLE void FormCreate(QObject *sender);
    Q_INVOKABLE void FormShow(QObject *sender);
    Q_INVOKABLE void FormHide(QObject *sender);
    Q_INVOKABLE void btnStornoClick(QObject *sender);
    Q_INVOKABLE void btnStornoMouseEnter(QObject *sender);
    Q_INVOKABLE void btnStornoMouseLeave(QObject *sender);

    // The main window's place and size when the wait window was last shown.
    int vMainFormLeft = 0;
    int vMainFormTop = 0;
    int vMainFormWidth = 0;
    int vMainFormHeight = 0;

private:
    friend TfrmKXWait *ShowWait(const QString &, const QString &, quint8, TNotifyEvent, bool);
    TNotifyEvent FOnStorno;
    TDateTime FLastUpdateTime = 0;
    QPointer<QWidget> hPreviousWindow;
};

TfrmKXWait *ShowWait(const QString &text1, const QString &text2, quint8 percent, TNotifyEvent onStorno = {},
                     bool flag = false);
void HideWait(bool activate);

// The wait window while it exists, else nullptr.
TfrmKXWait *WaitWindow();
