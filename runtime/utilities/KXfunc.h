#pragma once

// Module KXfunc: the small routines the maker's programs share.

#include <QString>
#include <QStringList>
#include <functional>

// ==== General utilities: message boxes ====================================================
//
// Every box of the library goes through these. The Msg* routines pass through the hook when a
// host has installed one; ShowMessageBox never does. All return the answer number of
// platform/dialogs/MessageBox.h (msgbox::kIdOk, kIdYes, kIdNo, ...).

// A host's replacement for the library's boxes: text, caption, flags -> answer.
using TKXMessageBoxHook = std::function<int(const QString &text, const QString &caption, int flags)>;

// Installs (or, with an empty function, removes) the hook; returns the previous one.
TKXMessageBoxHook SetMessageBoxHook(TKXMessageBoxHook hook);

int HookedMessageBox(const QString &text, const QString &caption, int flags);
int MsgInfo(const QString &text);      // "Informace", information icon, OK
int MsgQuestion(const QString &text);  // "Dotaz", question icon, Yes/No, No as default
int MsgWarning(const QString &text);   // "Upozornění", warning icon, OK
int MsgError(const QString &text);     // "Chyba!", error icon, OK
int ShowMessageBox(const QString &text, const QString &caption, int flags);

// Flags of the four boxes above.
inline constexpr int kMsgInfoFlags = 64;
inline constexpr int kMsgQuestionFlags = 292;
inline constexpr int kMsgWarningFlags = 48;
inline constexpr int kMsgErrorFlags = 16;

// Module start-up: clears the hook (and the last shell error).
void KXfuncInitialize();

// ==== End of message boxes =================================================================

// ==== Working-day calendar =================================================================
//
// Czech working days: not Saturday or Sunday, not one of the fixed public holidays of
// FixedHolidays, not Good Friday and not Easter Monday. Plain routines; nothing is cached.

#include "platform/core/DateTime.h"

#include <array>

// The fixed public holidays as day and month texts ("day.month."), in calendar order.
inline constexpr std::array<const char *, 11> FixedHolidays = {
    "1.1.", "1.5.", "8.5.", "5.7.", "6.7.", "28.9.", "28.10.", "17.11.", "24.12.", "25.12.", "26.12."};

// Easter Sunday of a Gregorian year (1..9999), as a whole day.
TDateTime EasterSunday(int year);
// Easter Monday of a year, as a whole day.
TDateTime EasterMonday(int year);
// Good Friday: Easter Monday minus 3 days.
TDateTime GoodFriday(int year);
// True when the day (its time of day ignored) is a working day; false for days outside years 1..9999.
bool IsWorkingDay(TDateTime value);

// ==== End of working-day calendar ===========================================================

// ==== General utilities: shell, processes, files, folders, versions, texts ===================

#include "platform/core/DateTime.h"

#include <QFlags>

class QWidget;

// Show commands of the shell routines (accepted for the callers' sake; windows are shown normally).
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

// File attributes of the file-list builder. On this platform: read-only = no write permission,
// hidden = name beginning with ".", system = neither a regular file nor a folder.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faSymLink = 0x400;
inline constexpr int faAnyFile = 0x1FF;

enum TKXFileListOption { flFullNames = 0x1, flRecursive = 0x2, flMaskedSubfolders = 0x4 };
Q_DECLARE_FLAGS(TKXFileListOptions, TKXFileListOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TKXFileListOptions)

enum TKXAttributeMatch { amAny, amExact, amSubSetOf, amSuperSetOf, amCustom };

// A found directory entry as the file-list builder hands it to a match function.
struct TKXSearchRec {
    QString Name;
    int Attr = 0;
    qint64 Size = 0;
    TDateTime Time = 0;
};
using TKXFileMatchFunc = std::function<bool(int attr, const TKXSearchRec &entry)>;

class TKXFunc {
public:
    TKXFunc() = delete;

    // Root, or a member of an administrators group (platform/system/Users.h).
    static bool KX_IsWindowsAdmin();
    // May control the system's services.
    static bool RunningAsAdmin();
    static bool ProcessExists(const QString &exeFileName);
    // Ends the program (exit code 0) when another copy of this executable runs for this user,
    // after bringing that copy's window to the front; otherwise lets later copies reach this one.
    static void KX_CheckSingleInstance();

    static bool KX_ShellExec(QWidget *wnd, const QString &operation, const QString &fileName,
                             const QString &parameters, const QString &directory, int showCommand);
    // Starts and waits for the end; the active window stays disabled and user input is held
    // back meanwhile. False, with no message, when nothing could be started.
    static bool KX_ShellExecAndWait(const QString &fileName, const QString &parameters, const QString &verb,
                                    int cmdShow, const QString &directory);

    // Raises Exception with the Czech texts of a bad mask or start position.
    static bool KX_AdvBuildFileList(const QString &path, int attr, QStringList &files,
                                    TKXAttributeMatch attributeMatch, TKXFileListOptions options,
                                    const QString &subfoldersMask = QString(),
                                    const TKXFileMatchFunc &fileMatchFunc = TKXFileMatchFunc());
    static int CountProcessesByExeName(const QString &name);
    static void ShellExecErrorText(int code, const QString &path, const QString &prefix, QString &text,
                                   bool advice, bool show);
};

// Wildcard match of a whole text against a mask ("*" any run, "?" one character), case-sensitive,
// from the 1-based start position of the text.
bool StrMatches(const QString &mask, const QString &text, int start = 1);

// The last code given to ShellExecErrorText.
quint32 KXLastShellError();

// Folders and computer. Folder texts end with "/" where the routine adds a separator.
QString GetCommonAppDataPath();
bool CheckDirOrExeDir(QString &path);
bool CheckDirExists(QString &path);
QString GetTempFolder();
QString GetComputerNameUpper();
void SafeSetFocus(QWidget *control);

// Versions: four 16-bit parts.
bool GetFileVersionParts(const QString &fileName, quint16 &major, quint16 &minor, quint16 &release, quint16 &build);
QString GetFileVersionText(const QString &fileName, quint16 parts);
void ParseVersion(const QString &text, quint16 &part1, quint16 &part2, quint16 &part3, quint16 &part4);
// 0 equal, 1 version1 higher, 2 version2 higher.
quint8 CompareVersions(const QString &version1, const QString &version2);

// Numbers and strings.
double RoundToDigits(quint8 digits, double value);
QString PadLeft(QChar fill, const QString &text, int length);
void ReplaceAllIgnoreCase(QString &text, const QString &oldText, const QString &newText);
int CountOccurrences(const QString &sub, const QString &text);
bool IsFloat(const QString &text);
double ParseNumberFromText(const QString &text);

// Database connection texts.
bool SplitDbConnectionShort(const QString &text, QString &server, QString &port, QString &path);
bool SplitDbConnection(const QString &text, QString &server, QString &folder, QString &baseName, QString &extension);
QString BuildDbConnection(const QString &text, const QString &suffix);

// ==== End of general utilities ==============================================================

// File access of the module (TDiscAccess).
#include "runtime/files/DiscAccess.h"

// Regional-settings check of the module (TKXSeparator).
#include "runtime/regional/KXSeparator.h"
