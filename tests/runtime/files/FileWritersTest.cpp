// The program's writers of files that others may own or plant links beside: the generic save and
// copy, INI files, registry hives and the resource copy into the temporary folder, each through
// the same cases of links, owners and modes; and every writer, the exports and downloads too, in
// one table through what a save keeps (ACLs, attributes), the names it takes and the files and
// folders it must leave alone.

#include "platform/core/Exception.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/system/AtomicFile.h"
#include "runtime/database/KXdata.h"
#include "runtime/internet/KXinet.h"
#include "runtime/maps/uMapFunc.h"
#include "runtime/users/uKXEventLog.h"
#include "runtime/users/uUsersAndGroups.h"
#include "runtime/utilities/KXfunc.h"
#include "tests/runtime/users/UsersDbFixture.h"
#include "tests/support/FileWriterCases.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TemporaryAccount.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

namespace {

// What a writer did: whether it says it wrote, and what it reported (the texts of its boxes, or
// the message it raised).
struct Outcome {
    bool ok = false;
    QString report;
};

Outcome recorded(const std::function<bool()> &call)
{
    const msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
    Outcome outcome;
    try {
        outcome.ok = call();
    } catch (const Exception &e) {
        outcome.report = e.message();
    }
    for (const msgbox::Request &r : boxes.requests())
        outcome.report += (outcome.report.isEmpty() ? QString() : QStringLiteral("\n|")) + r.text;
    return outcome;
}

// A writer of the table.
struct Writer {
    QString name;
    // The file it writes in the folder, under the name where the caller names it.
    std::function<QString(const QString &folder, const QString &name)> pathIn = [](const QString &folder, const QString &name) {
        return folder + QLatin1Char('/') + name;
    };
    // The program names the file itself (the hive): the name cases do not apply.
    bool namedByCaller = true;
    // It can run under another account (the resource copy writes only into the user's own
    // temporary folder).
    bool asOtherUser = true;
    // An existing file of the kind it writes.
    QByteArray old = "stará verze\n";
    std::function<bool(const QString &path)> write;
    std::function<bool(const QByteArray &bytes)> wrote;
    // Whether the report is the writer's own for a file it cannot create; existed: the file was there.
    std::function<bool(const QString &report, const QString &path, bool existed)> cannotCreate;
};

const QByteArray kDownloaded = "<Ceník verze=\"2\"/>";

// Every writer of files, on a users database with a row for each export and a web server for
// the download.
class EveryWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        users.db.addGroup(11, QStringLiteral("Účetní"), QStringLiteral("S-1-5-21-7-8-9-1201"));
        users.db.exec(QStringLiteral("insert into DB$UZILOG values (cast('2024-03-10 10:00:00' as timestamp), 'Add', :U, null, null)"),
                      {{QStringLiteral("U"), QStringLiteral("novák")}});
        server.route(QStringLiteral("/cenik.xml"), {200, kDownloaded});
    }

    std::vector<Writer> writers()
    {
        std::vector<Writer> all;
        {
            Writer w;
            w.name = QStringLiteral("generic save");
            w.write = [](const QString &path) { return SaveStringsToFile(path, kLines, QString()); };
            w.wrote = saveWriter().wrote;
            w.cannotCreate = [](const QString &report, const QString &path, bool) {
                return report == TDiscAccess::p_GetFolderAccessDeniedMsg(path, true);
            };
            all.push_back(w);
        }
        {
            Writer w;
            w.name = QStringLiteral("copy");
            const QString from = copy.source;
            w.write = [from](const QString &path) { return TDiscAccess::p_CopyFile(from, path, false, QString(), false); };
            w.wrote = copy.writer().wrote;
            w.cannotCreate = [](const QString &report, const QString &path, bool) {
                return report.startsWith(QStringLiteral("Chyba při kopírování souboru. Cílový soubor nemohl být vytvořen.\r\n(%1)\r\n").arg(path));
            };
            all.push_back(w);
        }
        {
            Writer w;
            w.name = QStringLiteral("INI file");
            w.old = QStringLiteral("[Nastavení]\nSložka=Brno\n").toUtf8();
            w.write = [](const QString &path) {
                ini::IniFile(path).writeString(QStringLiteral("Nastavení"), QStringLiteral("Složka"), QStringLiteral("Plzeň"));
                return true;
            };
            w.wrote = iniWriter().wrote;
            w.cannotCreate = [](const QString &report, const QString &path, bool) { return report == QStringLiteral("Unable to write to ") + path; };
            all.push_back(w);
        }
        {
            Writer w;
            w.name = QStringLiteral("registry hive");
            w.pathIn = [](const QString &folder, const QString &) { return hiveWriter().pathIn(folder); };
            w.namedByCaller = false;
            w.old = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]\n\"Lhůta\"=dword:00000001\n").toUtf8();
            w.write = [](const QString &path) {
                const testsupport::ScopedEnv env("KVOR_REGISTRY_DIR", QFileInfo(path).absolutePath());
                registry::Registry reg;
                // A hive that cannot be read reads as empty: the key is not there and cannot be made.
                if (!reg.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), true))
                    throw Exception(QStringLiteral("<the key cannot be made>"));
                reg.writeInteger(QStringLiteral("Lhůta"), 15);
                return true;
            };
            w.wrote = hiveWriter().wrote;
            w.cannotCreate = [](const QString &report, const QString &, bool) {
                return report == QStringLiteral("Failed to set data for 'Lhůta'") || report == QStringLiteral("<the key cannot be made>");
            };
            all.push_back(w);
        }
        {
            Writer w;
            w.name = QStringLiteral("event log export");
            db::Database *database = &users.db.database;
            w.write = [database](const QString &path) { return TKXUziLog::p_ExportToXML(database, path, 0, 0) == path; };
            w.wrote = [](const QByteArray &bytes) { return bytes.contains("<ns0:subjektID>novák</ns0:subjektID>"); };
            w.cannotCreate = [](const QString &report, const QString &path, bool existed) {
                const QString head = QStringLiteral("Při exportu dat došlo k chybě!\r\n\r\n");
                return existed ? report == head + QStringLiteral("Soubor existuje a nemohl být smazán!")
                               : report.startsWith(head + QStringLiteral("Soubor %1 nelze zapsat: ").arg(path));
            };
            all.push_back(w);
        }
        {
            Writer w;
            w.name = QStringLiteral("groups export");
            db::Database *database = &users.db.database;
            w.write = [database](const QString &path) { return TDBVeskoUsersAndGroups::p_ExportGroups(database, path, true, true); };
            w.wrote = [](const QByteArray &bytes) { return bytes.contains("<ns0:NAME>Účetní</ns0:NAME>"); };
            w.cannotCreate = [](const QString &report, const QString &path, bool existed) {
                const QString head = QStringLiteral("Chyba při exportu rolí!\r\n");
                return existed ? report == head + QStringLiteral("Soubor \"%1\" již existuje a nemohl být smazán!").arg(path)
                               : report.startsWith(head + QStringLiteral("Soubor \"%1\" nelze zapsat: ").arg(path));
            };
            all.push_back(w);
        }
        {
            Writer w;
            w.name = QStringLiteral("resource copy");
            w.asOtherUser = false;
            w.write = resourceWriter().write;
            w.wrote = resourceWriter().wrote;
            // Its only report is the empty result.
            w.cannotCreate = [](const QString &report, const QString &, bool) { return report.isEmpty(); };
            all.push_back(w);
        }
        {
            Writer w;
            w.name = QStringLiteral("download");
            const QString url = server.url(QStringLiteral("/cenik.xml"));
            w.write = [url](const QString &path) { return DownloadUrlToFile(url, path, false); };
            w.wrote = [](const QByteArray &bytes) { return bytes == kDownloaded; };
            w.cannotCreate = [](const QString &report, const QString &, bool) { return report == QStringLiteral("Stažení souboru se nezdařilo!"); };
            all.push_back(w);
        }
        return all;
    }

    CopyWriter copy;
    userstest::LocalUsersDb users;
    HttpTestServer server;
};

