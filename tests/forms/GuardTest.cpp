// The application's error guard, run in a program of its own (it needs its own application object).

#include "platform/dialogs/MessageBox.h"

#include <gtest/gtest.h>

#include <QProcess>

TEST(ApplicationGuardTest, HandlerExceptionsAreShownAndTheProgramGoesOn)
{
    QProcess probe;
    // Full stacks, so that leak reports from the desktop libraries match their suppressions.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(KVOR_GUARD_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString icon = QString::number(msgbox::kIconError);
    EXPECT_TRUE(lines.contains(QStringLiteral("box|Soubor nelze otevřít.|") + icon)) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("box|standard failure|") + icon)) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("continued|1")));
}
