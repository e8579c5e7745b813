#pragma once

#include "calculator/Online.h"
#include "calculator/Settings.h"
#include "calculator/fMain.h"
#include "components/Components.h"
#include "platform/core/DateTime.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/regional/FormatSettings.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A main window on a settings folder and a registry of the test's own, with Czech date settings.
// Every message box is answered by `answer` and recorded in `boxes`.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        regional::setFormatSettings(regional::FormatSettings{});
        ledvorsettings::setSettingsFolder(fSettingsFolder.path());
        // Off-line: no test may reach past loopback for the maker's home page.
        SetConnectionProbe([] { return false; });
    }

    void TearDown() override
    {
        fWindow.reset();
        SetConnectionProbe({});
        ledvorsettings::setSettingsFolder(QString());
        if (fClockPinned)
            datetime::setClock(fPreviousClock);
    }

    // The date layer's clock at 10:00 of a day for the rest of the test; windows made after it
    // start on that day.
    void pinClock(QDate day)
    {
        pinnedNow() = QDateTime(day, QTime(10, 0));
        if (!fClockPinned)
            fPreviousClock = datetime::setClock([] { return pinnedNow(); });
        fClockPinned = true;
    }

    TfrmMain *create()
    {
        fWindow = std::make_unique<TfrmMain>();
        return fWindow.get();
    }

    TfrmMain *createShown()
    {
        create();
        fWindow->show();
        fWindow->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(fWindow.get()));
        return fWindow.get();
    }

    void writeSettingsFile(const QByteArray &content)
    {
        QFile file(fSettingsFolder.file(QStringLiteral("Ledvor.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    static void writeRegistry(std::initializer_list<std::pair<const char *, qint32>> values)
    {
        registry::Registry reg;
        ASSERT_TRUE(reg.openKey(QString::fromLatin1(ledvorsettings::kRegistryKey), true));
        for (const auto &[name, value] : values)
            reg.writeInteger(QString::fromLatin1(name), value);
    }

    static QDateTime &pinnedNow()
    {
        static QDateTime now;
        return now;
    }

    bool fClockPinned = false;
    datetime::Clock fPreviousClock = nullptr;
    components::Scope fComponents;
    testsupport::TempFolder fSettingsFolder;
    testsupport::TempFolder fRegistryFolder;
    testsupport::ScopedEnv fRegistryEnv{"KVOR_REGISTRY_DIR", fRegistryFolder.path()};
    int answer = msgbox::kIdYes;
    msgbox::ScopedAnswerer boxes{[this](const msgbox::Request &) { return answer; }};
    std::unique_ptr<TfrmMain> fWindow;
};
