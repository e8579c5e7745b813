// Shell execution with Czech error texts, the administrator test, processes and the single-instance check.

#include "runtime/utilities/KXfunc.h"

#include "platform/shell/Shell.h"
#include "platform/system/InstanceChannel.h"
#include "platform/system/SystemError.h"
#include "platform/system/Users.h"
#include "runtime/files/DiscAccess.h"
#include "runtime/processes/KXProcessList.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QWidget>

#include <cstdlib>

namespace {

// Starts programs through the platform's shell layer, turns its failure codes into Czech messages,
// and answers questions about running processes and the user's rights. KX_ShellExec hands a failed
// start to ShellExecErrorText, which records the code in gLastShellError, builds the text and can
// show it through MsgWarning, so an installed hook receives it too. KX_ShellExecAndWait reports
// failure by its result alone and leaves that record untouched. The record is one variable shared
// by the whole program; KXfuncInitialize sets it back to 0.
quint32 gLastShellError = 0;

// Expands $NAME and ${NAME} from the environment, as the shell's start expands variables in a
// file name; unknown variables stay as written.
QString expandEnvironment(const QString &text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('$') || i + 1 >= text.size()) {
            result += text[i];
            continue;
        }
        qsizetype start = i + 1;
        qsizetype end = start;
        const bool braced = text[start] == QLatin1Char('{');
        if (braced) {
            end = text.indexOf(QLatin1Char('}'), start);
            // Without a closing brace only the "$" is copied and scanning goes on behind it, so a
            // later variable in the same text is still expanded.
            if (end < 0) {
                result += text[i];
                continue;
            }
            ++start;
        } else {
            while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == QLatin1Char('_')))
                ++end;
        }
        const QString name = text.mid(start, end - start);
        // A variable that is set but empty passes this test and expands to nothing; one that is
        // not set keeps its "$" here, and its name follows as ordinary characters.
        if (name.isEmpty() || !qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            result += text[i];
            continue;
        }
        result += qEnvironmentVariable(name.toLocal8Bit().constData());
        // Moves to the last character of the reference, as the loop adds one more. For "$HOME/x"
        // end is 5, at the slash, so i becomes 4; for "${HOME}/x" end is 6, the brace itself,
        // which must be skipped. The inserted value is not scanned again.
        i = braced ? end : end - 1;
    }
    return result;
}

} // namespace

void KXfuncInitialize()
{
    // Known-folder lookups need no start-up here: the folders come from the environment.
    SetMessageBoxHook({});
    gLastShellError = 0;
}

quint32 KXLastShellError()
{
    // A later successful start does not reset this, so the value means something only right after
    // a reported failure.
    return gLastShellError;
}

bool TKXFunc::KX_IsWindowsAdmin()
{
    return os::isAdministrator();
}

bool TKXFunc::RunningAsAdmin()
{
    return os::canControlServices();
}

bool TKXFunc::ProcessExists(const QString &exeFileName)
{
    return CountProcessesByExeName(exeFileName) > 0;
}

void TKXFunc::KX_CheckSingleInstance()
{
    // Copies started at the same moment each count the other: the one holding the lock stays.
    // Where no lock can be made, the count alone decides.
    const QString self = QCoreApplication::applicationFilePath();
    // The count includes this copy, so only a value above 1 means another one. It is taken only
    // when the lock was not obtained.
    if (!os::holdInstanceLock(self) && TProcesses::CountRunningExe(self, true) > 1)
        std::exit(0);
    os::listenForRaiseRequests();
}

bool TKXFunc::KX_ShellExec(QWidget *wnd, const QString &operation, const QString &fileName,
                           const QString &parameters, const QString &directory, int showCommand)
{
    // Results above 32 mean success; 32 and below are error codes that ShellExecErrorText
    // translates.
    const int result = shell::execute(operation, fileName, parameters, directory);
    if (result > 32)
        return true;
    // This joined path serves the error message only; the shell call above got folder and file
    // name separately.
    QString path = directory;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += fileName;
    QString text;
    ShellExecErrorText(result, path, QString(), text, true, true);
    return false;
}