QByteArray name(const QString &path)
{
    return QFile::encodeName(path);
}

// The names in a folder as the system holds them.
QList<QByteArray> rawEntries(const QString &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(name(folder).constData())) {
        while (const dirent *e = ::readdir(dir))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                names << QByteArray(e->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The file's access ACL as getfacl shows it (without the header).
QString aclOf(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("getfacl"), {QStringLiteral("--omit-header"), QStringLiteral("--numeric"), QStringLiteral("--"), path});
    p.waitForFinished();
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QStringLiteral("<getfacl failed>");
}

bool setfacl(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setfacl"), arguments) == 0;
}

// The file's user.* attributes, names and values.
QMap<QByteArray, QByteArray> userAttributes(const QString &path)
{
    QMap<QByteArray, QByteArray> attributes;
    char list[4096];
    const ssize_t n = ::llistxattr(name(path).constData(), list, sizeof list);
    for (ssize_t at = 0; at < n; at += ssize_t(qstrlen(list + at)) + 1) {
        const QByteArray key(list + at);
        if (!key.startsWith("user."))
            continue;
        char value[4096];
        const ssize_t v = ::lgetxattr(name(path).constData(), key.constData(), value, sizeof value);
        attributes[key] = v < 0 ? QByteArray("<unreadable>") : QByteArray(value, qsizetype(v));
    }
    return attributes;
}

const QMap<QByteArray, QByteArray> kAttributes{
    {"user.kvor.puvod", QStringLiteral("Plzeň – Škoda").toUtf8()},
    {"user.xdg.origin.url", "https://korvel.example/cenik.xml"},
};

bool setAttributes(const QString &path)
{
    for (auto it = kAttributes.begin(); it != kAttributes.end(); ++it)
        if (::lsetxattr(name(path).constData(), it.key().constData(), it.value().constData(), size_t(it.value().size()), 0) != 0)
            return false;
    return true;
}

// A file system flag (append-only, immutable) on a file or folder for the life of the object.
class ScopedFlag {
public:
    ScopedFlag(const QString &path, int flag) : fFd(::open(name(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
        fSet = fFd >= 0 && ::ioctl(fFd, FS_IOC_GETFLAGS, &fOld) == 0;
        int flags = fOld | flag;
        fSet = fSet && ::ioctl(fFd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ~ScopedFlag()
    {
        if (fSet)
            ::ioctl(fFd, FS_IOC_SETFLAGS, &fOld);
        if (fFd >= 0)
            ::close(fFd);
    }
    bool set() const { return fSet; }

private:
    int fFd;
    int fOld = 0;
    bool fSet = false;
};

// Bytes of a name: Czech words up to the count, filled with ASCII.
QString nameOfBytes(const QString &head, const QString &tail, qsizetype bytes)
{
    QString name;
    const QString word = QStringLiteral("smlouva_o_dílo_řešení_čtvrtletí_");
    while ((head + name + word + tail).toUtf8().size() <= bytes)
        name += word;
    while ((head + name + tail).toUtf8().size() < bytes)
        name += QLatin1Char('x');
    return head + name + tail;
}

// A folder below base at the depth that makes folder + "/" + fileName exactly `total` bytes: names
// of about 200 bytes each, the bytes shared out evenly.
QString deepFolder(const QString &base, const QString &fileName, qsizetype total)
{
    const qsizetype left = total - base.toUtf8().size() - 1 - fileName.toUtf8().size();
    const qsizetype steps = (left + 200) / 201;
    QString folder = base;
    for (qsizetype i = 0; i < steps; ++i) {
        const qsizetype part = (left - steps) / steps + (i < (left - steps) % steps ? 1 : 0);
        folder += QLatin1Char('/') + nameOfBytes(QStringLiteral("složka_"), QString(), part);
        if (!QDir().mkdir(folder))
            return QString();
    }
    return folder;
}

// Removes a chain of folders from the bottom up to top (QDir gives up on paths this long).
void removeDeep(QString deep, const QString &top)
{
    while (deep.size() > top.size()) {
        for (const QByteArray &entry : rawEntries(deep))
            ::unlink((name(deep) + '/' + entry).constData());
        ::rmdir(name(deep).constData());
        deep = QFileInfo(deep).path();
    }
}

} // namespace

// A save keeps who may read and write the file exactly: its access ACL (a named user's entry and
// the mask, so the group gets no write right and the named user keeps reading), none where it had
// none even in a folder whose default ACL gives new files one, and its user.* attributes. What
// cannot be carried over (an attribute the saving account may not read) leaves the file as it was,
// reported as a file the writer cannot create.
TEST_F(EveryWriter, ASaveKeepsTheFilesAccessAclAndUserAttributes)
{
    testsupport::OtherAccount nobody;
    if (!nobody.valid())
        GTEST_SKIP() << "the account nobody is missing";
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name.toStdString());
        testsupport::TempFolder tmp;
        const QString base = testsupport::openedFolder(tmp);
        struct Case {
            const char *what;
            bool defaultAcl; // the folder gives new files an ACL
            QString acl;     // setfacl entries of the file
        };
        const Case cases[] = {
            {"a named user's entry", false, QStringLiteral("u:%1:rw").arg(nobody.uid())},
            {"no ACL in a folder with a default ACL", true, QString()},
            {"a named group's entry in a folder with a default ACL", true, QStringLiteral("g:%1:r").arg(nobody.gid())},
        };
        int n = 0;
        bool attributesKept = true;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const QString folder = base + QStringLiteral("/případ%1").arg(++n);
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_EQ(::chmod(name(folder).constData(), 0711), 0);
            const QString path = w.pathIn(folder, QStringLiteral("zpráva.txt"));
            testsupport::put(path, w.old);
            ASSERT_EQ(::chown(name(path).constData(), 0, nobody.gid()), 0);
            ASSERT_EQ(::chmod(name(path).constData(), 0640), 0);
            if (!c.acl.isEmpty()) {
                ASSERT_TRUE(setfacl({QStringLiteral("-m"), c.acl, path}));
            }
            if (c.defaultAcl) {
                ASSERT_TRUE(setfacl({QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("u:%1:rwx").arg(nobody.uid()), folder}));
            }
            // Some file systems keep no user attributes (tmpfs before Linux 6.6): the ACL is still checked.
            const bool attributes = setAttributes(path);
            attributesKept = attributesKept && attributes;
            const QString acl = aclOf(path);
            struct stat before {};
            ASSERT_EQ(::stat(name(path).constData(), &before), 0);

            const Outcome o = recorded([&] { return w.write(path); });
            EXPECT_TRUE(o.ok) << qPrintable(o.report);
            struct stat after {};
            ASSERT_EQ(::stat(name(path).constData(), &after), 0);
            EXPECT_TRUE(w.wrote(testsupport::bytesOf(path)));
            EXPECT_NE(after.st_ino, before.st_ino);
            EXPECT_EQ(aclOf(path), acl);
            // With an ACL the group bits are its mask.
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_gid, nobody.gid());
            const QMap<QByteArray, QByteArray> none;
            EXPECT_EQ(userAttributes(path), attributes ? kAttributes : none);
            if (!c.acl.isEmpty() && nobody.asRoot()) {
                nobody.enter();
                const int fd = ::open(name(path).constData(), O_RDONLY | O_CLOEXEC);
                nobody.leave();
                EXPECT_GE(fd, 0) << "the named user reads it";
                if (fd >= 0)
                    ::close(fd);
            }
            EXPECT_EQ(rawEntries(folder), QList<QByteArray>{name(QFileInfo(path).fileName())});
        }
        if (!w.asOtherUser || !nobody.asRoot() || !attributesKept)
            continue;
        SCOPED_TRACE("an attribute the saving account may not read");
        const QString folder = base + QStringLiteral("/nečitelný");
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_TRUE(nobody.give(folder));
        const QString path = w.pathIn(folder, QStringLiteral("zpráva.txt"));
        testsupport::put(path, w.old);
        ASSERT_TRUE(setAttributes(path));
        ASSERT_EQ(::chown(name(path).constData(), 0, nobody.gid()), 0);
        ASSERT_EQ(::chmod(name(path).constData(), 0620), 0);
        const QByteArray before = testsupport::snapshot(folder) + testsupport::snapshot(path);
        nobody.enter();
        const Outcome o = recorded([&] { return w.write(path); });
        nobody.leave();
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(w.cannotCreate(o.report, path, true)) << qPrintable(o.report);
        EXPECT_EQ(testsupport::snapshot(folder) + testsupport::snapshot(path), before);
        EXPECT_EQ(userAttributes(path), kAttributes);
    }
}

