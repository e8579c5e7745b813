// INI files and hives that other programs write while the program changes them: programs that
// rewrite a file in place (truncate, then write), replace it by a rename, or lock it with a record
// lock of their own. Nothing another program wrote is lost to the program's change, and no file
// is lost whole.

#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/textfile/TextFile.h"
#include "tests/support/FileWriterCases.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

using ini::IniFile;
using registry::Hive;
using registry::Registry;
using testsupport::bytesOf;
using testsupport::put;

namespace {

// Writes the file in place, as programs that truncate and then write do.
void rewriteInPlace(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

void truncateInPlace(const QString &path)
{
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 0), 0);
}

// Replaces the file by a new one renamed over it, as sed -i does.
void replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString temp = path + QStringLiteral(".sed");
    put(temp, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()), 0);
}

// A file another program writes at the moments of the program's change where it may.
struct Writer {
    const char *name;
    QString (*path)(const testsupport::TempFolder &folder);
    QByteArray original;
    QByteArray others;   // what the other program adds
    QByteArray oldValue; // our change replaces it by newValue
    QByteArray newValue;
    // Our change; the message it raises, else empty.
    QString (*change)(const QString &path);
    // What our change makes of a file that is gone or empty (a message when it is refused).
    QByteArray onNothing;
};

QString iniPath(const testsupport::TempFolder &folder)
{
    return folder.file(QStringLiteral("Ledvor.ini"));
}

QString hivePath(const testsupport::TempFolder &)
{
    return registry::hiveFile(Hive::CurrentUser);
}

QString raised(const std::function<void()> &call)
{
    const QString message = testsupport::raisedMessage(call);
    return message == QStringLiteral("<none>") ? QString() : message;
}

const Writer kWriters[] = {
    {"INI file", iniPath,
     "; Nastavení – Účetnictví\n[Databáze]\nPopis=Plzeň – Škoda\n\n[IBServer]\nDatabase=C:\\Data\\stará.fdb\n",
     "\n[Jiný program]\nKlíč=Žluťoučký kůň\n", "C:\\Data\\stará.fdb", "C:\\Data\\nová.fdb",
     [](const QString &path) {
         return raised([&] {
             IniFile(path).writeString(QStringLiteral("IBServer"), QStringLiteral("Database"), QStringLiteral("C:\\Data\\nová.fdb"));
         });
     },
     "[IBServer]\nDatabase=C:\\Data\\nová.fdb\n"},
    {"registry hive", hivePath,
     "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Jiná firma]\n\"Popis\"=\"Plzeň – Škoda\"\n\n"
     "[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]\n\"Database\"=\"stará.fdb\"\n",
     "\n[HKEY_CURRENT_USER\\Software\\Jiný program]\n\"Klíč\"=\"Žluťoučký kůň\"\n", "stará.fdb", "nová.fdb",
     [](const QString &) {
         return raised([] {
             // Made where the file is read empty: made as the rest of it is kept.
             Registry reg;
             if (!reg.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), true))
                 throw Exception(QStringLiteral("<no key>"));
             reg.writeString(QStringLiteral("Database"), QStringLiteral("nová.fdb"));
         });
     },
     // The key went with the file: the write has no key to go into.
     "Failed to set data for 'Database'"},
};

} // namespace

