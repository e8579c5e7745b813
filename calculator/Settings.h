#pragma once

// Where the calculator keeps its settings: "Ledvor.ini" beside the executable (read only, never
// written) or, when that file does not exist, the current user's registry key. Reading gives each
// value that could be read; the main window applies them in the order they are listed here.

#include "platform/ini/IniFile.h"

#include <QString>
#include <optional>

struct TLedvorSettings {
    std::optional<qint32> Lhuta;
    std::optional<qint32> AppLeft;
    std::optional<qint32> AppTop;
    std::optional<qint32> LhutaIndex;
    std::optional<bool> Ontop;
    std::optional<bool> Offline;
    std::optional<bool> AskClose;
    std::optional<qint32> Alpha;
    std::optional<qint32> TypGen;
};

namespace ledvorsettings {

inline constexpr const char *kFileName = "Ledvor.ini";
inline constexpr const char *kSection = "Ledvor";
inline constexpr const char *kRegistryKey = "\\Software\\Korvel\\Ledvor";

// Folder of the settings file: the executable's folder unless a test has set another.
QString settingsFolder();
void setSettingsFolder(const QString &folder); // empty: back to the executable's folder
QString settingsFileName();

// Every key of the file's section, with the file defaults for missing keys and for texts that are no
// integers. A file that cannot be read counts as empty.
TLedvorSettings readFromFile(const ini::IniFile &file);

// The values of the registry key in reading order, up to the first value that is missing or not an
// integer; nothing when the key does not exist. Never raises.
TLedvorSettings readFromRegistry();

// Writes Lhuta, LhutaIndex, AppLeft, AppTop, Alpha, AskClose, Ontop, Offline and TypGen (each only
// when given) in that order, creating the key when missing; stops silently at the first failure.
// True when everything given was written.
bool writeToRegistry(const TLedvorSettings &values);

} // namespace ledvorsettings
