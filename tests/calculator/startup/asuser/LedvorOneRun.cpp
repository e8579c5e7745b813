// One run of the calculator as its main() runs it, for the start-up tests that run it as another
// account: the regional-settings check, the main window (closed once it shows, which saves its
// settings), then what the user was shown, a line each on standard output. Off-line; Czech
// regional data for the settings the store does not give.

#include "platform/forms/Application.h"
#include "platform/regional/FormatSettings.h"
#include "tests/calculator/startup/ScreenWatch.h"
#include "tests/support/SanitizerDefaults.h"

#include <QLocale>
#include <QTextStream>

int main(int argc, char **argv)
{
    forms::Application app(argc, argv);
    goOffline();
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    regional::reloadFormatSettings();
    Screen screen;
    int created = 0;
    const int code = runProgram(Answer::No, screen, created);
    QTextStream out(stdout);
    out << "warnings " << screen.warnings << "\nmain windows " << screen.mainWindows << "\n";
    for (const QString &box : std::as_const(screen.boxes))
        out << "box " << box << "\n";
    return code;
}