// Who may read and write the file is changed while a writer saves it, at the last moment before the
// rename: the replacement takes what the file carries then (a mode made private, an ACL given or
// taken away, attributes added and removed, another owner), never what it carried when the save
// began; and a file its saving account made read-only meanwhile, or a pipe or a folder put in its
// place, is not replaced: the save fails and leaves it.
TEST_F(EveryWriter, ASaveKeepsWhatTheFileWasGivenWhileItWasSaved)
{
    testsupport::OtherAccount nobody;
    if (!nobody.valid())
        GTEST_SKIP() << "the account nobody is missing";
    const auto setAttribute = [](const QString &path, const QByteArray &key, const QByteArray &value) {
        return ::lsetxattr(name(path).constData(), key.constData(), value.constData(), size_t(value.size()), 0) == 0;
    };
    struct Case {
        const char *what;
        QString aclBefore; // setfacl entries of the file when the save begins
        std::function<bool(const QString &path)> change;
        bool needsRoot;
    };
    const Case cases[] = {
        {"made private", QString(), [](const QString &path) { return ::chmod(name(path).constData(), 0600) == 0; }, false},
        {"a named user's ACL entry given", QString(),
         [&](const QString &path) { return setfacl({QStringLiteral("-m"), QStringLiteral("u:%1:r").arg(nobody.uid()), path}); }, false},
        {"its ACL taken away", QStringLiteral("u:%1:rw").arg(nobody.uid()),
         [](const QString &path) { return setfacl({QStringLiteral("-b"), path}); }, false},
        {"an attribute added and another removed", QString(),
         [&](const QString &path) {
             return setAttribute(path, "user.kvor.stav", QStringLiteral("schváleno").toUtf8()) &&
                    ::lremovexattr(name(path).constData(), "user.xdg.origin.url") == 0;
         },
         false},
        {"given to another user", QString(), [&](const QString &path) { return ::chown(name(path).constData(), nobody.uid(), nobody.gid()) == 0; },
         true},
    };
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name.toStdString());
        testsupport::TempFolder tmp;
        const QString base = testsupport::openedFolder(tmp);
        int n = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            if (c.needsRoot && !nobody.asRoot())
                continue;
            const QString folder = base + QStringLiteral("/případ%1").arg(++n);
            ASSERT_TRUE(QDir().mkdir(folder));
            const QString path = w.pathIn(folder, QStringLiteral("zpráva.txt"));
            testsupport::put(path, w.old);
            ASSERT_EQ(::chmod(name(path).constData(), 0644), 0);
            if (!c.aclBefore.isEmpty()) {
                ASSERT_TRUE(setfacl({QStringLiteral("-m"), c.aclBefore, path}));
            }
            const bool attributes = setAttributes(path);
            if (QByteArray(c.what).startsWith("an attribute") && !attributes)
                continue; // the file system keeps no user attributes
            // What the file carries once changed, as another file shows it.
            const QString model = folder + QStringLiteral("/vzor");
            testsupport::put(model, w.old);
            ASSERT_EQ(::chmod(name(model).constData(), 0644), 0);
            if (!c.aclBefore.isEmpty()) {
                ASSERT_TRUE(setfacl({QStringLiteral("-m"), c.aclBefore, model}));
            }
            if (attributes) {
                ASSERT_TRUE(setAttributes(model));
            }
            ASSERT_TRUE(c.change(model));
            struct stat expected {};
            ASSERT_EQ(::stat(name(model).constData(), &expected), 0);

            bool changed = false;
            const os::ScopedCommitHook hook([&](const QString &file) {
                if (!changed && QFileInfo(file) == QFileInfo(path))
                    changed = c.change(path);
            });
            const Outcome o = recorded([&] { return w.write(path); });
            EXPECT_TRUE(changed);
            EXPECT_TRUE(o.ok) << qPrintable(o.report);
            EXPECT_TRUE(w.wrote(testsupport::bytesOf(path)));
            struct stat after {};
            ASSERT_EQ(::stat(name(path).constData(), &after), 0);
            EXPECT_EQ(after.st_mode, expected.st_mode);
            EXPECT_EQ(after.st_uid, expected.st_uid);
            EXPECT_EQ(after.st_gid, expected.st_gid);
            EXPECT_EQ(aclOf(path), aclOf(model));
            EXPECT_EQ(userAttributes(path), userAttributes(model));
            QFile::remove(model);
            EXPECT_EQ(rawEntries(folder), QList<QByteArray>{name(QFileInfo(path).fileName())});
        }
        // What may not be replaced is not, whatever the save found at its start.
        const struct {
            const char *what;
            bool byNobody; // the account nobody saves its own file
            bool (*make)(const QString &path);
        } refused[] = {
            {"made read-only by the saving account", true, [](const QString &path) { return ::chmod(name(path).constData(), 0444) == 0; }},
            {"replaced by a pipe", false,
             [](const QString &path) { return ::unlink(name(path).constData()) == 0 && ::mkfifo(name(path).constData(), 0644) == 0; }},
            {"replaced by a folder", false,
             [](const QString &path) { return ::unlink(name(path).constData()) == 0 && ::mkdir(name(path).constData(), 0755) == 0; }},
        };
        for (const auto &r : refused) {
            SCOPED_TRACE(r.what);
            if (r.byNobody && (!w.asOtherUser || !nobody.asRoot()))
                continue;
            const QString folder = base + QStringLiteral("/případ%1").arg(++n);
            ASSERT_TRUE(QDir().mkdir(folder));
            const QString path = w.pathIn(folder, QStringLiteral("zpráva.txt"));
            testsupport::put(path, w.old);
            ASSERT_EQ(::chmod(name(path).constData(), 0644), 0);
            if (r.byNobody) {
                ASSERT_TRUE(nobody.give(folder) && nobody.give(path));
            }
            QByteArray before;
            const os::ScopedCommitHook hook([&](const QString &file) {
                if (before.isEmpty() && QFileInfo(file) == QFileInfo(path) && r.make(path))
                    before = testsupport::snapshot(path);
            });
            if (r.byNobody)
                nobody.enter();
            const Outcome o = recorded([&] { return w.write(path); });
            nobody.leave();
            EXPECT_FALSE(o.ok);
            EXPECT_FALSE(before.isEmpty());
            EXPECT_EQ(testsupport::snapshot(path), before);
            EXPECT_EQ(rawEntries(folder), QList<QByteArray>{name(QFileInfo(path).fileName())});
        }
    }
}

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A small ext4 file system of its own, an image mounted for the life of the object (as root), whose
// files have no room for attributes in their inodes: a file's ACL and its attributes share one block
// of 1 KiB, as large attributes fill a file's room on any ext4.
class SmallExt4 {
public:
    SmallExt4()
        : fImage(fTmp.file(QStringLiteral("disk.img"))), fMountPoint(fTmp.file(QStringLiteral("disk")))
    {
        fMounted = ::geteuid() == 0 && QDir().mkdir(fMountPoint) &&
                   run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-b"), QStringLiteral("1024"),
                                                     QStringLiteral("-I"), QStringLiteral("128"), fImage, QStringLiteral("4M")}) &&
                   run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), fImage, fMountPoint});
    }
    ~SmallExt4()
    {
        if (fMounted)
            ::umount2(name(fMountPoint).constData(), MNT_DETACH);
    }
    bool mounted() const { return fMounted; }
    QString path() const { return fMountPoint; }

