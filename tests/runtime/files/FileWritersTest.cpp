// The program's writers of files that others may own or plant links beside: the generic save and
// copy, INI files, registry hives and the resource copy into the temporary folder, each through
// the same cases of links, owners and modes.

#include "platform/core/Exception.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "runtime/database/KXdata.h"
#include "runtime/utilities/KXfunc.h"
#include "tests/support/FileWriterCases.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::FileWriter;

const QStringList kLines{QStringLiteral("řádek 1"), QStringLiteral("Žluťoučký kůň")};

FileWriter saveWriter()
{
    FileWriter w;
    w.write = [](const QString &path) { return SaveStringsToFile(path, kLines, QString()); };
    w.wrote = [](const QByteArray &bytes) { return bytes == kLines.join(QLatin1Char('\n')).toUtf8() + '\n'; };
    return w;
}

// Copies from a file of mode 0755 that every account may read.
struct CopyWriter {
    testsupport::TempFolder sources;
    QString source;
    CopyWriter()
    {
        for (QDir up(sources.path()); !up.isRoot(); up.cdUp())
            QFile::setPermissions(up.absolutePath(), QFile::permissions(up.absolutePath()) | QFile::ExeOther);
        source = sources.file(QStringLiteral("zdroj.bin"));
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("obsah kopie\n");
        f.close();
        ::chmod(QFile::encodeName(source).constData(), 0755);
    }
    FileWriter writer() const
    {
        FileWriter w;
        const QString from = source;
        w.write = [from](const QString &path) { return TDiscAccess::p_CopyFile(from, path, false, QString(), true); };
        w.wrote = [](const QByteArray &bytes) { return bytes == "obsah kopie\n"; };
        return w;
    }
};

FileWriter iniWriter()
{
    FileWriter w;
    w.write = [](const QString &path) {
        try {
            ini::IniFile(path).writeString(QStringLiteral("Nastavení"), QStringLiteral("Složka"), QStringLiteral("Plzeň"));
            return true;
        } catch (const Exception &) {
            return false;
        }
    };
    w.wrote = [](const QByteArray &bytes) { return bytes.contains(QStringLiteral("[Nastavení]\nSložka=Plzeň").toUtf8()); };
    return w;
}

FileWriter hiveWriter()
{
    FileWriter w;
    w.pathIn = [](const QString &folder) { return folder + QLatin1Char('/') + registry::hiveName(registry::Hive::CurrentUser) + QStringLiteral(".reg"); };
    w.write = [](const QString &path) {
        testsupport::ScopedEnv env("KVOR_REGISTRY_DIR", QFileInfo(path).absolutePath());
        try {
            registry::Registry reg;
            if (!reg.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), true))
                return false;
            reg.writeInteger(QStringLiteral("Lhůta"), 15);
            return true;
        } catch (const Exception &) {
            return false;
        }
    };
    w.wrote = [](const QByteArray &bytes) { return bytes.contains(QStringLiteral("\"Lhůta\"=dword:0000000f").toUtf8()); };
    return w;
}

FileWriter resourceWriter()
{
    FileWriter w;
    w.pathIn = [](const QString &folder) { return folder + QStringLiteral("/kvor_params.sql"); };
    w.write = [](const QString &path) {
        testsupport::ScopedEnv env("TMPDIR", QFileInfo(path).absolutePath());
        const QString written = ExtractResourceToTempFile(QFileInfo(path).fileName(), QStringLiteral("KvorParams.sql"),
                                                          QStringLiteral("runtime/database"));
        return !written.isEmpty();
    };
    w.wrote = [](const QByteArray &bytes) { return bytes.contains("CREATE TABLE KVOR$PARAMS"); };
    return w;
}

class FileWriters : public ::testing::Test {
protected:
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
};

} // namespace

TEST_F(FileWriters, GenericSaveFollowsOnlyTheUsersOwnLinks)
{
    testsupport::expectLinkRule(saveWriter());
}

TEST_F(FileWriters, CopyFollowsOnlyTheUsersOwnLinks)
{
    CopyWriter copy;
    testsupport::expectLinkRule(copy.writer());
}

TEST_F(FileWriters, IniFileFollowsOnlyTheUsersOwnLinks)
{
    testsupport::expectLinkRule(iniWriter());
}

TEST_F(FileWriters, RegistryHiveFollowsOnlyTheUsersOwnLinks)
{
    testsupport::expectLinkRule(hiveWriter());
}

TEST_F(FileWriters, ResourceCopyFollowsOnlyTheUsersOwnLinks)
{
    testsupport::expectLinkRule(resourceWriter(), true);
}

TEST_F(FileWriters, GenericSaveKeepsOwnerGroupAndMode)
{
    testsupport::expectOwnershipKept(saveWriter(), 0644);
}

// A new copy takes the source's mode less the umask; a copy onto a file keeps that file's mode.
TEST_F(FileWriters, CopyKeepsOwnerGroupAndMode)
{
    CopyWriter copy;
    testsupport::expectOwnershipKept(copy.writer(), 0755);
}

TEST_F(FileWriters, IniFileKeepsOwnerGroupAndMode)
{
    testsupport::expectOwnershipKept(iniWriter(), 0644);
}

// A new hive is private to the user; an existing one keeps its mode.
TEST_F(FileWriters, RegistryHiveKeepsOwnerGroupAndMode)
{
    testsupport::expectOwnershipKept(hiveWriter(), 0600);
}

// The temporary folder is the user's own: only root's cases.
TEST_F(FileWriters, ResourceCopyKeepsOwnerGroupAndMode)
{
    testsupport::expectOwnershipKept(resourceWriter(), 0644, false);
}

// A refused link is reported as a file that cannot be created: the save with its folder text, the
// copy with its copy text and the system's reason.
TEST_F(FileWriters, RefusedLinksAreReportedAsFilesThatCannotBeCreated)
{
    const testsupport::OtherAccount nobody;
    if (!nobody.asRoot() || !nobody.valid())
        GTEST_SKIP() << "links of another user need root";
    testsupport::TempFolder tmp;
    const QString victim = tmp.file(QStringLiteral("victim.txt"));
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("victim");
    f.close();
    const QString link = tmp.file(QStringLiteral("report.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), nobody.uid(), nobody.gid()), 0);

    EXPECT_FALSE(SaveStringsToFile(link, kLines, QString()));
    EXPECT_FALSE(TDiscAccess::p_CopyFile(victim, link, false, QString(), false));
    ASSERT_EQ(boxes.requests().size(), 2);
    EXPECT_EQ(boxes.requests()[0].text, TDiscAccess::p_GetFolderAccessDeniedMsg(link, true));
    EXPECT_TRUE(boxes.requests()[1].text.startsWith(
        QStringLiteral("Chyba při kopírování souboru. Cílový soubor nemohl být vytvořen.\r\n(%1)").arg(link)))
        << qPrintable(boxes.requests()[1].text);
    EXPECT_EQ(testsupport::bytesOf(victim), QByteArray("victim"));
}
