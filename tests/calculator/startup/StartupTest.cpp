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
#include "tests/calculator/startup/ScreenWatch.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override { previous = goOffline(); }
    void TearDown() override { setMakerAddresses(previous); }

    static void seed(const QString &decimal, const QString &shortDate)
    {
        regional::setDecimalSeparator(decimal);
        regional::setDateSeparator(QStringLiteral("."));
        regional::setShortDateFormat(shortDate);
        regional::reloadFormatSettings();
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

namespace {

// A run of the program as another account (see OtherAccount), on a user's hive of that account.
struct RunAsUser {
    int exitCode = -1;
    QString shown; // what the program printed it showed
    QByteArray hiveBefore, hiveAfter;
};

RunAsUser runAsUser(const testsupport::OtherAccount &account, const QByteArray &hiveContent, mode_t hiveMode)
{
    RunAsUser result;
    testsupport::TempFolder place;
    const QString home = place.file(QStringLiteral("home"));
    const QString hive = QDir(place.file(QStringLiteral("registry"))).filePath(QStringLiteral("HKEY_CURRENT_USER.reg"));
    EXPECT_TRUE(QDir().mkpath(home) && QDir().mkpath(QFileInfo(hive).absolutePath()));
    EXPECT_TRUE(testsupport::makeUnreadable(testsupport::Unreadable::OtherAccountsOnly, hive, hiveContent, account));
    EXPECT_EQ(::chmod(QFile::encodeName(hive).constData(), hiveMode), 0);
    EXPECT_TRUE(account.give(home));
    result.hiveBefore = testsupport::snapshot(hive);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
        env.insert(QString::fromLatin1(name), QDir(home).filePath(QString::fromLatin1(name).toLower()));
    env.insert(QStringLiteral("KVOR_REGISTRY_DIR"), QFileInfo(hive).absolutePath());
    env.insert(QStringLiteral("KVOR_COMMON_APPDATA"), QDir(home).filePath(QStringLiteral("common")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(home);
    const QStringList command = account.command(QStringLiteral(LEDVOR_ONE_RUN), {});
    program.start(command.first(), command.mid(1));
    EXPECT_TRUE(program.waitForFinished(90000)) << program.errorString().toStdString();
    result.exitCode = program.exitCode();
    result.shown = QString::fromUtf8(program.readAllStandardOutput());
    const QByteArray errors = program.readAllStandardError();
    EXPECT_FALSE(errors.contains("Sanitizer")) << errors.toStdString();
    result.hiveAfter = testsupport::snapshot(hive);
    return result;
}

} // namespace

// As an ordinary user (the suite runs as root, so the program runs as another account): a hive the
// user can write but not read is never written over, neither by the regional settings seeded at
// start-up nor by the settings saved when the main window closes; the user is shown what a
// read-only hive gives, and the program runs on its defaults.
TEST_F(Startup, AHiveTheUserCannotReadIsLeftAsItIs)
{
    testsupport::OtherAccount account;
    ASSERT_TRUE(account.valid());
    // Regional settings, the directory settings, another program's key and the calculator's values.
    const QByteArray content = "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n"
                               "\"sDecimal\"=\",\"\r\n\"sDate\"=\".\"\r\n\"sShortDate\"=\"d.M.yyyy\"\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Korvel\\Directory]\r\n\"Uri\"=\"ldap://127.0.0.1:3389\"\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Jiná firma\\Účetnictví]\r\n\"Cesta\"=\"D:\\\\Data\"\r\n\r\n"
                               "[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]\r\n\"Lhuta\"=dword:0000001E\r\n"
                               "\"AskClose\"=dword:00000001\r\n\"TypGen\"=dword:00000002\r\n";
    const RunAsUser unreadable = runAsUser(account, content, 0200);
    const RunAsUser readOnly = runAsUser(account, content, 0400);
    for (const RunAsUser *run : {&unreadable, &readOnly}) {
        SCOPED_TRACE(run == &unreadable ? "unreadable (0200)" : "read-only (0400)");
        EXPECT_EQ(run->exitCode, 0);
        EXPECT_TRUE(run->shown.contains(QStringLiteral("main windows 1\n"))) << run->shown.toStdString();
        EXPECT_EQ(run->hiveAfter, run->hiveBefore);
    }
    EXPECT_EQ(unreadable.shown, readOnly.shown);
}