private:
    testsupport::TempFolder fTmp;
    QString fImage, fMountPoint;
    bool fMounted = false;
};

// The largest value of an attribute that the file takes beside what it carries already.
qsizetype roomForAttribute(const QString &path, const QByteArray &key)
{
    qsizetype fits = 0, failsAt = 64 * 1024;
    while (failsAt - fits > 1) {
        const qsizetype size = (fits + failsAt) / 2;
        const QByteArray value(size, 'x');
        if (::lsetxattr(name(path).constData(), key.constData(), value.constData(), size_t(size), 0) == 0)
            fits = size;
        else
            failsAt = size;
        ::lremovexattr(name(path).constData(), key.constData());
    }
    return fits;
}

} // namespace

// A file whose attributes fill the room its file system gives them is saved with them whole in a
// folder whose default ACL gives new files an ACL of their own (larger than the file's, or where
// the file has none): the new file is given the file's ACL before its attributes.
TEST_F(EveryWriter, AttributesThatFillTheFilesRoomAreKeptUnderAFoldersDefaultAcl)
{
    testsupport::OtherAccount nobody;
    if (!nobody.valid())
        GTEST_SKIP() << "the account nobody is missing";
    SmallExt4 disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no ext4 image can be mounted here";
    const QByteArray key = "user.kvor.otisk";
    const struct {
        const char *what;
        QString acl; // the file's own, in full; empty for none
    } cases[] = {
        {"a file without an ACL", QString()},
        {"a file with a smaller ACL", QStringLiteral("u::rw,u:%1:r,g::r,m::r,o::r").arg(nobody.uid())},
    };
    int n = 0;
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name.toStdString());
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            const QString folder = disk.path() + QStringLiteral("/případ%1").arg(++n);
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_TRUE(setfacl({QStringLiteral("-d"), QStringLiteral("-m"),
                                 QStringLiteral("u:%1:rwx,g:%2:rwx,u:%3:rx,u:%4:r").arg(nobody.uid()).arg(nobody.gid()).arg(nobody.uid() + 1).arg(nobody.uid() + 2),
                                 folder}));
            const auto shape = [&](const QString &path) {
                return c.acl.isEmpty() ? setfacl({QStringLiteral("-b"), path}) : setfacl({QStringLiteral("--set"), c.acl, path});
            };
            const QString path = w.pathIn(folder, QStringLiteral("zpráva.txt"));
            testsupport::put(path, w.old);
            ASSERT_TRUE(shape(path));
            const qsizetype room = roomForAttribute(path, key);
            ASSERT_GT(room, 0);
            const QByteArray value(room, 'o');
            ASSERT_EQ(::lsetxattr(name(path).constData(), key.constData(), value.constData(), size_t(value.size()), 0), 0);
            const QString acl = aclOf(path);

            const Outcome o = recorded([&] { return w.write(path); });
            EXPECT_TRUE(o.ok) << qPrintable(o.report);
            EXPECT_TRUE(w.wrote(testsupport::bytesOf(path)));
            EXPECT_EQ(aclOf(path), acl);
            EXPECT_EQ(userAttributes(path).value(key).size(), room);
            EXPECT_EQ(rawEntries(folder), QList<QByteArray>{name(QFileInfo(path).fileName())});
        }
    }
}

