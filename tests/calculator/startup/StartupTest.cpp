#include "calculator/Config.h"
#include "calculator/Startup.h"
#include "calculator/fMain.h"
#include "components/ABitBtn.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/forms/FormLoader.h"
#include "platform/regional/FormatSettings.h"
#include "platform/regional/RegionalSettings.h"
#include "platform/system/Users.h"
#include "runtime/regional/fSystemSettingsInfo.h"
#include "runtime/utilities/KXfunc.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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
QPointer<QTimer> watchScreen(Answer answer, Screen &screen)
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

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing answers on the discard port: the program is off-line at once, no traffic leaves.
        TMakerAddresses offline = makerAddresses();
        offline.homePage = offline.bannerHost = offline.updateHost = QStringLiteral("http://127.0.0.1:9");
        previous = setMakerAddresses(offline);
    }
    void TearDown() override { setMakerAddresses(previous); }

    static void seed(const QString &decimal, const QString &shortDate)
    {
        regional::setDecimalSeparator(decimal);
        regional::setDateSeparator(QStringLiteral("."));
        regional::setShortDateFormat(shortDate);
        regional::reloadFormatSettings();
    }

    // One run of the program as main() runs it.
    int runProgram(Answer answer, Screen &screen, int &created)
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

    testsupport::TempFolder tmp;
    testsupport::RecordingOpener opener{tmp.path()};
    testsupport::ScopedEnv registryDir{"KVOR_REGISTRY_DIR", tmp.file(QStringLiteral("registry"))};
    const QString opened = opener.recordFile();
    TMakerAddresses previous;
};

