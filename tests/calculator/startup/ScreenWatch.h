#pragma once

// One run of the program as a user sees it: the warning window answered, the main window closed
// once it shows, and what was shown counted. Used by the start-up tests and by the program they
// run as another account.

#include "calculator/Config.h"
#include "calculator/Startup.h"
#include "calculator/fMain.h"
#include "components/ABitBtn.h"
#include "platform/dialogs/MessageBox.h"
#include "runtime/regional/fSystemSettingsInfo.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

enum class Answer { Yes, No };

// What happened on screen during one run of the program.
struct Screen {
    int warnings = 0;
    int mainWindows = 0;
    QString mainTitle;
    QString pickerText; // the start date picker set to 17 December 2026
    QStringList boxes;
};

// Answers the warning window and closes the main window once it shows.
inline QPointer<QTimer> watchScreen(Answer answer, Screen &screen)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [answer, &screen] {
        if (auto *warning = qobject_cast<TfrmSystemSettingsInfo *>(QApplication::activeModalWidget());
            warning && warning->isVisible()) {
            ++screen.warnings;
            warning->findChild<TABitBtn *>(answer == Answer::Yes ? QStringLiteral("lblAno") : QStringLiteral("lblNe"))
                ->click();
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *main = qobject_cast<TfrmMain *>(w);
            if (main && main->isVisible() && !QApplication::activeModalWidget()) {
                ++screen.mainWindows;
                screen.mainTitle = main->windowTitle();
                main->dtVychozi->setDate(QDate(2026, 12, 17));
                screen.pickerText = main->dtVychozi->findChild<QLineEdit *>()->text();
                main->close();
            }
        }
    });
    timer->start();
    return timer;
}

// The maker's addresses on the discard port, where nothing answers: the program is off-line at once
// and no traffic leaves. Gives the addresses that were set.
inline TMakerAddresses goOffline()
{
    TMakerAddresses offline = makerAddresses();
    offline.homePage = offline.bannerHost = offline.updateHost = QStringLiteral("http://127.0.0.1:9");
    return setMakerAddresses(offline);
}

// One run of the program as main() runs it; message boxes are answered Yes and recorded.
inline int runProgram(Answer answer, Screen &screen, int &created)
{
    QPointer<QTimer> watcher = watchScreen(answer, screen);
    // The main window asks before it closes.
    msgbox::ScopedAnswerer boxes([&screen](const msgbox::Request &r) {
        screen.boxes << r.text;
        return msgbox::kIdYes;
    });
    const int code = startup::run(*qApp, [&created] {
        ++created;
        return std::make_unique<TfrmMain>();
    });
    delete watcher;
    return code;
}

} // namespace
