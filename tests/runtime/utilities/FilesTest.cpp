#include "platform/core/Exception.h"
#include "platform/system/Users.h"
#include "runtime/utilities/KXfunc.h"
#include "tests/support/TestSupport.h"
#include "tests/runtime/utilities/QtPrinters.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

namespace {

void touch(const QString &path, const QByteArray &content = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QString raised(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<nothing>");
}

// root/a.txt, root/b.log, root/.skryty.txt, root/sub/c.txt, root/sub/hlub/d.txt, root/jiny/e.txt and a
// link root/sub/smycka -> root.
class FileList : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tmp.path() + QLatin1Char('/');
        touch(root + QStringLiteral("a.txt"), "abc");
        touch(root + QStringLiteral("b.log"));
        touch(root + QStringLiteral(".skryty.txt"));
        touch(root + QStringLiteral("sub/c.txt"));
        touch(root + QStringLiteral("sub/hlub/d.txt"), "1234");
        touch(root + QStringLiteral("jiny/e.txt"));
        QFile::link(tmp.path(), root + QStringLiteral("sub/smycka"));
    }

    QStringList build(const QString &mask, int attr, TKXAttributeMatch match, TKXFileListOptions options,
                      const QString &subMask = QString(), const TKXFileMatchFunc &func = {})
    {
        QStringList files;
        EXPECT_TRUE(TKXFunc::KX_AdvBuildFileList(root + mask, attr, files, match, options, subMask, func));
        return files;
    }

    testsupport::TempFolder tmp;
    QString root;
};

