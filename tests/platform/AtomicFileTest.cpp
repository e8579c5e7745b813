#include "platform/system/AtomicFile.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Whether the folder's file system has unnamed temporary files.
bool hasUnnamedFiles(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Until it is complete the new file has no name where the file system allows: a save killed
// midway leaves nothing beside the document.
TEST(AtomicFile, TheTemporaryFileHasNoNameUntilItIsComplete)
{
    testsupport::TempFolder tmp;
    if (!hasUnnamedFiles(tmp.path()))
        GTEST_SKIP() << "the file system has no unnamed files";
    const QString path = tmp.file(QStringLiteral("doklad.txt"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("staré");
    old.close();
    os::AtomicFile file(path);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write(QByteArray(300000, 'x')));
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("doklad.txt")});
    EXPECT_EQ(bytesOf(path), QByteArray("staré"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("doklad.txt")});
    EXPECT_EQ(bytesOf(path), QByteArray(300000, 'x'));
}

// Saves of one file at the same time: each completes its own file, none takes away another's
// temporary file, the last one to finish wins, and nothing is left beside the document.
TEST(AtomicFile, SavesAtTheSameTimeEachKeepTheirOwnTemporaryFile)
{
    testsupport::TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("doklad.txt"));
    os::AtomicFile first(path), second(path), third(path);
    ASSERT_TRUE(first.open() && second.open() && third.open());
    ASSERT_TRUE(first.write("první") && second.write("druhý") && third.write("třetí"));
    EXPECT_TRUE(second.commit());
    third.discard();
    EXPECT_TRUE(first.commit());
    EXPECT_EQ(QString::fromUtf8(bytesOf(path)), QStringLiteral("první"));
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("doklad.txt")});
    EXPECT_FALSE(third.commit());
}

// Where a file must not be replaced, it stays, whatever appeared there meanwhile.
TEST(AtomicFile, FailIfExistsNeverReplaces)
{
    testsupport::TempFolder tmp;
    const QString path = tmp.file(QStringLiteral("kopie.txt"));
    os::WriteOptions options;
    options.failIfExists = true;
    os::AtomicFile late(path, options);
    ASSERT_TRUE(late.open());
    ASSERT_TRUE(late.write("pozdě"));
    ASSERT_TRUE(os::writeFileAtomically(path, "dříve"));
    EXPECT_FALSE(late.commit());
    EXPECT_EQ(late.error(), EEXIST);
    EXPECT_EQ(QString::fromUtf8(bytesOf(path)), QStringLiteral("dříve"));
    EXPECT_EQ(entries(tmp.path()), QStringList{QStringLiteral("kopie.txt")});
    os::AtomicFile again(path, options);
    EXPECT_FALSE(again.open());
    EXPECT_EQ(again.error(), EEXIST);
}

// Downloads replace a link, whoever owns it; what it leads to stays.
TEST(AtomicFile, TheReplaceRuleReplacesTheLinkItself)
{
    testsupport::TempFolder tmp;
    const QString target = tmp.file(QStringLiteral("cil.txt"));
    const QString link = tmp.file(QStringLiteral("odkaz.txt"));
    ASSERT_TRUE(os::writeFileAtomically(target, "cíl"));
    ASSERT_TRUE(QFile::link(target, link));
    os::WriteOptions options;
    options.links = os::LinkRule::Replace;
    ASSERT_TRUE(os::writeFileAtomically(link, "nový", options));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QString::fromUtf8(bytesOf(link)), QStringLiteral("nový"));
    EXPECT_EQ(QString::fromUtf8(bytesOf(target)), QStringLiteral("cíl"));
}

// A pipe or a device in the file's place, reached directly or through the user's own link, is
// neither written into nor replaced, under either link rule.
TEST(AtomicFile, APipeOrADeviceIsNeverReplaced)
{
    testsupport::TempFolder tmp;
    const QString fifo = tmp.file(QStringLiteral("roura.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toFifo = tmp.file(QStringLiteral("odkaz-roura.ini"));
    ASSERT_TRUE(QFile::link(fifo, toFifo));
    const QString null = tmp.file(QStringLiteral("nula.ini"));
    const bool device = ::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    for (const os::LinkRule rule : {os::LinkRule::FollowOwn, os::LinkRule::Replace}) {
        os::WriteOptions options;
        options.links = rule;
        SCOPED_TRACE(rule == os::LinkRule::Replace ? "replace" : "follow own");
        EXPECT_FALSE(os::writeFileAtomically(fifo, "data", options));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        if (rule == os::LinkRule::FollowOwn) {
            EXPECT_FALSE(os::writeFileAtomically(toFifo, "data", options));
            EXPECT_TRUE(QFileInfo(toFifo).isSymLink());
        }
        if (device) {
            EXPECT_FALSE(os::writeFileAtomically(null, "data", options));
            ASSERT_EQ(::lstat(QFile::encodeName(null).constData(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
        }
    }
}

// A new file takes its mode less the umask; a replaced one keeps its mode.
TEST(AtomicFile, ModesOfNewAndReplacedFiles)
{
    testsupport::TempFolder tmp;
    const mode_t old = ::umask(027);
    const QString path = tmp.file(QStringLiteral("a.txt"));
    EXPECT_TRUE(os::writeFileAtomically(path, "1"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);
    EXPECT_TRUE(os::writeFileAtomically(path, "2"));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ::umask(old);
}
