#include "calculator/Startup.h"

#include "calculator/Config.h"
#include "runtime/regional/fSystemSettingsInfo.h"

#include "components/Components.h"
#include "platform/core/Exception.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/forms/Form.h"
#include "runtime/database/KXdbmsg.h"
#include "runtime/diagnostics/KXDebug.h"
#include "runtime/host/uGlobalEventHandler.h"
#include "runtime/utilities/KXfunc.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace startup {

void initializeModules()
{
    // Controls and the shared image lists first: the library's windows are built from them.
    components::startup();
    // The library: stack traces of exceptions, no message-box hook, no host callbacks, and the
    // Czech database error texts for every box of the data layer and the grids.
    KXDebugInitialize();
    KXfuncInitialize();
    TGeh::Initialize();
    KXdbmsgInitialize();
}

void finalizeModules()
{
    components::shutdown();
}

bool installQtTranslations(QApplication &app)
{
    if (app.findChild<QTranslator *>(QStringLiteral("qtbase_cs")))
        return true;
    auto *translator = new QTranslator(&app);
    translator->setObjectName(QStringLiteral("qtbase_cs"));
    if (!translator->load(QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QApplication::installTranslator(translator);
    return true;
}

int run(QApplication &app, const MainWindowFactory &createMainWindow)
{
    ModuleScope modules;
    // The title is the caption of the platform's boxes and the agent name of the on-line test
    // (the display name falls back to it). No display name is set: the platform would append it
    // to every window's caption.
    QApplication::setApplicationName(kApplicationTitle);
    installQtTranslations(app);
    TfrmSystemSettingsInfo::SetGuideHost(makerAddresses().homePage);
    try {
        if (!TKXSeparator::IsCzechDateAndDecimalSeparatorWithRepair(false))
            return 0;
        std::unique_ptr<QWidget> owned = createMainWindow();
        // The window may release itself when it closes; it is released here otherwise.
        QPointer<QWidget> mainWindow = owned.release();
        forms::Form::setMainForm(mainWindow);
        mainWindow->show();
        app.exec();
        forms::Form::setMainForm(nullptr);
        delete mainWindow.data();
    } catch (const Exception &e) {
        msgbox::showError(e.message());
    } catch (const std::exception &e) {
        msgbox::showError(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}

} // namespace startup