// Every name and path the system takes is written, new or replacing a file: a name of 255 bytes
// (Czech letters) and a path of 4,095 bytes, with nothing left beside it. A name holding U+FFFD
// (a name whose bytes were not UTF-8 reaches the program so) names another file than the one
// meant: nothing is written and the writer reports a file it cannot create.
TEST_F(EveryWriter, EveryNameAndPathTheSystemTakesIsWritten)
{
    const QString longName = nameOfBytes(QString(), QStringLiteral(".txt"), 255);
    ASSERT_EQ(name(longName).size(), 255);
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name.toStdString());
        testsupport::TempFolder tmp;
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(existing ? "replacing a file" : "a new file");
            struct Case {
                const char *what;
                QString path;
            };
            std::vector<Case> cases;
            const QString mine = tmp.path() + (existing ? QStringLiteral("/stávající") : QStringLiteral("/nový"));
            ASSERT_TRUE(QDir().mkpath(mine + QStringLiteral("/dlouhý název")));
            if (w.namedByCaller)
                cases.push_back({"a name of 255 bytes", w.pathIn(mine + QStringLiteral("/dlouhý název"), longName)});
            const QString fileName = QFileInfo(w.pathIn(mine, QStringLiteral("zpráva.txt"))).fileName();
            const QString deep = deepFolder(mine, fileName, 4095);
            ASSERT_FALSE(deep.isEmpty());
            ASSERT_EQ(::chmod(name(deep).constData(), 0700), 0);
            cases.push_back({"a path of 4095 bytes", w.pathIn(deep, fileName)});
            ASSERT_EQ(name(cases.back().path).size(), 4095);
            for (const Case &c : cases) {
                SCOPED_TRACE(c.what);
                if (existing)
                    testsupport::put(c.path, w.old);
                const Outcome o = recorded([&] { return w.write(c.path); });
                EXPECT_TRUE(o.ok) << qPrintable(o.report);
                EXPECT_TRUE(w.wrote(testsupport::bytesOf(c.path)));
                EXPECT_EQ(rawEntries(QFileInfo(c.path).absolutePath()), QList<QByteArray>{name(QFileInfo(c.path).fileName())});
            }
            removeDeep(deep, mine);
        }
        if (!w.namedByCaller)
            continue;
        SCOPED_TRACE("a name holding U+FFFD beside the file whose bytes it stood for");
        const QString folder = tmp.file(QStringLiteral("archiv"));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chmod(name(folder).constData(), 0700), 0);
        const QByteArray raw = name(folder) + "/smlouva_\xe8.txt";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, w.old.constData(), size_t(w.old.size())), w.old.size());
        ::close(fd);
        const QString path = w.pathIn(folder, QStringLiteral("smlouva_\uFFFD.txt"));
        const Outcome o = recorded([&] { return w.write(path); });
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(w.cannotCreate(o.report, path, false)) << qPrintable(o.report);
        EXPECT_EQ(rawEntries(folder), QList<QByteArray>{QByteArray("smlouva_\xe8.txt")});
        QFile original;
        const int in = ::open(raw.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(original.open(in, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        EXPECT_EQ(original.readAll(), w.old);
        // Qt cannot remove it either.
        ::unlink(raw.constData());
    }
}

// A file the process may not write is never replaced by any writer: the account's own read-only
// file, another user's file in the account's own folder, an immutable file; in a folder that is
// append-only or immutable nothing is named. Each is reported as a file the writer cannot create,
// and the folder stays as it was.
TEST_F(EveryWriter, AFileThatMayNotBeWrittenStaysAndNothingIsNamedBesideIt)
{
    testsupport::OtherAccount nobody;
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name.toStdString());
        testsupport::TempFolder tmp;
        const QString base = testsupport::openedFolder(tmp);
        struct Case {
            const char *what;
            bool byNobody;
            uid_t owner;
            mode_t mode;
            int fileFlag;
            int folderFlag;
        };
        const Case cases[] = {
            {"the account's own read-only file", true, nobody.uid(), 0444, 0, 0},
            {"another user's file in the account's own folder", true, 0, 0644, 0, 0},
            {"an immutable file", false, 0, 0644, FS_IMMUTABLE_FL, 0},
            {"a file in an append-only folder", false, 0, 0644, 0, FS_APPEND_FL},
            {"a file in an immutable folder", false, 0, 0644, 0, FS_IMMUTABLE_FL},
        };
        int n = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            if (c.byNobody && (!nobody.asRoot() || !nobody.valid() || !w.asOtherUser))
                continue;
            const QString folder = base + QStringLiteral("/případ%1").arg(++n);
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_EQ(::chmod(name(folder).constData(), 0700), 0);
            if (c.byNobody) {
                ASSERT_TRUE(nobody.give(folder));
            }
            const QString path = w.pathIn(folder, QStringLiteral("zpráva.txt"));
            testsupport::put(path, w.old);
            ASSERT_EQ(::chown(name(path).constData(), c.owner, c.byNobody ? nobody.gid() : 0), 0);
            ASSERT_EQ(::chmod(name(path).constData(), c.mode), 0);
            const ScopedFlag fileFlag(path, c.fileFlag);
            const ScopedFlag folderFlag(folder, c.folderFlag);
            if ((c.fileFlag && !fileFlag.set()) || (c.folderFlag && !folderFlag.set()))
                GTEST_SKIP() << "the file system takes no append-only or immutable flag";
            const QByteArray before = testsupport::snapshot(folder) + testsupport::snapshot(path);
            if (c.byNobody)
                nobody.enter();
            const Outcome o = recorded([&] { return w.write(path); });
            nobody.leave();
            EXPECT_FALSE(o.ok);
            EXPECT_TRUE(w.cannotCreate(o.report, path, true)) << qPrintable(o.report);
            EXPECT_EQ(testsupport::snapshot(folder) + testsupport::snapshot(path), before);
        }
    }
}

