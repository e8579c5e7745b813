/*
 * Loads the calculator's settings from an ini file or the user's registry key, and saves them to
 * the registry only. Both readers fill the same structure of optional values but treat gaps
 * differently: the file reader gives every field a value, while the registry reader leaves the
 * fields it did not reach empty. The writer skips empty fields, and failures end in defaults,
 * partial values or false rather than an exception.
 */
#include "calculator/Settings.h"

#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QDir>

namespace ledvorsettings {

namespace {

// Shared by the setter and settingsFolder; an empty string means no override.
QString &folderOverride()
{
    static QString folder;
    return folder;
}

const QString section()
{
    return QString::fromLatin1(kSection);
}

} // namespace

QString settingsFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QCoreApplication::applicationDirPath();
}

void setSettingsFolder(const QString &folder)
{
    folderOverride() = folder;
}

QString settingsFileName()
{
    return QDir(settingsFolder()).filePath(QString::fromLatin1(kFileName));
}

TLedvorSettings readFromFile(const ini::IniFile &file)
{
    TLedvorSettings s;
    const QString sec = section();
    // A failure halfway discards the values already read, so the result never mixes them with
    // defaults. The replacement in the handler is positional and must follow the field order of
    // TLedvorSettings.
    try {
        s.Lhuta = file.readInteger(sec, QStringLiteral("Lhuta"), 0);
        s.AppLeft = file.readInteger(sec, QStringLiteral("AppLeft"), 0);
        s.AppTop = file.readInteger(sec, QStringLiteral("AppTop"), 0);
        s.LhutaIndex = file.readInteger(sec, QStringLiteral("LhutaIndex"), 0);
        s.Ontop = file.readBool(sec, QStringLiteral("Ontop"), false);
        s.Offline = file.readBool(sec, QStringLiteral("Offline"), true);
        s.AskClose = file.readBool(sec, QStringLiteral("AskClose"), false);
        s.Alpha = file.readInteger(sec, QStringLiteral("Alpha"), 255);
        s.TypGen = file.readInteger(sec, QStringLiteral("TypGen"), 0);
    } catch (const Exception &) {
        // A file that cannot be read counts as empty: every key takes its default.
        s = TLedvorSettings{0, 0, 0, 0, false, true, false, 255, 0};
    }
    return s;
}

TLedvorSettings readFromRegistry()
{
    TLedvorSettings s;
    try {
        registry::Registry reg(registry::Hive::CurrentUser);
        const QString key = QString::fromLatin1(kRegistryKey);
        if (!reg.keyExists(key) || !reg.openKey(key, false))
            return s;
        // The first value that is missing or of another kind ends the reading.
        s.Lhuta = reg.readInteger(QStringLiteral("Lhuta"));
        // If AppTop is missing, Lhuta and AppLeft are kept, and AppTop and all fields after it
        // stay empty, even those that are stored. Changing the order of these reads changes what
        // survives.
        s.AppLeft = reg.readInteger(QStringLiteral("AppLeft"));
        s.AppTop = reg.readInteger(QStringLiteral("AppTop"));
        s.LhutaIndex = reg.readInteger(QStringLiteral("LhutaIndex"));
        s.Ontop = reg.readBool(QStringLiteral("Ontop"));
        s.Offline = reg.readBool(QStringLiteral("Offline"));
        s.AskClose = reg.readBool(QStringLiteral("AskClose"));
        s.Alpha = reg.readInteger(QStringLiteral("Alpha"));
        s.TypGen = reg.readInteger(QStringLiteral("TypGen"));
    } catch (const Exception &) {
    }
    return s;
}

bool writeToRegistry(const TLedvorSettings &values)
{
    try {
        registry::Registry reg(registry::Hive::CurrentUser);
        if (!reg.openKey(QString::fromLatin1(kRegistryKey), true))
            return false;
        // An empty field leaves the stored value untouched. In a new key it leaves a gap at which
        // readFromRegistry later stops: without AppLeft only Lhuta is read back.
        const auto writeInt = [&reg](const char *name, const std::optional<qint32> &v) {
            if (v)
                reg.writeInteger(QString::fromLatin1(name), *v);
        };
        const auto writeBool = [&reg](const char *name, const std::optional<bool> &v) {
            if (v)
                reg.writeBool(QString::fromLatin1(name), *v);
        };
        // One change of the store: a refused write leaves the values of the last run, not a mix.
        reg.change([&] {
            writeInt("Lhuta", values.Lhuta);
            writeInt("LhutaIndex", values.LhutaIndex);
            writeInt("AppLeft", values.AppLeft);
            writeInt("AppTop", values.AppTop);
            writeInt("Alpha", values.Alpha);
            writeBool("AskClose", values.AskClose);
            writeBool("Ontop", values.Ontop);
            writeBool("Offline", values.Offline);
            writeInt("TypGen", values.TypGen);
        });
        // Also reached when no field was given, since there was nothing to fail.
        return true;
    } catch (const Exception &) {
        return false;
    }
}

} // namespace ledvorsettings
