#pragma once

// The program's start: module start-up in the order of the modules' use, the application title,
// the regional-settings check, then the main window and the event loop.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QApplication;

namespace startup {

inline const QString kApplicationTitle = QStringLiteral("Ledvor - Korvel s.r.o.");

// Every module's start-up, each after the modules it uses (controls and image lists, then the
// library's stack traces, utilities and host handler); needs the application object. Shutdown
// runs the modules' shutdown in reverse order.
void initializeModules();
void finalizeModules();

// Both, for the life of an object, so that shutdown runs on every way out.
class ModuleScope {
public:
    ModuleScope() { initializeModules(); }
    ~ModuleScope() { finalizeModules(); }
    ModuleScope(const ModuleScope &) = delete;
    ModuleScope &operator=(const ModuleScope &) = delete;
};

// Qt's own Czech texts (standard buttons, edit menus), whatever the system locale; installed on
// the application object once. False when the translation file cannot be loaded.
bool installQtTranslations(QApplication &app);

using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

// Runs the program on an application object: modules, title, check; only when the check lets the
// program go on, creates the main window with the factory, shows it and runs the event loop until
// it closes. Returns the exit code, 0 in every case.
int run(QApplication &app, const MainWindowFactory &createMainWindow);

} // namespace startup
