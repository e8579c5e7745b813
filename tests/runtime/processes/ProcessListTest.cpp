#include "platform/system/InstanceChannel.h"
#include "platform/system/Processes.h"
#include "platform/system/Users.h"
#include "runtime/processes/KXProcessList.h"
#include "runtime/utilities/KXfunc.h"
#include "tests/runtime/utilities/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <memory>
#include <unistd.h>

namespace {

// Copies of sleep under a name of their own, in a folder every user may run them from.
class Sleepers : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kvor-proc-XXXXXX"));
        ASSERT_TRUE(dir->isValid());
        QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                               | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        name = QStringLiteral("KvorSleep%1").arg(getpid());
        exe = dir->filePath(name);
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), exe));
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                       | QFile::ReadGroup | QFile::ExeGroup);
    }

    void TearDown() override
    {
        for (auto &p : running) {
            p->kill();
            p->waitForFinished(3000);
        }
    }

    qint64 start(const QString &program, const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(3000));
        const qint64 pid = p->processId();
        running.push_back(std::move(p));
        // Let the exec finish so that /proc shows the new program.
        QTest::qWait(100);
        return pid;
    }

    std::unique_ptr<QTemporaryDir> dir;
    QString name;
    QString exe;
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(Sleepers, CountsByPathNameAndUser)
{
    EXPECT_EQ(TProcesses::CountRunningExe(exe, false), 0);
    EXPECT_FALSE(TKXFunc::ProcessExists(name));
    const qint64 first = start(exe, {QStringLiteral("30")});
    start(exe, {QStringLiteral("30")});

    EXPECT_EQ(TProcesses::CountRunningExe(exe, false), 2);
    EXPECT_EQ(TProcesses::CountRunningExe(exe.toLower(), false), 2); // letter case does not matter
    EXPECT_EQ(TProcesses::CountRunningExeName(name.toUpper()), 2);
    EXPECT_EQ(TKXFunc::CountProcessesByExeName(name.toLower()), 2);
    EXPECT_TRUE(TKXFunc::ProcessExists(name));

    TProcesses list;
    list.ReadSystem();
    TProcess *p = nullptr;
    ASSERT_TRUE(list.Find(quint32(first), p));
    EXPECT_EQ(p->FPath, exe);
    EXPECT_EQ(p->FName, name);
    EXPECT_EQ(p->FUser, os::currentUserName());
    EXPECT_EQ(list.GetText(list.IndexOf(quint32(first))), QStringLiteral("%1=%2").arg(first).arg(name));
    const int count = list.GetCount();
    EXPECT_EQ(list.Add(quint32(first), QStringLiteral("jiny")), list.IndexOf(quint32(first)));
    EXPECT_EQ(list.GetCount(), count);
    EXPECT_GE(list.IndexOf(name.toLower()), 0);
    ASSERT_TRUE(list.Find(os::currentProcessId(), p));
    EXPECT_EQ(p->GetFullname(), QCoreApplication::applicationFilePath());

    // A process that cannot be read is named by its file name.
    TProcess gone(0x7ffffff0u, QStringLiteral("zmizely"));
    EXPECT_TRUE(gone.FPath.isEmpty());
    EXPECT_TRUE(gone.FUser.isEmpty());
    EXPECT_EQ(gone.GetFullname(), QStringLiteral("zmizely"));
}

TEST_F(Sleepers, AnotherUsersCopyIsNotCounted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    start(QStringLiteral("/usr/bin/setpriv"),
          {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"), exe,
           QStringLiteral("30")});
    start(exe, {QStringLiteral("30")});
    EXPECT_EQ(TProcesses::CountRunningExeName(name), 2);
    EXPECT_EQ(TProcesses::CountRunningExe(exe, false), 1);
}

TEST(InstanceChannel, AnotherCopyBringsTheWindowToTheFront)
{
    ASSERT_TRUE(os::listenForRaiseRequests());
    QWidget window;
    window.show();
    window.showMinimized();
    QTest::qWait(50);
    const quint32 self = os::currentProcessId();
    // The request blocks its caller, so it comes from another thread while this one serves it.
    auto answer = std::async(std::launch::async, [self] { return os::requestRaise(self, 3000); });
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_TRUE(answer.get());
    EXPECT_FALSE(window.isMinimized());

    EXPECT_FALSE(os::requestRaise(0x7ffffff0u, 200)); // nobody listens
}

} // namespace

namespace {

TEST(SystemError, MessageCarriesTheSystemText)
{
    errno = ENOENT;
    EXPECT_EQ(ESystemError(QStringLiteral("Čtení selhalo.")).message(),
              QStringLiteral("Čtení selhalo.\r\n\r\nSystém nemůže nalézt uvedený soubor."));
    errno = EACCES;
    EXPECT_EQ(ESystemError(QString()).message(), QStringLiteral("Přístup byl odepřen."));
}

} // namespace