TEST_F(FileList, MasksRecursionAndFullNames)
{
    EXPECT_EQ(build(QStringLiteral("*.txt"), faAnyFile, amAny, {}),
              (QStringList{QStringLiteral(".skryty.txt"), QStringLiteral("a.txt")}));
    EXPECT_EQ(build(QStringLiteral("?.log"), faAnyFile, amAny, flFullNames), QStringList{root + QStringLiteral("b.log")});
    // Linked folders are listed but not entered, so the loop back to the root ends.
    EXPECT_EQ(build(QStringLiteral("*.txt"), faAnyFile, amAny, flRecursive | flFullNames),
              (QStringList{root + QStringLiteral(".skryty.txt"), root + QStringLiteral("a.txt"),
                           root + QStringLiteral("jiny/e.txt"), root + QStringLiteral("sub/c.txt"),
                           root + QStringLiteral("sub/hlub/d.txt")}));
    EXPECT_EQ(build(QStringLiteral("*.txt"), faAnyFile, amAny, flRecursive | flMaskedSubfolders,
                    QStringLiteral("*/sub/*")),
              (QStringList{QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
    // "*.*" names every entry, with a dot or without.
    EXPECT_EQ(build(QStringLiteral("*.*"), faAnyFile, amAny, {}).size(), 5);
}

TEST_F(FileList, AttributeMatches)
{
    EXPECT_EQ(build(QStringLiteral("*"), faDirectory, amExact, {}),
              (QStringList{QStringLiteral("jiny"), QStringLiteral("sub")}));
    EXPECT_EQ(build(QStringLiteral("*"), faDirectory, amSubSetOf, flRecursive),
              (QStringList{QStringLiteral("jiny"), QStringLiteral("sub"), QStringLiteral("hlub"),
                           QStringLiteral("smycka")}));
    // Hidden entries are found only when the search allows them.
    EXPECT_EQ(build(QStringLiteral("*.txt"), faArchive, amSuperSetOf, {}), QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(build(QStringLiteral("*.txt"), faArchive | faHidden, amSuperSetOf, {}),
              (QStringList{QStringLiteral(".skryty.txt"), QStringLiteral("a.txt")}));
    QList<int> attrsSeen;
    const QStringList nonEmpty = build(QStringLiteral("*.txt"), 77, amCustom, flRecursive,
                                       QString(), [&](int attr, const TKXSearchRec &rec) {
                                           attrsSeen << attr;
                                           return rec.Size > 0;
                                       });
    EXPECT_EQ(nonEmpty, (QStringList{QStringLiteral("a.txt"), QStringLiteral("d.txt")}));
    EXPECT_EQ(attrsSeen.size(), 5);
    EXPECT_EQ(attrsSeen.count(77), 5);
    EXPECT_TRUE(build(QStringLiteral("*.txt"), 0, amCustom, {}).isEmpty()); // no function, nothing taken
}

TEST(Wildcards, MatchAndErrors)
{
    const struct {
        const char *mask;
        const char *text;
        bool match;
    } cases[] = {{"*", "", true},         {"a*", "", false},        {"a?c", "abc", true},  {"a?c", "abbc", false},
                 {"*.txt", "a.txt", true}, {"*.txt", "a.TXT", false}, {"a*b*c", "axxbyyc", true},
                 {"a*b", "ab", true},      {"*x", "abc", false},      {"abc", "abcd", false}};
    for (const auto &c : cases)
        EXPECT_EQ(StrMatches(QLatin1String(c.mask), QLatin1String(c.text)), c.match) << c.mask << " " << c.text;
    EXPECT_TRUE(StrMatches(QStringLiteral("c*"), QStringLiteral("abcd"), 3));
    EXPECT_EQ(raised([] { StrMatches(QString(), QStringLiteral("abc")); }),
              QStringLiteral("Hledaný text nesmí být prázdný!"));
    EXPECT_EQ(raised([] { StrMatches(QStringLiteral("a"), QStringLiteral("abc"), 5); }),
              QStringLiteral("Index je mimo rozsah!"));

    testsupport::TempFolder tmp;
    QStringList files;
    EXPECT_EQ(raised([&] {
                  TKXFunc::KX_AdvBuildFileList(tmp.path() + QStringLiteral("/*"), faAnyFile, files, amAny,
                                               flMaskedSubfolders, QString());
              }),
              QStringLiteral("Hledaný text nesmí být prázdný!"));
}

TEST(Folders, CheckAndTemp)
{
    testsupport::TempFolder tmp;
    QString path;
    EXPECT_FALSE(CheckDirOrExeDir(path));
    EXPECT_TRUE(path.isEmpty());
    path = tmp.path();
    EXPECT_TRUE(CheckDirOrExeDir(path));
    EXPECT_EQ(path, tmp.path() + QLatin1Char('/'));
    path = QStringLiteral("\\\\server\\share");
    EXPECT_TRUE(CheckDirOrExeDir(path));

    // A missing folder falls back to the system's temporary folder, never the program's own.
    {
        testsupport::ScopedEnv tmpdir("TMPDIR", tmp.path());
        path = tmp.file(QStringLiteral("neni"));
        EXPECT_FALSE(CheckDirOrExeDir(path));
        EXPECT_EQ(path, tmp.path() + QLatin1Char('/'));
        EXPECT_EQ(GetTempFolder(), tmp.path() + QLatin1Char('/'));
    }
    {
        testsupport::ScopedEnv tmpdir("TMPDIR", tmp.file(QStringLiteral("neni")));
        EXPECT_EQ(GetTempFolder(), QStringLiteral("/tmp/"));
    }

    path = tmp.file(QStringLiteral("neni"));
    EXPECT_FALSE(CheckDirExists(path));
    EXPECT_EQ(path, tmp.file(QStringLiteral("neni/")));
    path = QString();
    EXPECT_FALSE(CheckDirExists(path));
    path = tmp.path();
    EXPECT_TRUE(CheckDirExists(path));
}

TEST(Folders, CommonDataAndComputer)
{
    testsupport::TempFolder tmp;
    {
        testsupport::ScopedEnv common("KVOR_COMMON_APPDATA", tmp.path() + QStringLiteral("//"));
        EXPECT_EQ(GetCommonAppDataPath(), tmp.path());
    }
    const QString name = GetComputerNameUpper();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 15);
    EXPECT_EQ(name, name.toUpper());
}

TEST(Admin, RootOrAdministratorsGroup)
{
    {
        os::ScopedAdministratorOverride no(false);
        EXPECT_FALSE(TKXFunc::KX_IsWindowsAdmin());
    }
    {
        os::ScopedAdministratorOverride yes(true);
        EXPECT_TRUE(TKXFunc::KX_IsWindowsAdmin());
    }
    EXPECT_EQ(TKXFunc::RunningAsAdmin(), geteuid() == 0);
    const QStringList saved = os::administratorGroups();
    EXPECT_EQ(saved, (QStringList{QStringLiteral("sudo"), QStringLiteral("wheel"), QStringLiteral("admin")}));
    os::setAdministratorGroups({QStringLiteral("kvor-no-such-group")});
    EXPECT_EQ(TKXFunc::KX_IsWindowsAdmin(), geteuid() == 0);
    // The user's own group, configured as the administrators' group.
    const group *own = getgrgid(getegid());
    ASSERT_NE(own, nullptr);
    os::setAdministratorGroups({QStringLiteral("kvor-no-such-group"), QString::fromLocal8Bit(own->gr_name)});
    EXPECT_TRUE(TKXFunc::KX_IsWindowsAdmin());
    os::setAdministratorGroups(saved);
}

} // namespace