bool TKXFunc::KX_ShellExecAndWait(const QString &fileName, const QString &parameters, const QString &verb,
                                  int cmdShow, const QString &directory)
{
    // The waiting window stays disabled and user input is held back, so that nothing starts
    // again from this window while the program runs.
    QPointer<QWidget> waiting = QApplication::activeWindow();
    // Remembered so that a window which was already disabled before the call is not enabled by it
    // afterwards.
    const bool wasEnabled = waiting && waiting->isEnabled();
    if (waiting)
        waiting->setEnabled(false);
    // The callback keeps repaints and timers running during the wait. Those events may destroy the
    // waiting window, which is why it is held in a QPointer and tested again afterwards.
    const bool ok = shell::executeAndWait(verb, expandEnvironment(fileName), parameters, directory, [] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    if (waiting && wasEnabled)
        waiting->setEnabled(true);
    return ok;
}

int TKXFunc::CountProcessesByExeName(const QString &name)
{
    const QString wanted = name.toUpper();
    TProcesses list;
    list.ReadSystem();
    int count = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const TProcess *p = list.GetItem(i);
        // Either the process name or the last part of its path may match, ignoring case, and a
        // process matching both counts once. The name asked for must come without a folder, since
        // it is compared with that last part.
        const QString fileName = p->FPath.mid(p->FPath.lastIndexOf(QLatin1Char('/')) + 1);
        if (p->FName.toUpper() == wanted || (!fileName.isEmpty() && fileName.toUpper() == wanted))
            ++count;
    }
    return count;
}

void TKXFunc::ShellExecErrorText(int code, const QString &path, const QString &prefix, QString &text,
                                 bool advice, bool show)
{
    gLastShellError = quint32(code);
    switch (code) {
    case 0:
        text = QStringLiteral("Operační systém má nedostatek paměti nebo zdrojů.");
        break;
    case 2:
        text = QStringLiteral("Soubor nebyl nalezen.");
        break;
    case 3:
        text = QStringLiteral("Cesta nebyla nalezena.");
        break;
    case 5:
        // The only case that uses path and advice.
        text = TDiscAccess::p_GetFolderAccessDeniedMsg(path, advice);
        break;
    case 8:
        text = QStringLiteral("Pro dokončení operace není dostatek paměti.");
        break;
    case 11:
        text = QStringLiteral("Soubor .exe je vadný (není Microsoft Win32 .exe soubor nebo chyba v obsahu .exe souboru).");
        break;
    case 26:
        text = QStringLiteral("Došlo k chybě ve sdílení.");
        break;
    case 27:
        text = QStringLiteral("Asociace souboru není v pořádku.");
        break;
    case 28:
        text = QStringLiteral("DDE transakce nemohla být dokončena (time-out).");
        break;
    case 29:
        text = QStringLiteral("DDE transakce selhala.");
        break;
    case 30:
        text = QStringLiteral("Dynamic Data Exchange (DDE) transakce nemohla být dokončena, protože jiná DDE transakce právě probíhá.");
        break;
    case 31:
        text = QStringLiteral("S příponou tohoto souboru není asociovaný žádný program.");
        break;
    case 32:
        text = QStringLiteral("Zadaná knihovna DLL nebyla nalezena.");
        break;
    default:
        // Codes without a case of their own, such as 1 or 4, get the system's text.
        text = os::systemErrorText(code);
        break;
    }
    if (!prefix.isEmpty())
        text = prefix.trimmed() + QStringLiteral("\r\n") + text;
    // An empty text brings up no box; the caller still receives the text by reference, whether
    // shown or not.
    if (show && !text.isEmpty())
        MsgWarning(text);
}
