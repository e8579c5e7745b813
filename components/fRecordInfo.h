#pragma once

// Who changed the current record, when and with which program.

#include "platform/forms/Form.h"

class QKeyEvent;

class TfrmRecordInfo : public forms::Form {
    Q_OBJECT
public:
    explicit TfrmRecordInfo(QWidget *owner = nullptr);
    ~TfrmRecordInfo() override;

    // Shows the texts modally in a window of no owner; nothing while one is open.
    static void Show(const QString &pZMENIL, const QString &pDAT_ZMEN, const QString &pINFO_ZMEN,
                     const QString &pPROG_ZMEN);
    // The open window, nullptr when none.
    static TfrmRecordInfo *instance();

    Q_INVOKABLE void FormKeyDown(QObject *sender, QKeyEvent *event);
};