// Another user's file saved by an account that may write it (through its group bits or an ACL
// entry) but may not give it back: the file becomes the saving account's, and its former owner
// keeps what the owner entry gave them through an entry of their own, where the file's mask lets
// that through already (nobody gains a right); where it does not, the save is refused as a file the
// writer cannot create and the file stays as it was. A file of a group the saving account is not
// in takes the account's group: the former group keeps the group entry's rights through an entry
// of its own, the account's group gets only what it had (its own entry's, else the others'); where
// somebody would gain (others' rights beyond the former group's or another named group's, which a
// member of both would get; the owner entry's beyond what the saver's own access allowed) or lose,
// it is refused. Root gives the file back to its owner and group.
TEST_F(EveryWriter, AnotherUsersFileKeepsWhatItsOwnerMayDo)
{
    testsupport::OtherAccount saver;
    if (!saver.asRoot() || !saver.valid())
        GTEST_SKIP() << "another user's files need root";
    testsupport::TempFolder homes;
    const testsupport::TemporaryAccount owner(homes.file(QStringLiteral("vlastník")));
    ASSERT_TRUE(owner.valid());
    // "users": not the saving account's, nor root's (whose groups a thread that took the account's
    // file access keeps). A member of it only, and one of the saving account's group only.
    const gid_t othersGroup = 100;
    const testsupport::TemporaryAccount colleague(homes.file(QStringLiteral("kolegyně")), QStringLiteral("users"));
    const testsupport::TemporaryAccount neighbour(homes.file(QStringLiteral("soused")));
    ASSERT_TRUE(colleague.valid() && neighbour.valid());
    ASSERT_EQ(colleague.gid(), othersGroup);
    ASSERT_EQ(neighbour.gid(), saver.gid());
    const QString saverEntry = QStringLiteral("u:%1:rw").arg(saver.uid());
    // "daemon": neither of the file's groups, whose members the saver's group may share.
    const gid_t unrelatedGroup = 1;
    ASSERT_TRUE(unrelatedGroup != saver.gid() && unrelatedGroup != othersGroup && unrelatedGroup != owner.gid());
    const QString formerGroup = QStringLiteral("g:%1:").arg(othersGroup);
    struct Case {
        const char *what;
        bool byRoot;
        bool saversOwn;     // the file is the saving account's already
        mode_t mode;
        QString acl;        // setfacl entries of the file
        bool saversGroup;   // in the saving account's group, else in one it is not in
        bool saved;
        QString groupModel; // setfacl entries a file of a group not given back gets
        const char *colleague; // what the members of each group may do then ("r", "w")
        const char *neighbour;
    };
    const Case cases[] = {
        {"written through the group bits", false, false, 0664, QString(), true, true, QString(), "r", "rw"},
        {"written through a named user's entry", false, false, 0640, saverEntry, true, true, QString(), "", "r"},
        {"an owner with execute beyond the mask", false, false, 0760, saverEntry, true, false, QString(), nullptr, nullptr},
        {"written by all, the group read only", false, false, 0646, QString(), false, false, QString(), nullptr, nullptr},
        {"saved by root", true, false, 0640, saverEntry, true, true, QString(), "", "r"},
        {"another group's, saved by root", true, false, 0660, saverEntry, false, true, QString(), "rw", ""},
        {"another group's, written through a named user's entry", false, false, 0660, saverEntry, false, true,
         formerGroup + "rw,g::-", "rw", ""},
        {"another group's, the saver's group named read only", false, false, 0640,
         saverEntry + QStringLiteral(",g:%1:r").arg(saver.gid()), false, true, formerGroup + "r,g::r", "r", "r"},
        {"another group's, its own entry beyond the group entry", false, false, 0640,
         saverEntry + "," + formerGroup + "rw", false, true, formerGroup + "rw,g::-", "rw", ""},
        {"another group's, written by all", false, false, 0666, QString(), false, true, formerGroup + "rw,g::rw,m::rw", "rw", "rw"},
        {"the saver's own, another group's", false, true, 0660, QString(), false, true, formerGroup + "rw,g::-,m::rw", "rw", ""},
        {"another group's, all may write what the group only reads", false, false, 0646, saverEntry, false, false, QString(), nullptr, nullptr},
        // Written through the others' bits; the group entry would let them through, the mask not.
        {"another group's, others beyond the mask", false, false, 0226, QStringLiteral("g::rw,m::w"), false, false, QString(), nullptr, nullptr},
        {"another group's, its own entry and the group entry apart", false, false, 0640,
         saverEntry + "," + formerGroup + "w", false, false, QString(), nullptr, nullptr},
        // A member of the saver's group in a named group that may do less than others would get
        // others' rights besides that group's.
        {"another group's, a named group below the others", false, false, 0664,
         saverEntry + QStringLiteral(",g:%1:w").arg(unrelatedGroup), false, false, QString(), nullptr, nullptr},
        // The saver would become an owner that may do more than the saver's entry allowed.
        {"a named user's entry below the owner's", false, false, 0770, saverEntry, true, false, QString(), nullptr, nullptr},
        {"another group's, a named user's entry below the owner's", false, false, 0660,
         QStringLiteral("u:%1:w").arg(saver.uid()), false, false, QString(), nullptr, nullptr},
    };
    // What an account may do to the file, asked as the account.
    const auto may = [](const testsupport::TemporaryAccount &account, const QString &test, const QString &path) {
        const QStringList command = account.command(QStringLiteral("/usr/bin/test"), {test, path});
        return QProcess::execute(command.first(), command.mid(1)) == 0;
    };
    const auto rights = [&](const testsupport::TemporaryAccount &account, const QString &path) {
        return QString::fromLatin1(may(account, QStringLiteral("-r"), path) ? "r" : "") +
               QString::fromLatin1(may(account, QStringLiteral("-w"), path) ? "w" : "");
    };
    for (const Writer &w : writers()) {
        SCOPED_TRACE(w.name.toStdString());
        testsupport::TempFolder tmp;
        const QString base = testsupport::openedFolder(tmp);
        int n = 0;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            if (!c.byRoot && !w.asOtherUser)
                continue;
            const QString folder = base + QStringLiteral("/případ%1").arg(++n);
            ASSERT_TRUE(QDir().mkdir(folder));
            ASSERT_EQ(::chmod(name(folder).constData(), 0755), 0);
            if (!c.byRoot) {
                ASSERT_TRUE(saver.give(folder));
            }
            const QString path = w.pathIn(folder, QStringLiteral("zpráva.txt"));
            testsupport::put(path, w.old);
            const gid_t group = c.saversGroup ? saver.gid() : othersGroup;
            const uid_t formerOwner = c.saversOwn ? saver.uid() : owner.uid();
            ASSERT_EQ(::chown(name(path).constData(), formerOwner, group), 0);
            ASSERT_EQ(::chmod(name(path).constData(), c.mode), 0);
            if (!c.acl.isEmpty()) {
                ASSERT_TRUE(setfacl({QStringLiteral("-m"), c.acl, path}));
            }
            // The ACL the file should have: its own, and for a saving account that cannot give it
            // back an entry of the owner's with the owner entry's rights, and of the former group's
            // with what it had, the mask as it was.
            const QString model = base + QStringLiteral("/vzor%1").arg(n);
            testsupport::put(model, w.old);
            ASSERT_EQ(::chmod(name(model).constData(), c.mode), 0);
            if (!c.acl.isEmpty()) {
                ASSERT_TRUE(setfacl({QStringLiteral("-m"), c.acl, model}));
            }
            if (!c.byRoot && !c.saversOwn) {
                ASSERT_TRUE(setfacl({QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("u:%1:rw").arg(owner.uid()), model}));
            }
            if (!c.byRoot && !c.groupModel.isEmpty()) {
                ASSERT_TRUE(setfacl({QStringLiteral("-n"), QStringLiteral("-m"), c.groupModel, model}));
            }
            const QString acl = aclOf(path);
            const QByteArray before = testsupport::snapshot(folder) + testsupport::snapshot(path);
            struct stat old {};
            ASSERT_EQ(::stat(name(path).constData(), &old), 0);

            if (!c.byRoot)
                saver.enter();
            const Outcome o = recorded([&] { return w.write(path); });
            saver.leave();
            struct stat after {};
            ASSERT_EQ(::stat(name(path).constData(), &after), 0);
            if (!c.saved) {
                EXPECT_FALSE(o.ok);
                EXPECT_TRUE(w.cannotCreate(o.report, path, true)) << qPrintable(o.report);
                EXPECT_EQ(testsupport::snapshot(folder) + testsupport::snapshot(path), before);
                EXPECT_EQ(aclOf(path), acl);
                continue;
            }
            EXPECT_TRUE(o.ok) << qPrintable(o.report);
            EXPECT_TRUE(w.wrote(testsupport::bytesOf(path)));
            EXPECT_NE(after.st_ino, old.st_ino);
            EXPECT_EQ(after.st_uid, c.byRoot ? owner.uid() : saver.uid());
            EXPECT_EQ(after.st_gid, c.byRoot ? group : saver.gid());
            EXPECT_EQ(after.st_mode, old.st_mode);
            EXPECT_EQ(aclOf(path), aclOf(model));
            if (!c.saversOwn) {
                EXPECT_EQ(rights(owner, path), QStringLiteral("rw")) << "what the former owner may do";
            }
            EXPECT_EQ(rights(colleague, path), QLatin1String(c.colleague)) << "what a member of the file's group may do";
            EXPECT_EQ(rights(neighbour, path), QLatin1String(c.neighbour)) << "what a member of the saver's group may do";
            EXPECT_EQ(rawEntries(folder), QList<QByteArray>{name(QFileInfo(path).fileName())});
        }
    }
}

