#pragma once

// TKXSeparator (module KXfunc): the regional-settings check before the main window opens, and its
// repairs. The settings are the user's regional settings of platform/regional.

#include <QString>
#include <QStringList>

class TKXSeparator {
public:
    TKXSeparator() = delete;

    static bool IsCzechDecimalSeparator();
    static bool IsCzechDateSeparator();
    static bool IsEmptyCharInDate();
    static bool IsCzechDateAndDecimalSeparator();
    static bool SetCzechDecimalSeparator();
    static bool SetCzechDateSeparator();
    static bool RemoveEmptyCharInDate();
    static bool ChangeToKvorStandard();

    // True when the program may go on: the settings were right, or the user let them be repaired,
    // is an administrator and the repaired settings now pass. Otherwise the program must end: on
    // any answer but Yes the regional settings are opened for the user first. pSK is not used.
    static bool IsCzechDateAndDecimalSeparatorWithRepair(bool pSK);

    // The program that opens the regional settings for the user, and its arguments; the settings
    // file is appended as the last argument. Default "xdg-open"; the environment variable
    // KVOR_REGIONAL_SETTINGS_PROGRAM names another program.
    static void SetRegionalSettingsProgram(const QStringList &programAndArguments);
    static QStringList RegionalSettingsProgram();
    // Starts it (the check's "open the control panel"); false when it could not be started.
    static bool OpenRegionalSettings();
};