// Another program changes the file between the program's read and its rename, in each way programs
// write: rewrites it in place, truncates it and writes it a moment later, replaces it by a rename,
// empties it for good, deletes it; or the program reads it in the moment between the other's
// truncation and its write. The change is made again on what is there, and nothing the other
// program wrote is lost.
TEST(InPlaceWriters, AChangeMadeUnderTheProgramsSaveIsKeptAndTheSaveRedone)
{
    enum class Then { Rewrite, TruncateThenWrite, ReplaceByRename, TruncateForGood, Delete, EmptyAtTheRead };
    const struct {
        const char *what;
        Then then;
    } cases[] = {
        {"rewritten in place", Then::Rewrite},
        {"truncated, written again a moment later", Then::TruncateThenWrite},
        {"replaced by a rename", Then::ReplaceByRename},
        {"emptied for good", Then::TruncateForGood},
        {"deleted", Then::Delete},
        {"read between another program's truncation and its write", Then::EmptyAtTheRead},
    };
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            testsupport::TempFolder folder;
            const testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
            const QString path = w.path(folder);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            const QByteArray theirs = w.original + w.others;
            put(path, c.then == Then::EmptyAtTheRead ? QByteArray() : w.original);
            int renames = 0, empties = 0;
            const textfile::ScopedUpdateHook hook([&](const QString &file, textfile::Moment moment) {
                if (QFileInfo(file) != QFileInfo(path))
                    return;
                if (moment == textfile::Moment::AfterRename)
                    return;
                if (moment == textfile::Moment::ReadEmpty) {
                    if (empties++ == 0 && (c.then == Then::TruncateThenWrite || c.then == Then::EmptyAtTheRead))
                        rewriteInPlace(path, theirs);
                    return;
                }
                if (renames++ > 0 || c.then == Then::EmptyAtTheRead)
                    return;
                switch (c.then) {
                case Then::Rewrite:
                    rewriteInPlace(path, theirs);
                    break;
                case Then::TruncateThenWrite:
                case Then::TruncateForGood:
                    truncateInPlace(path);
                    break;
                case Then::ReplaceByRename:
                    replaceByRename(path, theirs);
                    break;
                case Then::Delete:
                    QFile::remove(path);
                    break;
                case Then::EmptyAtTheRead:
                    break;
                }
            });
            const QString message = w.change(path);
            const bool gone = c.then == Then::TruncateForGood || c.then == Then::Delete;
            if (gone && w.onNothing.startsWith("Failed")) {
                EXPECT_EQ(message, QString::fromUtf8(w.onNothing));
                continue;
            }
            EXPECT_EQ(message, QString());
            QByteArray expected = gone ? w.onNothing : theirs;
            if (!gone)
                expected.replace(w.oldValue, w.newValue);
            EXPECT_EQ(QString::fromUtf8(bytesOf(path)), QString::fromUtf8(expected));
        }
    }
}

// A companion ".lock" that is no lock file, as a program or another user may leave one beside the
// file: a pipe, a link to a pipe, a link to a device that never ends, a folder. No program holds it:
// the change is made under the lock on the file itself, and what is there stays as it was.
TEST(InPlaceWriters, ACompanionThatIsNoLockFileNeverStopsAChange)
{
    const struct {
        const char *what;
        bool (*make)(const QString &companion);
    } kinds[] = {
        {"a pipe", [](const QString &companion) { return ::mkfifo(QFile::encodeName(companion).constData(), 0666) == 0; }},
        {"a link to a pipe",
         [](const QString &companion) {
             return ::mkfifo(QFile::encodeName(companion + QStringLiteral(".roura")).constData(), 0666) == 0 &&
                    QFile::link(QFileInfo(companion).fileName() + QStringLiteral(".roura"), companion);
         }},
        {"a link to a device that never ends", [](const QString &companion) { return QFile::link(QStringLiteral("/dev/zero"), companion); }},
        {"a folder", [](const QString &companion) { return QDir().mkdir(companion); }},
    };
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        for (const auto &kind : kinds) {
            SCOPED_TRACE(kind.what);
            testsupport::TempFolder folder;
            const testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
            const QString path = w.path(folder);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            put(path, w.original);
            const QString companion = path + QStringLiteral(".lock");
            ASSERT_TRUE(kind.make(companion));
            const QByteArray before = testsupport::snapshot(companion);
            EXPECT_EQ(w.change(path), QString());
            QByteArray expected = w.original;
            expected.replace(w.oldValue, w.newValue);
            EXPECT_EQ(QString::fromUtf8(bytesOf(path)), QString::fromUtf8(expected));
            EXPECT_EQ(testsupport::snapshot(companion), before);
        }
    }
}

