#include "platform/regional/RegionalSettings.h"

#include "platform/regional/FormatSettings.h"
#include "platform/registry/Registry.h"

#include <QLocale>

namespace regional {

namespace {

// The default locale: the process locale unless a test has set another.
QLocale processLocale()
{
    return QLocale();
}

bool hasRegionalData(const QLocale &locale)
{
    return locale.language() != QLocale::C;
}

// Order of day, month and year in a pattern: 'd', 'M', 'y' in the order they first appear.
QString fieldOrder(const QString &pattern)
{
    QString order;
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted)
            continue;
        for (char f : {'d', 'M', 'y'})
            if (c == QLatin1Char(f) && !order.contains(c))
                order += c;
    }
    return order;
}

// First character between the fields of the locale's own short date pattern.
QString separatorOf(const QString &pattern)
{
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && !c.isLetter() && c != QLatin1Char('\'') && !c.isSpace())
            return QString(c);
    }
    return QStringLiteral("/");
}

QString readOrSeed(const char *name, QString (*seed)())
{
    const QString valueName = QString::fromLatin1(name);
    try {
        registry::Registry reg(registry::Hive::CurrentUser);
        if (reg.openKey(QString::fromLatin1(kInternationalKey), false) && reg.valueExists(valueName))
            return reg.readString(valueName);
    } catch (const registry::ERegistryException &) {
        // A value of another kind counts as unreadable: the locale's value serves, nothing is stored.
        return seed();
    }
    const QString value = seed();
    try {
        registry::Registry reg(registry::Hive::CurrentUser);
        if (reg.openKey(QString::fromLatin1(kInternationalKey), true))
            reg.writeString(valueName, value);
    } catch (const registry::ERegistryException &) {
    }
    return value;
}

bool store(const char *name, const QString &value)
{
    try {
        registry::Registry reg(registry::Hive::CurrentUser);
        if (!reg.openKey(QString::fromLatin1(kInternationalKey), true))
            return false;
        reg.writeString(QString::fromLatin1(name), value);
        return true;
    } catch (const registry::ERegistryException &) {
        return false;
    }
}

} // namespace

QString localeDecimalSeparator()
{
    const QLocale locale = processLocale();
    return hasRegionalData(locale) ? locale.decimalPoint() : QStringLiteral(".");
}

QString localeDateSeparator()
{
    const QLocale locale = processLocale();
    return hasRegionalData(locale) ? separatorOf(locale.dateFormat(QLocale::ShortFormat)) : QStringLiteral("/");
}

QString localeShortDateFormat()
{
    const QLocale locale = processLocale();
    // A locale without regional data tells no order: the program's users write the day first.
    if (!hasRegionalData(locale))
        return QStringLiteral("d.M.yyyy");
    const QString qtPattern = locale.dateFormat(QLocale::ShortFormat);
    QString order = fieldOrder(qtPattern);
    if (order.size() != 3)
        order = QStringLiteral("dMy");
    // Numeric fields only, with the locale's own padding of day and month and a four-digit year.
    const QString day = qtPattern.contains(QLatin1String("dd")) ? QStringLiteral("dd") : QStringLiteral("d");
    const QString month = qtPattern.contains(QLatin1String("MM")) && !qtPattern.contains(QLatin1String("MMM"))
                              ? QStringLiteral("MM")
                              : QStringLiteral("M");
    const QString separator = localeDateSeparator();
    QStringList fields;
    for (QChar f : order)
        fields << (f == QLatin1Char('d') ? day : f == QLatin1Char('M') ? month : QStringLiteral("yyyy"));
    return fields.join(separator);
}

QString decimalSeparator()
{
    return readOrSeed(kDecimalName, &localeDecimalSeparator);
}

QString dateSeparator()
{
    return readOrSeed(kDateName, &localeDateSeparator);
}

QString shortDateFormat()
{
    return readOrSeed(kShortDateName, &localeShortDateFormat);
}

bool setDecimalSeparator(const QString &value)
{
    return store(kDecimalName, value);
}

bool setDateSeparator(const QString &value)
{
    return store(kDateName, value);
}

bool setShortDateFormat(const QString &value)
{
    return store(kShortDateName, value);
}

void announceChange()
{
    reloadFormatSettings();
    emit ChangeNotifier::instance()->settingsChanged();
}

ChangeNotifier *ChangeNotifier::instance()
{
    static ChangeNotifier *notifier = new ChangeNotifier();
    return notifier;
}

} // namespace regional
