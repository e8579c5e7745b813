/*
 * Checks that the user's regional settings give a decimal comma and dates with dots and without
 * blanks, and repairs them on request. IsCzechDateAndDecimalSeparatorWithRepair drives the
 * sequence: check, ask through the form, write the failing settings, announce the change and check
 * again. The single checks and setters work directly on the shared regional settings, so a later
 * check sees what an earlier setter wrote. A false result from the driver means that the caller
 * must not go on.
 */
#include "runtime/regional/KXSeparator.h"

#include "platform/regional/FormatSettings.h"
#include "platform/regional/RegionalSettings.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "runtime/regional/fSystemSettingsInfo.h"
#include "runtime/utilities/KXfunc.h"

#include <QCoreApplication>

#include <optional>

namespace {

// Shared by the setter and the getter of the program; it stays without a value until
// SetRegionalSettingsProgram is called.
std::optional<QStringList> &programSetting()
{
    static std::optional<QStringList> program;
    return program;
}

// The third check reports a defect, so it must be false while the other two are true.
bool allPass()
{
    const bool a = TKXSeparator::IsCzechDecimalSeparator();
    const bool b = TKXSeparator::IsCzechDateSeparator();
    const bool c = TKXSeparator::IsEmptyCharInDate();
    return a && b && !c;
}

} // namespace

bool TKXSeparator::IsCzechDecimalSeparator()
{
    return regional::decimalSeparator() == QLatin1String(",");
}

bool TKXSeparator::IsCzechDateSeparator()
{
    // Looks at a formatted date, not at the separator setting, so a format that spells out its own
    // dots passes as well.
    return regional::dateToStr(datetime::now(), regional::formatSettings()).contains(QLatin1Char('.'));
}

bool TKXSeparator::IsEmptyCharInDate()
{
    // Formats a fixed date, so the answer does not change from day to day: "1. 1. 2013" contains a
    // blank, "1.1.2013" does not.
    return regional::dateToStr(datetime::encodeDate(2013, 1, 1), regional::formatSettings()).contains(QLatin1Char(' '));
}

bool TKXSeparator::IsCzechDateAndDecimalSeparator()
{
    return IsCzechDateSeparator() && IsCzechDecimalSeparator();
}

bool TKXSeparator::SetCzechDecimalSeparator()
{
    regional::setDecimalSeparator(QStringLiteral(","));
    return true;
}

bool TKXSeparator::SetCzechDateSeparator()
{
    regional::setDateSeparator(QStringLiteral("."));
    return true;
}

bool TKXSeparator::RemoveEmptyCharInDate()
{
    QString format = regional::shortDateFormat();
    // Removes every blank, so "d. M. yyyy" becomes "d.M.yyyy".
    format.remove(QLatin1Char(' '));
    regional::setShortDateFormat(format);
    return true;
}

bool TKXSeparator::ChangeToKvorStandard()
{
    const QString format = regional::shortDateFormat();
    // False means that nothing was written; with either of these formats the separators are not
    // examined.
    if (format == QLatin1String("dd.MM.yyyy") || format == QLatin1String("d.M.yyyy"))
        return false;
    // Starts from the current settings, so everything but the three fields set below keeps its
    // value.
    regional::FormatSettings fs = regional::formatSettings();
    fs.shortDateFormat = QStringLiteral("d.M.yyyy");
    fs.dateSeparator = QLatin1Char('.');
    fs.decimalSeparator = QLatin1Char(',');
    regional::setFormatSettings(fs);
    return true;
}

void TKXSeparator::SetRegionalSettingsProgram(const QStringList &programAndArguments)
{
    programSetting() = programAndArguments;
}

QStringList TKXSeparator::RegionalSettingsProgram()
{
    // A program set in code wins over the environment variable, and that over the desktop's
    // opener. An empty list counts as not set, so the result has at least one entry, which
    // OpenRegionalSettings needs for takeFirst.
    if (programSetting() && !programSetting()->isEmpty())
        return *programSetting();
    // The whole value is one program name; it is not split into arguments at blanks.
    if (qEnvironmentVariableIsSet("KVOR_REGIONAL_SETTINGS_PROGRAM"))
        return {qEnvironmentVariable("KVOR_REGIONAL_SETTINGS_PROGRAM")};
    return {shell::opener()};
}

bool TKXSeparator::OpenRegionalSettings()
{
    QStringList arguments = RegionalSettingsProgram();
    const QString program = arguments.takeFirst();
    arguments.append(registry::hiveFile(registry::Hive::CurrentUser));
    // Results up to 32 mean failure, the convention of ShellExecute.
    const bool started = shell::startProgram(program, arguments) > 32;
    QCoreApplication::quit();
    return started;
}

bool TKXSeparator::IsCzechDateAndDecimalSeparatorWithRepair(bool)
{
    // The three results are kept because they also decide, after the user's answer, which settings
    // are rewritten; those that passed are left alone.
    const bool a = IsCzechDecimalSeparator();
    const bool b = IsCzechDateSeparator();
    const bool c = IsEmptyCharInDate();
    if (a && b && !c)
        return true;

    // 6 is the Yes answer; closing the form in another way counts as a refusal.
    if (TfrmSystemSettingsInfo::OpenForm(lngCZ) != 6) {
        OpenRegionalSettings();
        return false;
    }
    if (!a)
        SetCzechDecimalSeparator();
    if (!b)
        SetCzechDateSeparator();
    if (c)
        RemoveEmptyCharInDate();

    if (!TKXFunc::KX_IsWindowsAdmin()) {
        // The repair stays in the user's settings: the next start passes.
        QCoreApplication::quit();
        return false;
    }
    // Only an administrator's run gets here. The change is announced before the settings are
    // checked again.
    regional::announceChange();
    // Going on needs settings that now really pass, not only an attempt to write them.
    if (!allPass()) {
        MsgError(QStringLiteral("Nastavení oddělovačů se nepodařilo opravit. Program bude ukončen.\r\n\r\n"
                                "Upravte prosím místní nastavení ručně."));
        QCoreApplication::quit();
        return false;
    }
    return true;
}