// The file reached through the user's own link into a folder whose name's bytes are not UTF-8 (an
// archive of another system's) is changed under the lock on the file the link leads to, which
// crudini and the like take too, and nothing is made under a name of U+FFFD.
TEST(InPlaceWriters, AFileBehindALinkIntoAFolderNamedNotInUtf8IsChangedUnderItsLock)
{
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        testsupport::TempFolder folder;
        const testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
        const QString path = w.path(folder);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray archive = QFile::encodeName(folder.path()) + "/archiv_\xe8";
        ASSERT_EQ(::mkdir(archive.constData(), 0700), 0);
        const auto removed = qScopeGuard([&] { testsupport::removeAll(archive); });
        const QByteArray target = archive + "/nastaveni.ini";
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, w.original.constData(), size_t(w.original.size())), w.original.size());
        ::close(fd);
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(path).constData()), 0);

        bool lockedAtTheRename = false;
        const textfile::ScopedUpdateHook hook([&](const QString &, textfile::Moment moment) {
            if (moment != textfile::Moment::BeforeRename)
                return;
            const int other = ::open(target.constData(), O_RDONLY | O_CLOEXEC);
            struct flock wanted {};
            wanted.l_type = F_RDLCK;
            wanted.l_whence = SEEK_SET;
            lockedAtTheRename = other >= 0 && ::fcntl(other, F_OFD_GETLK, &wanted) == 0 && wanted.l_type != F_UNLCK;
            if (other >= 0)
                ::close(other);
        });
        EXPECT_EQ(w.change(path), QString());
        EXPECT_TRUE(lockedAtTheRename);
        QByteArray expected = w.original;
        expected.replace(w.oldValue, w.newValue);
        EXPECT_EQ(QString::fromUtf8(bytesOf(path)), QString::fromUtf8(expected));
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(archive)));
    }
}

namespace {

// Another program writing keys of its own into the file, each once, in a process of its own.
struct OtherWriter {
    const char *name;
    bool locks; // takes a lock the program honours
    int keys;
    // The work of the other process; its exit code is the number of failures.
    int (*run)(const QString &path, int keys);
};

int runShell(const QString &script, const QString &path, int keys)
{
    const QByteArray s = script.toUtf8(), p = QFile::encodeName(path), n = QByteArray::number(keys);
    ::execl("/bin/sh", "sh", "-c", s.constData(), "sh", p.constData(), n.constData(), static_cast<char *>(nullptr));
    return 100;
}

QString otherKey(int i)
{
    return QStringLiteral("Klíč%1").arg(i);
}

QString otherValue(int i)
{
    return QStringLiteral("Žluťoučký kůň %1").arg(i);
}

const OtherWriter kOthers[] = {
    {"a second copy of the program", true, 300,
     [](const QString &path, int keys) {
         int failures = 0;
         for (int i = 0; i < keys; ++i) {
             try {
                 IniFile(path).writeString(QStringLiteral("Jiny"), otherKey(i), otherValue(i));
             } catch (const ini::EIniFileException &) {
                 ++failures;
             }
         }
         return failures;
     }},
    {"Qt's settings files", true, 300,
     [](const QString &path, int keys) {
         int failures = 0;
         QSettings settings(path, QSettings::IniFormat);
         for (int i = 0; i < keys; ++i) {
             // Qt escapes letters beyond ASCII in key names.
             settings.setValue(QStringLiteral("Jiny/Klic%1").arg(i), otherValue(i));
             settings.sync();
             failures += settings.status() == QSettings::NoError ? 0 : 1;
         }
         return failures;
     }},
    {"crudini", true, 100,
     [](const QString &path, int keys) {
         return runShell(QStringLiteral("i=0; while [ $i -lt $2 ]; do crudini --set \"$1\" Jiny \"Klíč$i\" \"Žluťoučký kůň $i\" || exit 1; "
                                        "i=$((i+1)); done"),
                         path, keys);
     }},
    {"sed -i", false, 300,
     [](const QString &path, int keys) {
         return runShell(QStringLiteral("i=0; while [ $i -lt $2 ]; do sed -i \"/^\\[Jiny\\]/a Klíč$i=Žluťoučký kůň $i\" \"$1\" || exit 1; "
                                        "i=$((i+1)); done"),
                         path, keys);
     }},
    {"Python's configparser, writing in place", false, 300,
     [](const QString &path, int keys) {
         return runShell(QStringLiteral("exec python3 -c '\n"
                                        "import configparser, sys\n"
                                        "for i in range(int(sys.argv[2])):\n"
                                        "    p = configparser.RawConfigParser(strict=False)\n"
                                        "    p.optionxform = str\n"
                                        "    p.read(sys.argv[1], encoding=\"utf-8\")\n"
                                        "    if not p.has_section(\"Jiny\"):\n"
                                        "        p.add_section(\"Jiny\")\n"
                                        "    p.set(\"Jiny\", \"Klíč%d\" % i, \"Žluťoučký kůň %d\" % i)\n"
                                        "    with open(sys.argv[1], \"w\", encoding=\"utf-8\") as f:\n"
                                        "        p.write(f)\n"
                                        "' \"$1\" \"$2\""),
                         path, keys);
     }},
};

// The program's keys are ASCII, as Qt's settings files keep other keys only so.
QString ownKey(int i)
{
    return QStringLiteral("Program%1").arg(i);
}

QString ownValue(int round)
{
    return QStringLiteral("Plzeň – kolo %1").arg(round);
}

bool hasProgram(const char *name)
{
    return ::system((QByteArray("command -v ") + name + " >/dev/null 2>&1").constData()) == 0;
}

} // namespace

