#include "calculator/Startup.h"
#include "platform/core/Exception.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/regional/FormatSettings.h"
#include "platform/regional/RegionalSettings.h"
#include "runtime/diagnostics/KXDebug.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// The library's start-up installs the stack-trace hooks before any window exists.
TEST(StartupTraces, ModuleStartupInstallsTheHooks)
{
    // As in a new process (other tests here may have started the modules before).
    Exception::getStackInfoHook.store(nullptr);
    Exception::stackInfoToTextHook.store(nullptr);
    Exception::cleanUpStackInfoHook.store(nullptr);
    MaxStackItems = 0;
    startup::ModuleScope modules;
    EXPECT_EQ(Exception::getStackInfoHook.load(), &CaptureExceptionStack);
    EXPECT_EQ(Exception::stackInfoToTextHook.load(), &FormatExceptionStack);
    EXPECT_EQ(Exception::cleanUpStackInfoHook.load(), &FreeExceptionStack);
    EXPECT_EQ(MaxStackItems, 1000);
}

// An exception raised where the program creates its main window carries its trace.
TEST(StartupTraces, AnExceptionAfterStartUpHasATrace)
{
    // Settings the check accepts, so that no warning comes first.
    regional::setDecimalSeparator(QStringLiteral(","));
    regional::setDateSeparator(QStringLiteral("."));
    regional::setShortDateFormat(QStringLiteral("d.M.yyyy"));
    regional::reloadFormatSettings();
    msgbox::ScopedAnswerer boxes([](const msgbox::Request &) { return msgbox::kIdOk; });
    QString trace;
    startup::run(*qApp, [&trace]() -> std::unique_ptr<QWidget> {
        Exception failure(QStringLiteral("Okno nelze vytvořit."));
        trace = failure.stackTrace();
        throw failure;
    });
    EXPECT_TRUE(trace.startsWith(QStringLiteral(" Adresa     Offset     Modul\r\n\r\n"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("\"StartupTracesTest.cpp\""))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("\"Startup.cpp\""))) << trace.toStdString();
    ASSERT_EQ(boxes.requests().size(), 1);
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Okno nelze vytvořit."));
}

} // namespace
