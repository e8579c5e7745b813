#include "runtime/utilities/KXfunc.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

void appendLine(const QString &path, const QByteArray &line)
{
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(line + '\n');
}

// Runs only inside a copy started by the test below: the single-instance check, then a minimised
// window that notes when another copy brings it back.
TEST(SingleInstanceCopy, Run)
{
    const QString marker = qEnvironmentVariable("KVOR_SINGLE_INSTANCE_MARKER");
    if (marker.isEmpty())
        GTEST_SKIP() << "started by SingleInstance.SecondCopyEndsAndRaisesTheFirst";
    QWidget window;
    window.setWindowTitle(QStringLiteral("kopie"));
    window.showMinimized();
    TKXFunc::KX_CheckSingleInstance(); // a second copy ends here with exit code 0
    appendLine(marker, "running");
    // Ended by the test's stop file; the limit only keeps a forgotten copy from living on.
    QDeadlineTimer deadline(180000);
    bool raised = false;
    while (!deadline.hasExpired() && !QFile::exists(marker + QStringLiteral(".stop"))) {
        QTest::qWait(20);
        if (!raised && !window.isMinimized()) {
            raised = true;
            appendLine(marker, "raised");
        }
    }
}

TEST(SingleInstance, SecondCopyEndsAndRaisesTheFirst)
{
    // A copy of this program of its own, so that other tests running from this file do not count.
    testsupport::TempFolder tmp;
    const QString exe = tmp.file(QStringLiteral("kopie_testu"));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), exe));
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
    const QString marker = tmp.file(QStringLiteral("marker.txt"));

    auto startCopy = [&](QProcess &p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KVOR_SINGLE_INSTANCE_MARKER"), marker);
        p.setProcessEnvironment(env);
        p.start(exe, {QStringLiteral("--gtest_filter=SingleInstanceCopy.Run")});
        ASSERT_TRUE(p.waitForStarted(5000));
    };
    QProcess first;
    startCopy(first);
    EXPECT_EQ(testsupport::waitForLines(marker, 1), QStringList{QStringLiteral("running")});

    QProcess second;
    startCopy(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(testsupport::waitForLines(marker, 2),
              (QStringList{QStringLiteral("running"), QStringLiteral("raised")}));

    QFile(marker + QStringLiteral(".stop")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