// The program changes its keys of an INI file over and over while another program writes keys of
// its own into it: a second copy of the program, Qt's settings files and crudini, which take
// locks the program honours (the companion ".lock", a record lock on the file), lose nothing and
// make the program lose nothing; sed -i and Python's configparser writing in place take none, and
// keys written at the same moment may go (or the program's change is refused when the file keeps
// changing under it), but the file is never lost whole: the sections nobody changed stay. The
// counts are printed for each writer.
TEST(InPlaceWriters, OtherProgramsWritingTheFileAtTheSameTime)
{
    // The locks' usual wait gives up under a loaded machine's slow disk; what is tested here is
    // that every change is made under them.
    const testsupport::LongLockWait wait;
    for (const OtherWriter &other : kOthers) {
        SCOPED_TRACE(other.name);
        if (QByteArray(other.name) == "crudini" && !hasProgram("crudini"))
            GTEST_SKIP() << "crudini is not installed";
        if (QByteArray(other.name).startsWith("Python") && !hasProgram("python3"))
            GTEST_SKIP() << "python3 is not installed";
        testsupport::TempFolder folder;
        const QString path = folder.file(QStringLiteral("sdílený.ini"));
        put(path, "[Databaze]\nPopis=Plzeň – Škoda\nServer=srv/3051\n\n[Jiny]\n\n[Ledvor]\n");
        constexpr int kOwn = 20;
        QList<int> last(kOwn, -1);
        int writes = 0, failures = 0;
        testsupport::ForkedProcess writer([&] { return other.run(path, other.keys); });
        // At least one round of the program's keys, and on while the other program writes, up to a
        // bound: a writer waiting for the companion lock looks for it only now and then, and the
        // program taking it at once after each change would keep it from it.
        for (bool running = true; (running && writes < 300) || writes < kOwn; ++writes) {
            running = writer.running();
            const int key = writes % kOwn;
            try {
                IniFile(path).writeString(QStringLiteral("Ledvor"), ownKey(key), ownValue(writes));
                last[key] = writes;
            } catch (const ini::EIniFileException &) {
                ++failures;
            }
        }
        EXPECT_EQ(writer.wait(), 0);

        const IniFile ini(path);
        int theirsLost = 0, oursLost = 0;
        for (int i = 0; i < other.keys; ++i) {
            const QString key = QByteArray(other.name).startsWith("Qt") ? QStringLiteral("Klic%1").arg(i) : otherKey(i);
            theirsLost += ini.readString(QStringLiteral("Jiny"), key, QString()) == otherValue(i) ? 0 : 1;
        }
        for (int i = 0; i < kOwn; ++i)
            oursLost += ini.readString(QStringLiteral("Ledvor"), ownKey(i), QString()) == ownValue(last[i]) ? 0 : 1;
        const bool headerKept = ini.readString(QStringLiteral("Databaze"), QStringLiteral("Popis"), QString()) == QStringLiteral("Plzeň – Škoda") &&
                                ini.readString(QStringLiteral("Databaze"), QStringLiteral("Server"), QString()) == QStringLiteral("srv/3051");
        std::cout << "[ lost     ] " << other.name << ": " << theirsLost << " of its " << other.keys << " keys, " << oursLost
                  << " of the program's " << kOwn << " (" << writes << " writes, " << failures << " refused)"
                  << (headerKept ? "" : ", the section nobody changed") << std::endl;
        // A change the file keeps moving under is given up after a few tries and reported.
        if (other.locks) {
            EXPECT_EQ(theirsLost, 0);
            EXPECT_EQ(oursLost, 0);
            EXPECT_EQ(failures, 0);
            EXPECT_TRUE(headerKept) << bytesOf(path).constData();
        }
    }
}
