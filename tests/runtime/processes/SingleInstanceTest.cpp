#include "platform/system/InstanceChannel.h"
#include "runtime/utilities/KXfunc.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QScopeGuard>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Copies started together wait at one gate, a pipe the test opens when both are ready: the
    // opening frees them at the same moment, whatever the machine's speed.
    const QString go = qEnvironmentVariable("KVOR_SINGLE_INSTANCE_GO");
    if (!go.isEmpty()) {
        appendLine(go + QStringLiteral(".ready"), "ready");
        const int gate = ::open(QFile::encodeName(go).constData(), O_RDONLY);
        if (gate >= 0)
            ::close(gate);
    }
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

// A copy of this program of its own in TMP, so that other tests running from this file do not count.
QString copyOfThisProgram(const testsupport::TempFolder &tmp)
{
    const QString exe = tmp.file(QStringLiteral("kopie_testu"));
    EXPECT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), exe));
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner);
    return exe;
}

// A copy started later ends and brings the first to the front, whether the copies' lock can be
// made or not: in its place a link or another user's file is not used, and the count decides.
TEST(SingleInstance, SecondCopyEndsAndRaisesTheFirst)
{
    const struct {
        const char *name;
        std::function<void(const QString &lock, const QString &folder)> plant;
        bool asRoot;
    } cases[] = {
        {"zámek", [](const QString &, const QString &) {}, false},
        {"odkaz v místě zámku",
         [](const QString &lock, const QString &folder) {
             const QString target = folder + QStringLiteral("/cil.txt");
             QFile f(target);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("cíl");
             f.close();
             ASSERT_TRUE(QFile::link(target, lock));
         },
         false},
        {"soubor jiného uživatele v místě zámku",
         [](const QString &lock, const QString &) {
             QFile f(lock);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.close();
             ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
             f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.asRoot && ::geteuid() != 0)
            continue; // another user's file needs root
        testsupport::TempFolder tmp;
        const QString exe = copyOfThisProgram(tmp);
        const QString marker = tmp.file(QStringLiteral("marker.txt"));
        const QString lock = os::instanceLockPath(exe);
        struct Remove {
            QString path;
            ~Remove() { QFile::remove(path); }
        } removeLock{lock};
        c.plant(lock, tmp.path());
        const QFileInfo planted(lock);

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

        // What was planted is left as it was.
        const QFileInfo after(lock);
        EXPECT_EQ(after.isSymLink(), planted.isSymLink());
        EXPECT_EQ(after.ownerId(), planted.ownerId());
        if (planted.isSymLink()) {
            QFile target(planted.symLinkTarget());
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            EXPECT_EQ(target.readAll(), QByteArray("cíl"));
        }
    }
}

// Two copies started at the same moment each see the other running: one of them stays every
// time, and the other ends with exit code 0.
TEST(SingleInstance, OfTwoCopiesStartedAtOnceOneStays)
{
    testsupport::TempFolder tmp;
    const QString exe = copyOfThisProgram(tmp);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const QString marker = tmp.file(QStringLiteral("marker%1.txt").arg(round));
        const QString go = tmp.file(QStringLiteral("go%1").arg(round));
        ASSERT_EQ(::mkfifo(QFile::encodeName(go).constData(), 0600), 0);
        QProcess copies[2];
        for (QProcess &p : copies) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KVOR_SINGLE_INSTANCE_MARKER"), marker);
            env.insert(QStringLiteral("KVOR_SINGLE_INSTANCE_GO"), go);
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(exe, {QStringLiteral("--gtest_filter=SingleInstanceCopy.Run")});
            ASSERT_TRUE(p.waitForStarted(5000));
        }
        ASSERT_EQ(testsupport::waitForLines(go + QStringLiteral(".ready"), 2).size(), 2);
        // Opened for reading and writing, the pipe does not wait for a reader; held open for the
        // round, it lets through a copy that reaches the gate late.
        const int gate = ::open(QFile::encodeName(go).constData(), O_RDWR);
        ASSERT_GE(gate, 0);
        const auto closeGate = qScopeGuard([gate] { ::close(gate); });

        // Until one copy has ended and the other is past the check, or the round has failed.
        const auto ended = [&copies] {
            return int(copies[0].state() == QProcess::NotRunning) + int(copies[1].state() == QProcess::NotRunning);
        };
        // The staying copy notes "running", and "raised" when the other brings it to the front.
        const auto runningLines = [&marker] { return testsupport::fileLines(marker).count(QStringLiteral("running")); };
        QDeadlineTimer deadline(60000);
        while (!(ended() == 1 && runningLines() == 1) && ended() < 2 && runningLines() < 2 && !deadline.hasExpired()) {
            copies[0].waitForFinished(10);
            copies[1].waitForFinished(10);
        }
        QTest::qWait(100);
        EXPECT_EQ(ended(), 1);
        EXPECT_EQ(runningLines(), 1);
        for (QProcess &p : copies) {
            if (p.state() == QProcess::NotRunning) {
                EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(p.exitCode(), 0);
            }
        }
        QFile(marker + QStringLiteral(".stop")).open(QIODevice::WriteOnly);
        for (QProcess &p : copies) {
            EXPECT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
            EXPECT_EQ(p.exitCode(), 0);
        }
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace
