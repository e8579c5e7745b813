#pragma once

// Module KXregistry: typed reads and writes of single values of the registry store
// (platform/registry), with a search through sub-keys and a fall-back from the current user's hive
// to the local machine's; saving and loading the Firebird connection parameters of a database
// object in an INI section or a registry key; and small registry queries.
//
//     int port = 0;
//     if (TKXRegistry::p_Read(QStringLiteral("\\Software\\Korvel\\Proxy"), QStringLiteral("Port"), port))
//         ...;
//
// Key paths use backslashes; a leading one is allowed. Reads report a missing key or value with
// false; a value of another kind than asked for raises registry::ERegistryException. Writes report
// a failure in an error box (unless silent) and return false.

#include "platform/registry/Registry.h"

#include <QString>
#include <QStringList>

namespace db {
class Database;
}
namespace ini {
class IniFile;
}

// Root keys, as the desktop platform numbers them.
using HKEY = quint32;
inline constexpr HKEY HKEY_CLASSES_ROOT = registry::kClassesRootHandle;
inline constexpr HKEY HKEY_CURRENT_USER = registry::kCurrentUserHandle;
inline constexpr HKEY HKEY_LOCAL_MACHINE = registry::kLocalMachineHandle;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

// Access rights the operations open keys with (the store itself does not check them).
inline constexpr quint32 KEY_READ = 0x20019;
inline constexpr quint32 KEY_WRITE = 0x20006;
inline constexpr quint32 KEY_WOW64_64KEY = 0x100;

// The kind a value travels as between the typed fronts and the cores: text as is, integers as
// decimal text, Booleans as "-1" or "0".
enum class TKXRegValueKind { Text, Integer, Boolean };

class TKXRegistry {
public:
    TKXRegistry() = delete;

    // pVnoreni: 0 looks in the key itself; n > 0 only in the sub-keys n levels below it, first
    // match in the order the store lists sub-keys. With HKEY_CURRENT_USER a value not found there
    // is looked for under HKEY_LOCAL_MACHINE. p64BitKey is accepted and has no effect here.
    // Not found: false, and an empty text, 0 or false.
    static bool p_Read(const QString &pKey, const QString &pName, QString &pValue, HKEY pRoot = HKEY_CURRENT_USER,
                       int pVnoreni = 0, bool p64BitKey = false);
    static bool p_Read(const QString &pKey, const QString &pName, int &pValue, HKEY pRoot = HKEY_CURRENT_USER,
                       int pVnoreni = 0, bool p64BitKey = false);
    static bool p_Read(const QString &pKey, const QString &pName, bool &pValue, HKEY pRoot = HKEY_CURRENT_USER,
                       int pVnoreni = 0, bool p64BitKey = false);

    // Creates the key when missing. Text as text, integers and Booleans as 32-bit integers (1/0).
    static bool p_Write(const QString &pKey, const QString &pName, const QString &pValue,
                        HKEY pRoot = HKEY_CURRENT_USER, bool pSilent = false);
    static bool p_Write(const QString &pKey, const QString &pName, int pValue, HKEY pRoot = HKEY_CURRENT_USER,
                        bool pSilent = false);
    static bool p_Write(const QString &pKey, const QString &pName, bool pValue, HKEY pRoot = HKEY_CURRENT_USER,
                        bool pSilent = false);
    // A string literal would otherwise be written as a Boolean.
    static bool p_Write(const QString &, const QString &, const char *, HKEY = HKEY_CURRENT_USER, bool = false) = delete;

    // Saves name, login prompt, user (upper case), password (digit form under the low 16 bits of
    // pCryptKey) and role into the INI section (failures ignored) and the registry key under the
    // current user (failures raise) and the local machine (failures ignored). False only without pDb.
    // A password character above code 255 raises before anything is written.
    static bool p_WriteDbParams(db::Database *pDb, ini::IniFile *pIniFile, const QString &pIniSection,
                                const QString &pRegSection, int pCryptKey);
    // Loads them from the INI section (true when it gives a database name) or else from the registry
    // key under the current user (true when the key exists; a missing key leaves pDb as it was).
    static bool p_ReadDbParams(db::Database *pDb, ini::IniFile *pIniFile, const QString &pIniSection,
                               const QString &pRegSection, int pCryptKey);

    static bool IsExtensionRegistered(const QString &pExt);
    static bool KeyExists(const QString &pKey, HKEY pRoot);
    static bool ActiveUAC();
    // Names of the key's direct sub-keys (empty when it does not open). Always true.
    static bool p_RegGetKeyNames(quint32 pRootKey, const QString &pKey, QStringList &pList);

    // The cores of the typed reads and writes.
    static bool ReadValueAsText(const QString &pKey, const QString &pName, QString &pValue, HKEY pRoot,
                                int pVnoreni, bool p64BitKey, TKXRegValueKind pKind);
    static bool FindValueInSubkeys(HKEY pRoot, const QString &pKey, const QString &pName, int pVnoreni,
                                   TKXRegValueKind pKind, QString &pValue);
    static bool WriteValueFromText(const QString &pKey, const QString &pName, const QString &pValue, HKEY pRoot,
                                   bool pSilent, TKXRegValueKind pKind);

    // The administrator password p_ReadDbParams uses for an INI section with an empty Password:
    // the value set, else $KVOR_FB_DEFAULT_ADMIN_PASSWORD, else the server's factory value.
    // Never shown or logged.
    static QString DefaultAdminPassword();
    static void SetDefaultAdminPassword(const QString &password);
};
