#pragma once

// Warning window of the regional-settings check: tells what is wrong and asks whether to repair it.

#include "platform/forms/Form.h"

class QLabel;
class TABitBtn;

enum TKvorSwLang { lngCZ = 0, lngSK = 1 };

class TfrmSystemSettingsInfo : public forms::Form {
    Q_OBJECT
public:
    explicit TfrmSystemSettingsInfo(QWidget *owner = nullptr);

    // Shows the window modally in the language and returns Yes (6), No (7), or Cancel (2) when it
    // was closed with its close box.
    static int OpenForm(TKvorSwLang pLng);

    // The warning text (both languages).
    static QString WarningText();
    // Address of the on-line guide; its host is a setting of the program.
    static QString GuideUrl();
    static void SetGuideHost(const QString &host);

    TKvorSwLang FLng = lngCZ;

    Q_INVOKABLE void FormShow(QObject *sender);
    Q_INVOKABLE void LinkLabel1LinkClick(QObject *sender, const QString &link);

private:
    void SetLanguageTexts();
};