TEST_F(Startup, RightSettingsOpenTheMainWindow)
{
    seed(QStringLiteral(","), QStringLiteral("d.M.yyyy"));
    Screen screen;
    int created = 0;
    EXPECT_EQ(runProgram(Answer::No, screen, created), 0);
    EXPECT_EQ(screen.warnings, 0);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(screen.mainWindows, 1);
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Ledvor - Korvel s.r.o."));
    EXPECT_FALSE(QFile::exists(opened));
    // The caption is the window's own: no display name is set that the platform would append.
    EXPECT_EQ(screen.mainTitle, QStringLiteral("Korvel s.r.o. - Ledvor"));
    const QString name = QApplication::applicationName();
    QApplication::setApplicationName(QStringLiteral("jiný název"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("jiný název"));
    QApplication::setApplicationName(name);
}

// The main window's description is loaded by Qt's form loader, which would load every Designer
// plugin it finds (the web view's among them, with the web engine behind it): none may be, nor
// anything else a run of the main window does not use.
TEST_F(Startup, NoDesignerPluginNorWebEngineIsLoaded)
{
    seed(QStringLiteral(","), QStringLiteral("d.M.yyyy"));
    Screen screen;
    int created = 0;
    runProgram(Answer::No, screen, created);
    ASSERT_EQ(screen.mainWindows, 1);
    EXPECT_TRUE(forms::loadedDescriptions().contains(QStringLiteral(":/calculator/fMain.ui")));
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/designer/"));
    EXPECT_FALSE(mapped.contains("WebEngine"));
    EXPECT_FALSE(mapped.contains("libQt6Quick"));
    // Nor the clients the main window does not use until asked (loaded on first use).
    EXPECT_FALSE(mapped.contains("libfbclient"));
    EXPECT_FALSE(mapped.contains("libqrencode"));
    // The trace hooks are installed, but debug information is read on the first lookup only.
    EXPECT_FALSE(mapped.contains("/libdw"));
    // Nor the desktop settings library the proxy setting is read through.
    EXPECT_FALSE(mapped.contains("/libgio-2.0"));
    // Nor the toolkit's network library (the single-copy channel is a plain local socket).
    EXPECT_FALSE(mapped.contains("libQt6Network"));
}

TEST_F(Startup, FirstRunDatesFollowTheLocaleAndAreDayFirstWithoutOne)
{
    struct Case {
        QLocale locale;
        int warnings;
        const char *picker;
    } cases[] = {
        // No real locale: the seed is day-first, the repair makes its separator a dot.
        {QLocale::c(), 1, "17.12.2026"},
        {QLocale(QLocale::Czech, QLocale::Czechia), 0, "17.12.2026"},
        // A month-first locale stays month-first: the repair changes the separator only.
        {QLocale(QLocale::English, QLocale::UnitedStates), 1, "12.17.2026"},
    };
    const QLocale saved;
    os::ScopedAdministratorOverride admin(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        testsupport::TempFolder fresh;
        testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", fresh.path());
        QLocale::setDefault(c.locale);
        regional::reloadFormatSettings();
        Screen screen;
        int created = 0;
        EXPECT_EQ(runProgram(Answer::Yes, screen, created), 0);
        EXPECT_EQ(screen.warnings, c.warnings);
        EXPECT_EQ(screen.mainWindows, 1);
        EXPECT_EQ(screen.pickerText, QString::fromLatin1(c.picker));
    }
    QLocale::setDefault(saved);
    regional::reloadFormatSettings();
}

TEST_F(Startup, WrongSettingsAndNoEndWithoutAMainWindow)
{
    seed(QStringLiteral("."), QStringLiteral("d.M.yyyy"));
    Screen screen;
    int created = 0;
    EXPECT_EQ(runProgram(Answer::No, screen, created), 0);
    EXPECT_EQ(screen.warnings, 1);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(screen.mainWindows, 0);
    // The regional settings were opened for the user.
    EXPECT_EQ(opener.waitForOpened(1).size(), 1);
    EXPECT_EQ(regional::decimalSeparator(), QStringLiteral("."));
}

TEST_F(Startup, YesByAUserRepairsAndEndsAndTheNextStartRuns)
{
    seed(QStringLiteral(","), QStringLiteral("d. M. yyyy"));
    {
        os::ScopedAdministratorOverride user(false);
        Screen screen;
        int created = 0;
        EXPECT_EQ(runProgram(Answer::Yes, screen, created), 0);
        EXPECT_EQ(screen.warnings, 1);
        EXPECT_EQ(created, 0);
        EXPECT_EQ(regional::shortDateFormat(), QStringLiteral("d.M.yyyy"));
    }
    regional::reloadFormatSettings(); // a new process reads the stored settings
    Screen next;
    int created = 0;
    EXPECT_EQ(runProgram(Answer::No, next, created), 0);
    EXPECT_EQ(next.warnings, 0);
    EXPECT_EQ(next.mainWindows, 1);
}

TEST_F(Startup, YesByAnAdministratorGoesOn)
{
    seed(QStringLiteral("."), QStringLiteral("d.M.yyyy"));
    os::ScopedAdministratorOverride admin(true);
    Screen screen;
    int created = 0;
    EXPECT_EQ(runProgram(Answer::Yes, screen, created), 0);
    EXPECT_EQ(screen.warnings, 1);
    EXPECT_EQ(screen.mainWindows, 1);
    EXPECT_EQ(regional::formatSettings().decimalSeparator, QLatin1Char(','));
}

TEST_F(Startup, FailureWhileStartingIsShownAndEndsWithZero)
{
    seed(QStringLiteral(","), QStringLiteral("d.M.yyyy"));
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    const int code = startup::run(*qApp, []() -> std::unique_ptr<QWidget> {
        throw Exception(QStringLiteral("Okno nelze vytvořit."));
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Okno nelze vytvořit."));
    EXPECT_EQ(boxes.requests()[0].caption, QStringLiteral("Ledvor - Korvel s.r.o."));
}

TEST(ProgramFile, CarriesTheProgramVersion)
{
    EXPECT_EQ(GetFileVersionText(QStringLiteral(LEDVOR_EXE), 4), QStringLiteral("1.1.4.0"));
    EXPECT_EQ(GetFileVersionText(QStringLiteral(LEDVOR_EXE), 3), QStringLiteral("1.1.4"));
}

} // namespace