namespace {

// An environment variable holding bytes as they are, for the life of the object.
class ScopedRawEnv {
public:
    ScopedRawEnv(const char *name, const QByteArray &value) : fName(name), fHad(qEnvironmentVariableIsSet(name)), fOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedRawEnv()
    {
        if (fHad)
            qputenv(fName, fOld);
        else
            qunsetenv(fName);
    }

private:
    const char *fName;
    bool fHad;
    QByteArray fOld;
};

// Every name below a folder, as the system holds it.
QList<QByteArray> rawTree(const QByteArray &folder)
{
    QList<QByteArray> entries, names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *e = ::readdir(dir))
            if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0)
                entries << QByteArray(e->d_name);
        ::closedir(dir);
    }
    std::sort(entries.begin(), entries.end());
    for (const QByteArray &entry : std::as_const(entries)) {
        names << entry;
        struct stat st {};
        if (::lstat((folder + '/' + entry).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            for (const QByteArray &below : rawTree(folder + '/' + entry))
                names << entry + '/' + below;
    }
    return names;
}

} // namespace

// The folders the program makes on its way to a file (the generic folder creation, the registry
// store's folder, the map log's) are made under the names they were given or not at all: below a
// folder whose name's bytes were not UTF-8 (an archive of another system's), which reaches the
// program with U+FFFD in their place, nothing is made, where each made a folder of another name;
// the folder creation says so with the system's text for a name it cannot take, the registry's
// write fails, the map log writes nothing.
TEST_F(FileWriters, AFolderWhoseNameWasNotUtf8IsNeverMadeUnderAnotherName)
{
    testsupport::TempFolder tmp;
    const QByteArray archive = name(tmp.path()) + "/archiv_\xe8";
    ASSERT_EQ(::mkdir(archive.constData(), 0755), 0);
    const auto removed = qScopeGuard([&] {
        testsupport::removeAll(archive);
        testsupport::removeAll(name(tmp.path()) + "/archiv_\xef\xbf\xbd");
    });
    const QString seen = QFile::decodeName(archive);
    ASSERT_TRUE(seen.contains(QChar::ReplacementCharacter));
    const auto before = rawTree(name(tmp.path()));
    {
        SCOPED_TRACE("folder creation");
        EXPECT_FALSE(TDiscAccess::p_DirCreate(seen + QStringLiteral("/2024/leden"), QStringLiteral("Složku nelze vytvořit."), true));
        ASSERT_EQ(boxes.requests().size(), 1);
        EXPECT_EQ(boxes.requests()[0].text,
                  QStringLiteral("Složku nelze vytvořit.\r\nSyntaxe názvu souboru, adresáře nebo jmenovky svazku je nesprávná."));
        EXPECT_EQ(rawTree(name(tmp.path())), before);
    }
    {
        SCOPED_TRACE("registry store");
        const ScopedRawEnv store("KVOR_REGISTRY_DIR", archive + "/registr");
        bool written = false;
        testsupport::raisedMessage([&] {
            registry::Registry reg;
            if (reg.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), true)) {
                reg.writeInteger(QStringLiteral("Lhůta"), 15);
                written = true;
            }
        });
        EXPECT_FALSE(written);
        EXPECT_EQ(rawTree(name(tmp.path())), before);
    }
    {
        SCOPED_TRACE("map log");
        const ScopedRawEnv common("KVOR_COMMON_APPDATA", archive + "/společné");
        const ScopedRawEnv state("XDG_STATE_HOME", archive + "/stav");
        TMapFunc::DoLog(QStringLiteral("Proxy: srv:3128"));
        EXPECT_EQ(rawTree(name(tmp.path())), before);
    }
}
