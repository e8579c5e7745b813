#pragma once

// The user's regional settings in place of the desktop locale settings: the decimal separator
// ("sDecimal"), the date separator ("sDate") and the short date pattern ("sShortDate"), kept as text
// values of the registry store under the current user's "Control Panel\International".
//
// A value that is missing when first read is seeded once from the process locale (and stored).
// Writers store the new value and then call announceChange(), which re-reads the program's format
// settings (FormatSettings.h) and tells every listener, in this thread, before it returns.

#include <QObject>
#include <QString>

namespace regional {

// Key of the settings in the current user's hive, and the value names.
inline constexpr const char *kInternationalKey = "Control Panel\\International";
inline constexpr const char *kDecimalName = "sDecimal";
inline constexpr const char *kDateName = "sDate";
inline constexpr const char *kShortDateName = "sShortDate";

// The stored values (seeded from the process locale when missing). Never raise: a store that cannot
// be read or written gives the locale's value.
QString decimalSeparator();
QString dateSeparator();
QString shortDateFormat();

// Store one value for the current user. True when it was stored; never raises.
bool setDecimalSeparator(const QString &value);
bool setDateSeparator(const QString &value);
bool setShortDateFormat(const QString &value);

// What the process locale gives for each value (the seed): the locale's decimal point, its date
// separator and a numeric short date pattern in its day/month/year order with a four-digit year.
// A locale without regional data ("C", "POSIX") gives ".", "/" and the day-first "d.M.yyyy".
QString localeDecimalSeparator();
QString localeDateSeparator();
QString localeShortDateFormat();

// Announces that the settings changed: the program's format settings are re-read from the store,
// then ChangeNotifier::settingsChanged is emitted (directly, so listeners have run on return).
void announceChange();

// Emits settingsChanged after the program's format settings were re-read.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    static ChangeNotifier *instance();

signals:
    void settingsChanged();

private:
    ChangeNotifier() = default;
};

} // namespace regional
