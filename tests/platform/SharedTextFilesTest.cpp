// INI files and registry hives as several programs share them: changes of several processes at
// once, Czech text in either 8-bit encoding, and files in forms the reader has to recognise.

#include "platform/data/TextCodec.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/textfile/TextFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using ini::IniFile;
using registry::Hive;
using registry::Registry;
using testsupport::inProcesses;

namespace {

// Encodes text for an 8-bit file. inWin1250 relies on this throwing for a character the encoding
// lacks, so text that may hold one has to be tested or filtered before it comes here.
QByteArray win1250(const QString &text)
{
    return db::toWin1250(text);
}

// The encoder is made without the WriteBom flag, so the bytes carry no byte-order mark and the
// reader has to tell the form from the content. Units go through as they are, which the case with
// an unpaired surrogate needs.
QByteArray utf16(QStringEncoder::Encoding encoding, const QString &text)
{
    return QStringEncoder(encoding)(text);
}

// Rounds count from 0, so the last one is 2 and leaves integers from 200 to 207 and texts ending
// in 2. The checks in iniLost and hiveLost work these out from the same constants.
constexpr int kRounds = 3;
constexpr int kKeys = 8;

// The process number is part of the name, so two processes never write the same key and a wrong
// value can't be another process's legitimate one. The accented letters send key names through the
// encoding as well as values.
QString sharedKey(int process, int i)
{
    return QStringLiteral("Proces%1_Klíč%2").arg(process).arg(i);
}

// The round is part of the text, so a value left over from an earlier round shows as a lost change
// instead of passing for the last one.
QString roundValue(int round)
{
    return QStringLiteral("Žluťoučký kůň %1").arg(round);
}

// One program's rounds on a shared INI file: keys of its own in a shared section (the even ones
// deleted again), a section of its own written and erased, except in the last round.
int iniRounds(const QString &path, int process)
{
    // Made inside the process that uses it: the processes have just the file and its lock in
    // common, no IniFile object.
    IniFile ini(path);
    int failures = 0;
    // Counts a refused change and goes on, so one refusal doesn't hide later ones. Another type of
    // exception is not caught here and ends the rounds.
    const auto attempt = [&](const std::function<void()> &change) {
        try {
            change();
        } catch (const ini::EIniFileException &) {
            ++failures;
        }
    };
    // No other process writes this section, so erasing it may take away nothing but this process's
    // own lines.
    const QString own = QStringLiteral("Proces %1").arg(process);
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kKeys; ++i) {
            // All processes add to and delete from this one section, so the lines around a key
            // keep moving between two changes of the same process. A change made on an outdated
            // copy of the file would drop a neighbour's key.
            attempt([&] { ini.writeString(QStringLiteral("Společná"), sharedKey(process, i), roundValue(round)); });
            // Round and key can both be read back from the number: round 2, key 3 gives 203.
            attempt([&] { ini.writeInteger(own, QStringLiteral("Klíč%1").arg(i), round * 100 + i); });
        }
        // Keys 0, 2, 4 and 6 go and are created again in the next round, while 1, 3, 5 and 7 are
        // overwritten where they exist. Both kinds of write are therefore mixed with the other
        // processes' changes.
        for (int i = 0; i < kKeys; i += 2)
            attempt([&] { ini.deleteKey(QStringLiteral("Společná"), sharedKey(process, i)); });
        // With three rounds the section is erased after rounds 0 and 1 and kept after round 2, so
        // iniLost has final values to compare.
        if (round + 1 < kRounds)
            attempt([&] { ini.eraseSection(own); });
    }
    return failures;
}

// Works out from the constants what the file must hold once all processes have ended and returns
// what differs. An empty list means nothing was lost; otherwise the entries name the keys for the
// failure message.
QStringList iniLost(const QString &path, int processes)
{
    QStringList lost;
    IniFile ini(path);
    // Passed as the default of readString. No process writes this text, so an absent key can't be
    // confused with a stored value.
    const QString missing = QStringLiteral("<chybí>");
    for (int p = 0; p < processes; ++p) {
        for (int i = 0; i < kKeys; ++i) {
            const QString shared = ini.readString(QStringLiteral("Společná"), sharedKey(p, i), missing);
            // An odd key must hold the last round's text and an even one must be gone: key 3 reads
            // "Žluťoučký kůň 2", key 4 reads the marker for a missing key. A deleted key that came
            // back is reported just like a lost one.
            if (shared != (i % 2 ? roundValue(kRounds - 1) : missing))
                lost << sharedKey(p, i) + QLatin1Char('=') + shared;
            // The default -1 lies outside the expected 200 to 207, so a missing integer fails the
            // comparison below.
            const qint32 own = ini.readInteger(QStringLiteral("Proces %1").arg(p), QStringLiteral("Klíč%1").arg(i), -1);
            if (own != (kRounds - 1) * 100 + i)
                lost << QStringLiteral("Proces %1/Klíč%2=%3").arg(p).arg(i).arg(own);
        }
    }
    // This line was in the file before the processes started and none of them touches it. Its dash
    // and accented letters also show whether the old bytes were kept in their encoding.
    if (ini.readString(QStringLiteral("Databáze"), QStringLiteral("Popis"), missing) != QStringLiteral("Plzeň – Škoda"))
        lost << QStringLiteral("Databáze/Popis");
    return lost;
}

// Does to a hive what iniRounds does to an INI file, with keys in place of sections. The returned
// count must be 0 for the test to pass.
int hiveRounds(int process)
{
    int failures = 0;
    // A registry call can fail in two ways, by returning false or by throwing, and both count as
    // one failure. The change passed in therefore has to return a bool.
    const auto attempt = [&](const std::function<bool()> &change) {
        try {
            failures += change() ? 0 : 1;
        } catch (const registry::ERegistryException &) {
            ++failures;
        }
    };
    // A key for this process alone. It can be deleted whole between rounds without touching the
    // values of the others.
    const QString own = QStringLiteral("\\Software\\Korvel\\Proces %1").arg(process);
    for (int round = 0; round < kRounds; ++round) {
        // New objects in each round, because the key that mine had open is deleted at the end of
        // the round before. Opening with true as the second argument creates the key again.
        Registry shared, mine;
        attempt([&] { return shared.openKey(QStringLiteral("\\Software\\Korvel\\Společná"), true); });
        attempt([&] { return mine.openKey(own, true); });
        for (int i = 0; i < kKeys; ++i) {
            // Both writes make one attempt: if the first throws, the second is skipped and the
            // pair counts as a single failure. Writes report trouble by throwing, hence the plain
            // true at the end.
            attempt([&] {
                shared.writeString(sharedKey(process, i), roundValue(round));
                mine.writeInteger(QStringLiteral("Klíč%1").arg(i), round * 100 + i);
                return true;
            });
        }
        for (int i = 0; i < kKeys; i += 2)
            attempt([&] { return shared.deleteValue(sharedKey(process, i)); });
        // Deleted through a separate object while mine still has the key open. As in iniRounds,
        // the last round leaves its values for the check.
        if (round + 1 < kRounds)
            attempt([&] { return Registry().deleteKey(own); });
    }
    return failures;
}

// The counterpart of iniLost for a hive: the same expected values, but presence is asked for
// explicitly, since the reads here take no default.
QStringList hiveLost(int processes)
{
    QStringList lost;
    Registry shared;
    // Without the shared key there is nothing to look values up in, so its name is the whole
    // answer.
    if (!shared.openKey(QStringLiteral("\\Software\\Korvel\\Společná"), false))
        return {QStringLiteral("Společná")};
    for (int p = 0; p < processes; ++p) {
        Registry mine;
        const bool opened = mine.openKey(QStringLiteral("\\Software\\Korvel\\Proces %1").arg(p), false);
        for (int i = 0; i < kKeys; ++i) {
            const QString key = sharedKey(p, i);
            // The conditional binds more loosely than ||, so an odd key gets the whole first test,
            // present with the last round's text, and an even key fails as soon as it exists.
            if (i % 2 ? !shared.valueExists(key) || shared.readString(key) != roundValue(kRounds - 1) : shared.valueExists(key))
                lost << key;
            const QString own = QStringLiteral("Klíč%1").arg(i);
            // The order matters: the value is read only if the key could be opened and the value
            // is there. A missing value becomes an entry in the list instead of an error from the
            // read.
            if (!opened || !mine.valueExists(own) || mine.readInteger(own) != (kRounds - 1) * 100 + i)
                lost << QStringLiteral("Proces %1/%2").arg(p).arg(own);
        }
    }
    // This key was in the hive before the processes started, as another program's data, and must
    // come through all the rewriting unchanged.
    Registry other;
    if (!other.openKey(QStringLiteral("\\Software\\Jiná firma"), false) || other.readString(QStringLiteral("Popis")) != QStringLiteral("Plzeň – Škoda"))
        lost << QStringLiteral("Jiná firma/Popis");
    return lost;
}

} // namespace

// Two and four processes writing, deleting and erasing in one file lose nothing that was reported
// written, nor the other program's lines.
TEST(SharedTextFiles, ProcessesChangingOneFileLoseNothing)
{
    // The lock's usual wait gives up under a loaded machine's slow disk; what is tested here is
    // that every change is made under it.
    const testsupport::LongLockWait wait;
    // The texts also steer the test: one beginning with "INI" selects the INI branch, and one
    // containing "link" makes the symbolic link. Rewording them can switch a case off without a
    // failure.
    for (const char *kind : {"INI", "INI, every other process through a link of the user's own", "hive"}) {
        for (int processes : {2, 4}) {
            SCOPED_TRACE(QStringLiteral("%1, %2 processes").arg(QLatin1String(kind)).arg(processes).toStdString());
            testsupport::TempFolder folder;
            // Set before hiveFile is asked for the path and before the processes start, so that
            // they all work on a hive inside the temporary folder.
            testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
            const bool isIni = QByteArray(kind).startsWith("INI");
            const QString path = isIni ? folder.file(QStringLiteral("Ledvor.ini")) : registry::hiveFile(Hive::CurrentUser);
            // The INI file starts in Windows-1250 with CR LF and the hive in UTF-8 with LF, so the
            // concurrent changes also have to keep two different forms. The first lines belong to
            // nobody in the test and must survive.
            testsupport::putFile(path, isIni ? win1250(QStringLiteral("; Nastavení – Účetnictví\r\n[Databáze]\r\nPopis=Plzeň – Škoda\r\n"))
                            : QStringLiteral("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Jiná firma]\n"
                                             "\"Popis\"=\"Plzeň – Škoda\"\n")
                                  .toUtf8());
            QString link = path;
            // Odd processes open the file under this second name. Changes through both names must
            // land in one file: iniLost reads by the real path, so a link replaced by a file of
            // its own would show up as lost keys.
            if (QByteArray(kind).contains("link")) {
                link = folder.file(QStringLiteral("Odkaz na nastavení.ini"));
                ASSERT_TRUE(QFile::link(path, link));
            }
            // Without a link, link equals path and the choice by p makes no difference. Each
            // process returns its number of failures, which becomes its element of the vector.
            const std::vector<int> failures = inProcesses(
                processes, [&](int p) { return isIni ? iniRounds(p % 2 ? link : path, p) : hiveRounds(p); });
            // First that no change was refused: a refused one could otherwise be taken for a lost
            // one in the check that follows.
            EXPECT_EQ(failures, std::vector<int>(size_t(processes), 0));
            // Compared as joined text so that a failure prints the names of the lost keys, not
            // just a count.
            EXPECT_EQ((isIni ? iniLost(path, processes) : hiveLost(processes)).join(QStringLiteral(", ")).toStdString(), "");
            // Once all processes have ended, no lock file may remain beside the data.
            EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
        }
    }
}

namespace {

// Deletes a file once, as another program does, as soon as someone has read it (closed it
// without writing); gives up after ten seconds.
class DeleteAfterRead {
public:
    // Watches the folder, not the file, because events from a folder carry the file's name. The
    // watch is set before the thread starts and before the constructor returns, so a read that
    // comes right after can't be missed.
    explicit DeleteAfterRead(const QString &path)
        : fPath(QFile::encodeName(path)), fName(QFile::encodeName(QFileInfo(path).fileName())),
          fFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        ::inotify_add_watch(fFd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_CLOSE_NOWRITE);
        // Started last, when the path, the name and the descriptor that run uses are already in
        // place.
        fThread = std::thread([this] { run(); });
    }
    // Waits for the thread before closing the descriptor, as run still polls and reads it. If
    // nobody reads the file, this is where the test waits out the ten seconds.
    ~DeleteAfterRead()
    {
        fThread.join();
        ::close(fFd);
    }
    // Stays false until the unlink has succeeded. It is asked after the write has returned, when
    // the deletion must already have happened for the test to mean anything.
    bool deleted() const { return fDeleted; }

private:
    void run()
    {
        // A hundred polls of 100 ms give the ten seconds. A round that ends early because of some
        // other file's event still counts as 100 ms, so the limit can come sooner but not
        // noticeably later.
        for (int waited = 0; waited < 10000; waited += 100) {
            pollfd p{fFd, POLLIN, 0};
            // Zero is a timeout and a negative result an error; both just use up one round.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            // The kernel fills this with inotify_event records that are read in place below, so
            // the buffer needs their alignment.
            alignas(inotify_event) char buffer[4096];
            // One read may bring several events. On an error n is -1 and the loop below is not
            // entered.
            const ssize_t n = ::read(fFd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // An event without a name has len 0 and is passed over. The name is padded with
                // NULs, which the comparison with a C string ignores.
                if (event->len > 0 && fName == event->name) {
                    // Deletes once and ends the thread, so the file that the write under test
                    // creates afterwards is left alone.
                    fDeleted = ::unlink(fPath.constData()) == 0;
                    return;
                }
                // Records vary in length: the name follows the fixed part and len includes its
                // padding.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    QByteArray fPath, fName;
    int fFd;
    // Written by the thread and read by the test while the thread may still run, hence atomic.
    std::atomic<bool> fDeleted{false};
    std::thread fThread;
};

// Enough lines that reading takes a while, so the deletion comes before the write.
QByteArray padding()
{
    // About 33 bytes a line, so 60000 lines come to just under 2 MB. They are comments and take no
    // part in the values compared.
    QByteArray lines;
    for (int i = 0; i < 60000; ++i)
        lines += "; řádek " + QByteArray::number(i) + " jiného programu\n";
    return lines;
}

} // namespace

// A file another program deletes between our read and our write is not brought back with what it
// held: the change is made on what is there at the write.
TEST(SharedTextFiles, AFileDeletedWhileChangedIsNotBroughtBack)
{
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    {
        SCOPED_TRACE("INI");
        const QString path = folder.file(QStringLiteral("server.ini"));
        testsupport::putFile(path, "[IBServer]\nDatabase=old.fdb\nPassword=065066067\n" + padding());
        // Made before the watcher, so the read that sets off the deletion happens during
        // writeString and not while the object is set up.
        IniFile ini(path);
        DeleteAfterRead other(path);
        ini.writeString(QStringLiteral("IBServer"), QStringLiteral("Database"), QStringLiteral("new.fdb"));
        // Unless the file really was deleted in between, the comparison below would prove nothing.
        ASSERT_TRUE(other.deleted());
        // Just the section and the changed key: Password and the padding were in the copy read
        // before the deletion and must not return with the write.
        EXPECT_EQ(testsupport::fileBytes(path), QByteArray("[IBServer]\nDatabase=new.fdb\n"));
    }
    {
        SCOPED_TRACE("hive");
        const QString path = registry::hiveFile(Hive::CurrentUser);
        testsupport::putFile(path, "[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]\n\"Database\"=\"old.fdb\"\n\"Password\"=\"065066067\"\n" + padding());
        Registry reg;
        // Opened while the watcher doesn't exist yet, so that this read doesn't trigger the
        // deletion. The key is open when the file disappears.
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), false));
        // The lambda limits the watcher's life: its thread has ended and its descriptor is closed
        // before the checks below read the hive again.
        const QString raised = [&] {
            DeleteAfterRead other(path);
            const QString message = testsupport::raisedMessage([&] { reg.writeString(QStringLiteral("Database"), QStringLiteral("new.fdb")); });
            EXPECT_TRUE(other.deleted());
            return message;
        }();
        // The key went with the file: the write has no key to go into.
        EXPECT_EQ(raised, QStringLiteral("Failed to set data for 'Database'"));
        // The failed write must not have restored the old content, neither the other value nor the
        // key itself.
        EXPECT_FALSE(testsupport::fileBytes(path).contains("Password"));
        EXPECT_FALSE(reg.keyExists(QStringLiteral("\\Software\\Korvel\\Ledvor")));
    }
}

namespace {

// A word Windows-1250 holds.
bool inWin1250(const QString &word)
{
    // Tries the encoding and takes an exception of whatever type to mean that some character has
    // no byte there.
    try {
        win1250(word);
        return true;
    } catch (...) {
        return false;
    }
}

// Stateless makes a sequence cut off at the end an error; a decoder that keeps state would wait
// for the rest in a next call.
bool validUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's call operator gives a proxy that decodes when it is converted to a QString.
    // This assignment is what does the work, so it has to come before hasError although the text
    // itself isn't needed.
    const QString read = decoder(bytes);
    return !decoder.hasError();
}

// The words of the Czech dictionary whose Windows-1250 bytes are valid UTF-8 ("Píšťala").
QStringList wordsValidAsUtf8(const QStringList &words)
{
    // In "Píšťala" the letters í, š and ť are the bytes ED 9A 9D in Windows-1250. UTF-8 reads the
    // same three as one character, U+D69D, so the bytes alone don't settle the encoding.
    QStringList result;
    for (const QString &word : words) {
        // Asked first because win1250 throws for a word it can't hold.
        if (!inWin1250(word))
            continue;
        if (validUtf8(win1250(word)))
            result << word;
    }
    return result;
}

QStringList czechWords()
{
    // Loaded on the first call and kept, as several tests and helpers go through the whole
    // dictionary.
    static const QStringList words = testsupport::czechWords();
    return words;
}

// Every word of the dictionary as it is spelt, Capitalised and in capitals: Czech capitals are
// where Windows-1250 bytes read most often as other valid UTF-8 ("BĚŽEC", "BANGLADÉŠ").
QStringList czechForms()
{
    // Built once for the process. The order follows the dictionary, so an index means the same
    // word in each use.
    static const QStringList forms = [] {
        QStringList all;
        QSet<QString> seen;
        for (const QString &word : czechWords()) {
            // A word's own spelling often equals one of the made forms, as with a word in small
            // letters throughout and none to raise but the first. The set keeps each form once,
            // whichever word it came from.
            for (const QString &form : {word, word.left(1).toUpper() + word.mid(1).toLower(), word.toUpper()})
                if (!seen.contains(form)) {
                    seen.insert(form);
                    all << form;
                }
        }
        return all;
    }();
    return forms;
}

// The forms of each word as values of lines: the three forms of a word share a line, except a form
// whose Windows-1250 bytes are valid UTF-8, which has a line of its own (a line is read in one
// encoding, so another form beside it would decide for it).
QStringList czechFormLines()
{
    // With "píšťala", the forms "píšťala" and "Píšťala" each get a line, since ED 9A 9D is valid
    // UTF-8. "PÍŠŤALA" goes to the shared line: its CD 8A 8D ends in a stray continuation byte.
    QStringList lines, shared;
    QSet<QString> seen;
    for (const QString &word : czechWords()) {
        shared.clear();
        for (const QString &form : {word, word.left(1).toUpper() + word.mid(1).toLower(), word.toUpper()}) {
            if (seen.contains(form))
                continue;
            seen.insert(form);
            // inWin1250 guards the call of win1250. A form outside Windows-1250 joins the shared
            // line, and the Windows-1250 run of the test then leaves that whole line out.
            if (inWin1250(form) && validUtf8(win1250(form)))
                lines << form;
            else
                shared << form;
        }
        // Empty when each form of the word had a line of its own or came up with an earlier word;
        // an empty value must not be added.
        if (!shared.isEmpty())
            lines << shared.join(QLatin1Char(' '));
    }
    return lines;
}

} // namespace

// Every word of the Czech dictionary with a letter beyond ASCII, as spelt, Capitalised and in
// capitals, reads back as written from an INI file and a hive in Windows-1250 and in UTF-8, and a new line goes into each file in its encoding.
TEST(SharedTextFiles, CzechWordsReadAsWrittenInEitherEncoding)
{
    const QStringList words = czechFormLines();
    // Stops here when the dictionary is missing: with few or no words the loops below would pass
    // without testing anything.
    ASSERT_GT(words.size(), 100000) << "the Czech dictionary (Debian package hunspell-cs) is not installed";
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    for (bool isWin1250 : {true, false}) {
        SCOPED_TRACE(isWin1250 ? "Windows-1250" : "UTF-8");
        // Throws for text Windows-1250 can't hold, which is why the words are filtered into used
        // before they are encoded.
        const auto encoded = [&](const QString &text) { return isWin1250 ? win1250(text) : text.toUtf8(); };
        QStringList used;
        for (const QString &word : words)
            if (!isWin1250 || inWin1250(word))
                used << word;
        {
            SCOPED_TRACE("INI");
            const QString path = folder.file(QStringLiteral("slova.ini"));
            // The file is put together byte by byte instead of with IniFile, so a mistake shared
            // by its reader and writer can't cancel itself out.
            QByteArray bytes = encoded(QStringLiteral("[Slova]\r\n"));
            for (qsizetype i = 0; i < used.size(); ++i)
                bytes += encoded(QStringLiteral("s%1=%2\r\n").arg(i).arg(used[i]));
            testsupport::putFile(path, bytes);
            IniFile ini(path);
            const QStringList values = ini.readSectionValues(QStringLiteral("Slova"));
            // An assertion that ends the test, because the loop below indexes values with the
            // positions of used.
            ASSERT_EQ(values.size(), used.size());
            int wrong = 0;
            // wrong goes up for each mismatch, but a message comes only for the first ten; with
            // over 100000 lines a general fault would flood the output.
            for (qsizetype i = 0; i < used.size(); ++i)
                if (values[i] != QStringLiteral("s%1=%2").arg(i).arg(used[i]) && ++wrong <= 10)
                    ADD_FAILURE() << values[i].toStdString() << " instead of " << used[i].toStdString();
            EXPECT_EQ(wrong, 0);
            // In Windows-1250 the value alone is ambiguous, but the key settles it: é is E9 and is
            // followed by "=", which can't continue a UTF-8 sequence.
            ini.writeString(QStringLiteral("Slova"), QStringLiteral("Nové"), QStringLiteral("Píšťala"));
            // Compares the whole file, so one changed byte in the old lines fails the test as
            // surely as a new line in the other encoding.
            EXPECT_EQ(testsupport::fileBytes(path), bytes + encoded(QStringLiteral("Nové=Píšťala\r\n")));
        }
        {
            SCOPED_TRACE("hive");
            // A hundred values a key: a key's values are looked up one by one.
            const QString path = registry::hiveFile(Hive::CurrentUser);
            QByteArray bytes;
            // Value names keep counting across keys while the key is i / 100: number 250 is "s250"
            // in the key Slova\2.
            for (qsizetype i = 0; i < used.size(); ++i) {
                if (i % 100 == 0)
                    bytes += encoded(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Slova\\%1]\n").arg(i / 100));
                bytes += encoded(QStringLiteral("\"s%1\"=\"%2\"\n").arg(i).arg(used[i]));
            }
            testsupport::putFile(path, bytes);
            Registry reg;
            int wrong = 0;
            for (qsizetype i = 0; i < used.size(); ++i) {
                if (i % 100 == 0) {
                    ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Slova\\%1").arg(i / 100), false));
                    // The last key may hold fewer than a hundred values, which is what the minimum
                    // allows for.
                    ASSERT_EQ(reg.valueNames().size(), qMin(qsizetype(100), used.size() - i));
                }
                const QString read = reg.readString(QStringLiteral("s%1").arg(i));
                if (read != used[i] && ++wrong <= 10)
                    ADD_FAILURE() << read.toStdString() << " instead of " << used[i].toStdString();
            }
            EXPECT_EQ(wrong, 0);
            // reg still has the last key open, and that key is also the last in the file. The new
            // line therefore belongs at the very end, as the comparison expects.
            reg.writeString(QStringLiteral("Nové"), QStringLiteral("Píšťala"));
            EXPECT_EQ(testsupport::fileBytes(path), bytes + encoded(QStringLiteral("\"Nové\"=\"Píšťala\"\n")));
        }
    }
}

// Each form of a word whose Windows-1250 bytes are valid UTF-8, alone in a small INI file as a
// database path, reads as written in either encoding, and the file's new lines are UTF-8 (a file
// that is valid UTF-8 stays so) while the old line keeps reading as written; so do all of them in a
// hive, a value each.
TEST(SharedTextFiles, WordsWhoseWindows1250IsValidUtf8ReadAsWritten)
{
    const QStringList words = wordsValidAsUtf8(czechForms());
    // The lower bound catches a missing dictionary. The upper one catches a selection that lets
    // through far more words than those with the double reading.
    ASSERT_GE(words.size(), 500) << "the Czech dictionary (Debian package hunspell-cs) is not installed";
    ASSERT_LT(words.size(), 2000);
    // Known examples that must be in the list. In "BĚŽEC" the letters Ě and Ž are the bytes CC 8E,
    // a complete two-byte UTF-8 sequence.
    for (const char *word : {"píšťala", "BĚŽEC", "LÍŠKA", "KNÍŽE", "BATŮŽEK", "BANGLADÉŠ", "MATEŘŠTINA", "VÝŠEK", "ERÖŠ"})
        ASSERT_TRUE(words.contains(QString::fromUtf8(word))) << word;
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString iniPath = folder.file(QStringLiteral("server.ini"));
    const QString hivePath = registry::hiveFile(Hive::CurrentUser);
    // Gives the path with single backslashes, as an INI file stores it and as a hive read returns
    // it.
    const auto path = [](const QString &word) { return QStringLiteral("C:\\Data\\%1.fdb").arg(word); };
    for (bool isWin1250 : {true, false}) {
        const auto encoded = [&](const QString &text) { return isWin1250 ? win1250(text) : text.toUtf8(); };
        int wrong = 0;
        for (const QString &word : words) {
            SCOPED_TRACE((word + (isWin1250 ? QStringLiteral(" in Windows-1250") : QStringLiteral(" in UTF-8"))).toStdString());
            const QString database = path(word);
            // In the Windows-1250 run the ambiguous word is the only text beyond ASCII, so no
            // other line helps the reader to decide.
            const QByteArray ini = encoded(QStringLiteral("[IBServer]\r\nDatabase=%1\r\n").arg(database));
            testsupport::putFile(iniPath, ini);
            IniFile file(iniPath);
            const QString read = file.readString(QStringLiteral("IBServer"), QStringLiteral("Database"), QString());
            file.writeString(QStringLiteral("IBServer"), QStringLiteral("Server"), QStringLiteral("Plzeň"));
            // Three things must hold: the word was read right, the new line was added in UTF-8
            // with the old bytes untouched, and the word still reads the same now that a clearly
            // UTF-8 line stands in the file.
            const bool right = read == database && testsupport::fileBytes(iniPath) == ini + QStringLiteral("Server=Plzeň\r\n").toUtf8() &&
                               file.readString(QStringLiteral("IBServer"), QStringLiteral("Database"), QString()) == database;
            if (!right && ++wrong <= 20)
                ADD_FAILURE() << read.toStdString() << " instead of " << database.toStdString();
        }
        EXPECT_EQ(wrong, 0) << "of " << words.size();

        SCOPED_TRACE(isWin1250 ? "hive in Windows-1250" : "hive in UTF-8");
        QByteArray hive = encoded(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]\n"));
        // All words go into one key here, with backslashes doubled as the hive format wants:
        // C:\Data becomes C:\\Data in the file.
        for (qsizetype i = 0; i < words.size(); ++i)
            hive += encoded(QStringLiteral("\"d%1\"=\"%2\"\n").arg(i).arg(QString(path(words[i])).replace(QLatin1Char('\\'), QStringLiteral("\\\\"))));
        testsupport::putFile(hivePath, hive);
        Registry reg;
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), false));
        wrong = 0;
        for (qsizetype i = 0; i < words.size(); ++i) {
            const QString read = reg.readString(QStringLiteral("d%1").arg(i));
            if (read != path(words[i]) && ++wrong <= 20)
                ADD_FAILURE() << read.toStdString() << " instead of " << path(words[i]).toStdString();
        }
        EXPECT_EQ(wrong, 0);
        reg.writeString(QStringLiteral("Server"), QStringLiteral("Plzeň"));
        // The new line is UTF-8 in both runs, because a hive of such words alone is valid UTF-8
        // even when it was encoded in Windows-1250.
        EXPECT_EQ(testsupport::fileBytes(hivePath), hive + QStringLiteral("\"Server\"=\"Plzeň\"\n").toUtf8());
        // A second object opened after the write has to get the old values from the changed file,
        // not from anything the first one holds. Every 97th value is enough: with fewer than 2000
        // words that is at most 21 reads.
        Registry again;
        ASSERT_TRUE(again.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), false));
        for (qsizetype i = 0; i < words.size(); i += 97)
            EXPECT_EQ(again.readString(QStringLiteral("d%1").arg(i)), path(words[i]));
    }
}

namespace {

// Pairs of a name and its text in UTF-8. The name doubles as the INI key, so it has to stay unique
// and free of "=". An example of the double reading: the μ in "10μA" is CE BC, which Windows-1250
// reads as "ÎĽ".
const char *const kOtherLanguages[][2] = {
    {"Czech", "Příliš žluťoučký kůň úpěl ďábelské ódy, Píšťala a Úžice"},
    {"Slovak", "Kŕdeľ šťastných ďatľov učí pri ústí Váhu mĺkveho koňa obhrýzať kôru."},
    {"German", "Falsches Üben von Xylophonmusik quält jeden größeren Zwerg."},
    {"Polish", "Pchnąć w tę łódź jeża lub ośm skrzyń fig; Zażółć gęślą jaźń."},
    {"Ukrainian", "Чуєш їх, доцю, га? Кумедна ж ти, прощайся без ґольфів! Qt-бібліотека"},
    {"Russian", "Съешь же ещё этих мягких французских булок, да выпей чаю. Windows-сервер"},
    {"Greek", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Το Qt σε Linux."},
    {"Chinese", "我能吞下玻璃而不伤身体。使用Qt框架编写程序，在Windows系统上运行。"},
    // Each of these is also valid Windows-1250 ("10ÎĽA", "cĚŚaj", "hÇŽo", "ČšARA", "bÉŞt").
    {"Czech decomposed", "c\u030Caj r\u030Cepa Plzen\u030C ku\u030An\u030C Z\u030Ce"},
    {"Pinyin", "hǎo"},
    {"Pinyin sentence", "Nǐ hǎo"},
    {"Romanian", "Știință și țară"},
    {"Romanian capitals", "ȚARA"},
    {"Vietnamese", "Tiếng Việt có dấu, Hà Nội"},
    {"IPA", "bɪt pʊt ɛ ə"},
    {"Micro ampere", "10μA"},
    {"Micro second", "5μs"},
    {"Micrometre", "μm"},
    {"Sum", "Σx"},
    {"Ohm metre", "3Ωm"},
    {"Wavelength", "λ=5nm"},
    {"Alpha", "α-částice"},
};

} // namespace

// UTF-8 lines in the languages people write settings in read as UTF-8 in a UTF-8 file and beside
// Windows-1250 lines; written into either file, they read back as written.
TEST(SharedTextFiles, Utf8LinesOfOtherLanguagesReadAsUtf8)
{
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString path = folder.file(QStringLiteral("jazyky.ini"));
    // The same UTF-8 lines are read twice: after a plain ASCII header, and after a comment whose
    // Windows-1250 bytes are not valid UTF-8, where the reader has to decide line by line.
    for (const QByteArray &head : {QByteArray("[Jazyky]\n"), win1250(QStringLiteral("; Účetnictví – Plzeň\n[Jazyky]\n"))}) {
        // "[Jazyky]" and its line end are 9 bytes, so a longer head is the one with the
        // Windows-1250 comment.
        SCOPED_TRACE(head.size() > 9 ? "beside Windows-1250 lines" : "UTF-8 file");
        QByteArray bytes = head;
        for (const auto &[language, text] : kOtherLanguages)
            bytes += QByteArray(language) + "=" + text + "\n";
        testsupport::putFile(path, bytes);
        IniFile ini(path);
        for (const auto &[language, text] : kOtherLanguages)
            EXPECT_EQ(ini.readString(QStringLiteral("Jazyky"), QString::fromLatin1(language), QString()), QString::fromUtf8(text)) << language;
        // The writes pile up in one file, so each new line is added beside those of the languages
        // before it and read back at once.
        for (const auto &[language, text] : kOtherLanguages) {
            const QString key = QStringLiteral("Nový ") + QString::fromLatin1(language);
            ini.writeString(QStringLiteral("Jazyky"), key, QString::fromUtf8(text));
            EXPECT_EQ(ini.readString(QStringLiteral("Jazyky"), key, QString()), QString::fromUtf8(text)) << language;
        }
    }
    for (const auto &[language, text] : kOtherLanguages) {
        const QString value = QString::fromUtf8(text);
        // A hive for each language: the comment is Windows-1250 and the value line beside it
        // UTF-8, so one file holds both encodings.
        testsupport::putFile(registry::hiveFile(Hive::CurrentUser),
            win1250(QStringLiteral("; Účetnictví\n[HKEY_CURRENT_USER\\Software\\Jazyky]\n")) + "\"Text\"=\"" + text + "\"\n");
        Registry reg;
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Jazyky"), false));
        EXPECT_EQ(reg.readString(QStringLiteral("Text")), value) << language;
        reg.writeString(QStringLiteral("Nový"), value);
        EXPECT_EQ(reg.readString(QStringLiteral("Nový")), value) << language;
    }
}

// The encoding of new lines: UTF-8 in a file that is valid UTF-8 (its old lines keep reading as
// they did), else that of the file's unambiguous lines (those only one encoding reads); a value
// whose line would read back as other text is refused and the file stays as it was.
TEST(SharedTextFiles, NewLinesFollowTheFilesEncodingAndUnwritableValuesAreRefused)
{
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString path = folder.file(QStringLiteral("server.ini"));
    struct Case {
        const char *name;
        QByteArray before;
        // The encoding expected for everything a write adds; the old bytes are expected unchanged
        // in either case.
        bool newLinesWin1250;
    } cases[] = {
        {"Windows-1250 with a line that is valid UTF-8 (\"Ă©\")",
         win1250(QStringLiteral("[Databáze]\nPopis=Plzeň\nZnak=Ă©\n")), true},
        {"only lines that both encodings read, read as Windows-1250: valid UTF-8 as a whole",
         win1250(QStringLiteral("[IBServer]\nDatabase=C:\\Data\\Píšťala.fdb\n")), false},
        {"only lines that both encodings read, read as UTF-8", QStringLiteral("[Osoba]\nJmeno=žluťoučký\n").toUtf8(), false},
        {"UTF-8 with one Windows-1250 line",
         QStringLiteral("[Osoba]\nJmeno=Plzeň Říčany\nUlice=Dlouhá Řečkovice\nObec=Dlouhá\n").toUtf8() + win1250(QStringLiteral("Mesto=Plzeň\n")), false},
        {"a line written in UTF-8 that Windows-1250 cannot hold",
         win1250(QStringLiteral("[Osoba]\nMesto=Plzeň\n")) + QStringLiteral("Jmeno=Søren Łódź 東京\n").toUtf8(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::putFile(path, c.before);
        IniFile ini(path);
        // The section doesn't exist yet, so a blank line, a header and the key are added at the
        // end. The Ž of "Žďár" is the lone byte 8E in Windows-1250, which makes the two encodings
        // easy to tell apart in the result.
        ini.writeString(QStringLiteral("Nová"), QStringLiteral("Obec"), QStringLiteral("Žďár"));
        const QString added = QStringLiteral("\n[Nová]\nObec=Žďár\n");
        EXPECT_EQ(testsupport::fileBytes(path), c.before + (c.newLinesWin1250 ? win1250(added) : added.toUtf8()));
        // Lines were added only at the end, so index i means the same line in both documents.
        // Comparing decoded text shows that a new line doesn't change how an old one is read,
        // which equal bytes alone would not prove.
        const textfile::Document old = textfile::parse(c.before), now = textfile::parse(testsupport::fileBytes(path));
        for (qsizetype i = 0; i < old.size(); ++i)
            EXPECT_EQ(now.text(i), old.text(i));

        const QByteArray before = testsupport::fileBytes(path);
        // In UTF-8 the odd character of the first value is ED 9A 9D, which would be read back as
        // "íšť" and turn the path into "Píšťala". In the second it is E1 9A 9D, which would read
        // as "ášť", giving "zvlášť".
        for (const char *unwritable : {"C:\\Data\\P횝ala.fdb", "zvl᚝"}) {
            EXPECT_THROW(ini.writeString(QStringLiteral("Nová"), QStringLiteral("Cesta"), QString::fromUtf8(unwritable)),
                         ini::EIniFileException)
                << unwritable;
        }
        EXPECT_EQ(testsupport::fileBytes(path), before);
    }

    // The ň of "Plzeň" is F2 followed by a quote, which is not UTF-8, so this hive is plainly
    // Windows-1250.
    testsupport::putFile(registry::hiveFile(Hive::CurrentUser), win1250(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Korvel]\n\"Popis\"=\"Plzeň\"\n")));
    const QByteArray hive = testsupport::fileBytes(registry::hiveFile(Hive::CurrentUser));
    Registry reg;
    ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Korvel"), false));
    // The registry reports the refusal with its own message, naming the value and not the
    // encoding.
    EXPECT_EQ(testsupport::raisedMessage([&] { reg.writeString(QStringLiteral("Cesta"), QStringLiteral("C:\\Data\\P횝ala.fdb")); }),
              QStringLiteral("Failed to set data for 'Cesta'"));
    // A key name has the same double reading as a value. Creating such a key is refused by
    // returning false, without an exception.
    EXPECT_FALSE(reg.openKey(QStringLiteral("\\Software\\P횝ala"), true));
    EXPECT_EQ(testsupport::fileBytes(registry::hiveFile(Hive::CurrentUser)), hive);
}

namespace {

// A file in one of the forms the reader has to recognise, and what a change makes of it.
struct Form {
    const char *name;
    QByteArray ini, iniAfter;   // INI: before and after Database=new.fdb and Server=Plzeň
    QByteArray hive, hiveAfter; // hive: before and after "Lhuta"=16 and "Server"="Plzeň"
};

// Writes each text once with bare CR and derives the other forms from it, so the forms differ only
// in encoding and line ends.
QList<Form> forms()
{
    const QString ini = QStringLiteral("; Nastavení\r[IBServer]\rDatabase=old.fdb\rPassword=065066067\r");
    const QString iniAfter = QStringLiteral("; Nastavení\r[IBServer]\rDatabase=new.fdb\rPassword=065066067\rServer=Plzeň\r");
    const QString hive = QStringLiteral("Windows Registry Editor Version 5.00\r\r[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]\r"
                                        "\"Lhuta\"=dword:0000000f\r\"Popis\"=\"Účetní\"\r");
    // Differs from the text before by one value changed in place, hexadecimal 0f to 10 or 15 to
    // 16, and by one line added to the key at the end.
    const QString hiveAfter = QStringLiteral("Windows Registry Editor Version 5.00\r\r[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]\r"
                                             "\"Lhuta\"=dword:00000010\r\"Popis\"=\"Účetní\"\r\"Server\"=\"Plzeň\"\r");
    // Takes its argument by value because replace changes the string it is called on; the CR texts
    // are used again for the other forms.
    const auto crlf = [](QString text) { return text.replace(QLatin1Char('\r'), QStringLiteral("\r\n")); };
    const auto le = [](const QString &text) { return utf16(QStringEncoder::Utf16LE, text); };
    const auto be = [](const QString &text) { return utf16(QStringEncoder::Utf16BE, text); };
    return {
        {"CR line ends, Windows-1250", win1250(ini), win1250(iniAfter), win1250(hive), win1250(hiveAfter)},
        {"CR line ends, UTF-8", ini.toUtf8(), iniAfter.toUtf8(), hive.toUtf8(), hiveAfter.toUtf8()},
        {"UTF-16LE without a mark", le(crlf(ini)), le(crlf(iniAfter)), le(crlf(hive)), le(crlf(hiveAfter))},
        {"UTF-16BE without a mark", be(ini), be(iniAfter), be(hive), be(hiveAfter)},
        {"UTF-16LE without a mark, Czech on the first line",
         le(QStringLiteral("[Účetnictví]\r\n") + crlf(ini)), le(QStringLiteral("[Účetnictví]\r\n") + crlf(iniAfter)),
         le(QStringLiteral("; Účetnictví\r\n") + crlf(hive)), le(QStringLiteral("; Účetnictví\r\n") + crlf(hiveAfter))},
    };
}

} // namespace

// CR-only line ends and UTF-16 without a byte-order mark read right and keep their form.
TEST(SharedTextFiles, FilesInOtherFormsReadAndKeepTheirForm)
{
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString path = folder.file(QStringLiteral("server.ini"));
    for (const Form &form : forms()) {
        SCOPED_TRACE(form.name);
        testsupport::putFile(path, form.ini);
        IniFile ini(path);
        // Read before anything is changed, so a form that was not recognised fails here and isn't
        // mistaken for a fault of the write.
        EXPECT_EQ(ini.readString(QStringLiteral("IBServer"), QStringLiteral("Database"), QString()), QStringLiteral("old.fdb"));
        EXPECT_EQ(ini.readString(QStringLiteral("IBServer"), QStringLiteral("Password"), QString()), QStringLiteral("065066067"));
        // The first write replaces a line in the middle and the second adds one at the end: the
        // two places where a wrong line end or encoding could get in.
        ini.writeString(QStringLiteral("IBServer"), QStringLiteral("Database"), QStringLiteral("new.fdb"));
        ini.writeString(QStringLiteral("IBServer"), QStringLiteral("Server"), QStringLiteral("Plzeň"));
        EXPECT_EQ(testsupport::fileBytes(path), form.iniAfter);

        testsupport::putFile(registry::hiveFile(Hive::CurrentUser), form.hive);
        Registry reg;
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), false));
        // Hexadecimal 0000000f in the file.
        EXPECT_EQ(reg.readInteger(QStringLiteral("Lhuta")), 15);
        EXPECT_EQ(reg.readString(QStringLiteral("Popis")), QStringLiteral("Účetní"));
        reg.writeInteger(QStringLiteral("Lhuta"), 16);
        reg.writeString(QStringLiteral("Server"), QStringLiteral("Plzeň"));
        EXPECT_EQ(testsupport::fileBytes(registry::hiveFile(Hive::CurrentUser)), form.hiveAfter);
    }
}

// UTF-16 without a byte-order mark is told whatever script its first line is in, with any line
// ends and with or without a last one: it reads right and a change keeps it UTF-16 of its order.
TEST(SharedTextFiles, Utf16WithoutAMarkOfAnyScriptReadsAndKeepsItsOrder)
{
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString path = folder.file(QStringLiteral("server.ini"));
    const QString hivePath = registry::hiveFile(Hive::CurrentUser);
    // Name and text of the first line. With two byte orders, three line ends and the last one
    // present or not, the seven lines make 84 files for each of the two formats.
    const char *const firstLines[][2] = {
        {"CJK section", "[設定]"},
        {"Cyrillic section", "[Настройки]"},
        {"Greek section", "[Ρυθμίσεις]"},
        {"Czech section", "[Účetnictví]"},
        {"ASCII section", "[Settings]"},
        {"CJK comment", "; 设置文件，不要修改上面的行"},
        {"Cyrillic comment", "; Настройки сервера"},
    };
    for (const auto &[name, first] : firstLines) {
        for (QStringEncoder::Encoding order : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
            for (const char *eol : {"\r\n", "\n", "\r"}) {
                for (bool finalEnd : {true, false}) {
                    // Percent encoding makes the invisible line ends readable in a failure
                    // message: CR LF shows as %0D%0A.
                    SCOPED_TRACE(QStringLiteral("%1, %2, %3, %4")
                                     .arg(QLatin1String(name), order == QStringEncoder::Utf16LE ? QStringLiteral("LE") : QStringLiteral("BE"),
                                          QString::fromLatin1(QByteArray(eol).toPercentEncoding()),
                                          finalEnd ? QStringLiteral("with a last line end") : QStringLiteral("without"))
                                     .toStdString());
                    const QString end = QString::fromLatin1(eol);
                    const QString head = QString::fromUtf8(first);
                    // Cuts off the first and last character: "[設定]" gives "設定". A comment loses
                    // its semicolon and its last letter, so "; Настройки сервера" gives "Настройки
                    // сервер", which serves just as well as a value in that script.
                    const QString value = head.mid(1, head.size() - 2).trimmed();
                    // Joins the lines with the line end under test and adds a final one on
                    // request, so the expected bytes come from the same rule as the input.
                    const auto file = [&](const QStringList &lines, bool last) {
                        return utf16(order, lines.join(end) + (last ? end : QString()));
                    };

                    testsupport::putFile(path, file({head, QStringLiteral("[IBServer]"), QStringLiteral("Database=old.fdb"), QStringLiteral("Popis=") + value},
                                   finalEnd));
                    IniFile ini(path);
                    EXPECT_EQ(ini.readString(QStringLiteral("IBServer"), QStringLiteral("Database"), QString()), QStringLiteral("old.fdb"));
                    EXPECT_EQ(ini.readString(QStringLiteral("IBServer"), QStringLiteral("Popis"), QString()), value);
                    ini.writeString(QStringLiteral("IBServer"), QStringLiteral("Database"), QStringLiteral("new.fdb"));
                    ini.writeString(QStringLiteral("IBServer"), QStringLiteral("Server"), QStringLiteral("Plzeň"));
                    // The result ends in a line end even when the input didn't: the old last line
                    // has to be completed before "Server" can follow on a line of its own.
                    EXPECT_EQ(testsupport::fileBytes(path), file({head, QStringLiteral("[IBServer]"), QStringLiteral("Database=new.fdb"),
                                                   QStringLiteral("Popis=") + value, QStringLiteral("Server=Plzeň")},
                                                  true));

                    // A section header is no key path for a hive, so it is put behind a semicolon;
                    // the script of the first line stays the same.
                    const QString hiveHead = head.startsWith(QLatin1Char(';')) ? head : QStringLiteral("; ") + head;
                    testsupport::putFile(hivePath, file({hiveHead, QStringLiteral("[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]"),
                                        QStringLiteral("\"Lhuta\"=dword:0000000f"), QStringLiteral("\"Popis\"=\"%1\"").arg(value)},
                                       finalEnd));
                    Registry reg;
                    ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), false));
                    EXPECT_EQ(reg.readInteger(QStringLiteral("Lhuta")), 15);
                    EXPECT_EQ(reg.readString(QStringLiteral("Popis")), value);
                    reg.writeInteger(QStringLiteral("Lhuta"), 16);
                    reg.writeString(QStringLiteral("Server"), QStringLiteral("Plzeň"));
                    EXPECT_EQ(testsupport::fileBytes(hivePath), file({hiveHead, QStringLiteral("[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]"),
                                                       QStringLiteral("\"Lhuta\"=dword:00000010"), QStringLiteral("\"Popis\"=\"%1\"").arg(value),
                                                       QStringLiteral("\"Server\"=\"Plzeň\"")},
                                                      true));
                }
            }
            // The first line alone, without a line end: its brackets are whole code units.
            if (first[0] == '[') {
                // Just the five bracketed lines get here. With no line end in the file, the form
                // has to be told from the characters themselves.
                SCOPED_TRACE(std::string(name) + (order == QStringEncoder::Utf16LE ? ", LE" : ", BE") + ", the only line");
                const QString head = QString::fromUtf8(first);
                testsupport::putFile(path, utf16(order, head));
                IniFile ini(path);
                EXPECT_TRUE(ini.sectionExists(head.mid(1, head.size() - 2)));
                ini.writeString(head.mid(1, head.size() - 2), QStringLiteral("Server"), QStringLiteral("Plzeň"));
                // There is no line end to copy, so a plain LF is used, both to complete the header
                // and after the new line.
                EXPECT_EQ(testsupport::fileBytes(path), utf16(order, head + QStringLiteral("\nServer=Plzeň\n")));
            }
        }
    }
}

// A file whose form cannot be told is never written into: every change fails as one into a file
// that cannot be be read does, and the bytes stay. A NUL inside a line does not make it so.
TEST(SharedTextFiles, AFileWhoseFormCannotBeToldIsNeverWritten)
{
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString path = folder.file(QStringLiteral("server.ini"));
    const QString hivePath = registry::hiveFile(Hive::CurrentUser);
    // A description and the bytes. The same bytes serve as an INI file and as a hive, which is why
    // the first group contains both a registry key and a section.
    QList<std::pair<QString, QByteArray>> files;
    // The first five bytes are unassigned in Windows-1250 and the rest are control characters.
    // Each follows ň, the byte F2, which would open a four-byte UTF-8 sequence that the line end
    // cuts short, so neither encoding reads the line.
    for (const char *undefined : {"\x81", "\x83", "\x88", "\x90", "\x98", "\x01", "\x1b", "\x7f\x1f"})
        files.append({QStringLiteral("byte %1").arg(uchar(undefined[0]), 2, 16, QLatin1Char('0')),
                      win1250(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]\n\"Lhuta\"=dword:0000000f\n[IBServer]\nDatabase=Plzeň")) +
                          undefined + "\n"});
    // UTF-16 by its line ends, but not sound UTF-16: read as 8-bit, a write would damage it.
    const QString utf16Text = QStringLiteral("[設定]\r\n[IBServer]\r\nDatabase=Plzeň\r\n");
    for (QStringEncoder::Encoding order : {QStringEncoder::Utf16LE, QStringEncoder::Utf16BE}) {
        const QString which = order == QStringEncoder::Utf16LE ? QStringLiteral("LE") : QStringLiteral("BE");
        // The text alone has an even number of bytes; one more leaves half a unit at the end.
        files.append({QStringLiteral("UTF-16%1 of an odd length").arg(which), utf16(order, utf16Text) + "x"});
        // The high surrogate is followed by CR, not by a low surrogate, so it stands alone.
        files.append({QStringLiteral("UTF-16%1 with an unpaired surrogate").arg(which), utf16(order, utf16Text + QChar(0xd800) + QStringLiteral("\r\n"))});
        files.append({QStringLiteral("UTF-16%1 with a control unit").arg(which), utf16(order, utf16Text + QChar(0x1b) + QStringLiteral("\r\n"))});
        files.append({QStringLiteral("UTF-16%1 with a NUL unit").arg(which), utf16(order, utf16Text + QChar(0) + QStringLiteral("\r\n"))});
    }
    // The fixed seed gives the same blocks in each run, so a failure can be repeated by its
    // number.
    QRandomGenerator random(45);
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes(4096, Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.bounded(256));
        files.append({QStringLiteral("random bytes %1").arg(i), bytes});
    }
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        testsupport::putFile(path, bytes);
        IniFile ini(path);
        // Covers setting a value, adding a section, deleting a key and erasing a section. The
        // deletions must throw too, and not quietly report that there was nothing to delete.
        const std::function<void()> changes[] = {
            [&] { ini.writeString(QStringLiteral("IBServer"), QStringLiteral("Database"), QStringLiteral("new.fdb")); },
            [&] { ini.writeBool(QStringLiteral("Jiný"), QStringLiteral("Local"), true); },
            [&] { ini.deleteKey(QStringLiteral("IBServer"), QStringLiteral("Database")); },
            [&] { ini.eraseSection(QStringLiteral("IBServer")); },
        };
        for (const auto &change : changes)
            EXPECT_THROW(change(), ini::EIniFileException);
        EXPECT_EQ(testsupport::fileBytes(path), bytes);

        testsupport::putFile(hivePath, bytes);
        Registry reg;
        // The result is ignored on purpose: whether or not the key can be found in such a file,
        // the write that follows must fail with the same message.
        reg.openKey(QStringLiteral("\\Software\\Korvel\\Ledvor"), false);
        EXPECT_EQ(testsupport::raisedMessage([&] { reg.writeInteger(QStringLiteral("Lhuta"), 30); }),
                  QStringLiteral("Failed to set data for 'Lhuta'"));
        EXPECT_FALSE(Registry().openKey(QStringLiteral("\\Software\\Nový"), true));
        EXPECT_EQ(testsupport::fileBytes(hivePath), bytes);
    }

    // NUL inside a line, in a line of either encoding.
    const QByteArray withNul = win1250(QStringLiteral("[IBServer]\nPopis=Plzeň")) + QByteArray("\0x\n", 3) +
                               QByteArray("Jmeno=a\0b\n", 10);
    // The arrays are given lengths because a C string would end at the NUL. Both lines must come
    // through whole, and the ň of the first makes the added line Windows-1250.
    testsupport::putFile(path, withNul);
    IniFile ini(path);
    ini.writeString(QStringLiteral("IBServer"), QStringLiteral("Server"), QStringLiteral("Žďár"));
    EXPECT_EQ(testsupport::fileBytes(path), withNul + win1250(QStringLiteral("Server=Žďár\n")));
}

namespace {

// Puts the byte-order mark first and then four bytes for each character. U+8A2D becomes 2D 8A 00
// 00 in little-endian order and 00 00 8A 2D in big-endian.
QByteArray utf32(bool littleEndian, const QString &text)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE\0\0", 4) : QByteArray("\0\0\xFE\xFF", 4);
    for (char32_t c : text.toUcs4())
        for (int i = 0; i < 4; ++i)
            out += char(c >> 8 * (littleEndian ? i : 3 - i));
    return out;
}

} // namespace

// A write keeps the file in the form it was read in and every line reading as it did: an 8-bit file
// whose values end in a NUL stays 8-bit, UTF-16 without a mark stays so whatever letters a value
// holds, a value that would make the file read otherwise is refused with nothing written, and a
// UTF-32 file is never written.
TEST(SharedTextFiles, OwnWritesKeepTheFilesFormAndEveryLine)
{
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString path = folder.file(QStringLiteral("server.ini"));
    const QString hivePath = registry::hiveFile(Hive::CurrentUser);
    // Base texts for the UTF-16 and UTF-32 cases. The CJK names are the same in all of them, so
    // one reading check fits each file; the latin pair merely has a Czech value.
    const QString cjk = QStringLiteral("[設定]\r\n名前=東京\r\n");
    const QString hiveCjk = QStringLiteral("; 設定\r\n[HKEY_CURRENT_USER\\Software\\Korvel]\r\n\"名前\"=\"東京\"\r\n");
    const QString latin = QStringLiteral("[設定]\r\n名前=Plzeň\r\n");
    const QString hiveLatin = QStringLiteral("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Korvel]\r\n\"名前\"=\"Plzeň\"\r\n");
    const auto le = [](const QString &text) { return utf16(QStringEncoder::Utf16LE, text); };
    const auto be = [](const QString &text) { return utf16(QStringEncoder::Utf16BE, text); };
    struct Case {
        QString name;
        QByteArray ini, hive; // the INI has 名前 in [設定], the hive "名前" in \Software\Korvel
        QString value;
        // Whether the INI write must succeed. If not, it must throw and leave the bytes as they
        // were.
        bool stored;
        bool hiveStored; // a hive keeps control characters escaped
    };
    // Kept as a byte array of length one, since a NUL inside a string literal would cut the text
    // off when it is added.
    const QByteArray nul(1, '\0');
    const QByteArray iniHead = QStringLiteral("[設定]\n名前=Tokio\n").toUtf8();
    const QByteArray hiveHead = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Korvel]\n\"名前\"=\"Tokio\"\n").toUtf8();
    // The repeated letters hold bytes that look like syntax: U+4E0A has 0A and U+5B57 has 5B, the
    // bracket, while U+0A5B and U+0D5B in big-endian are a line end followed by a bracket. A
    // reader that counts bytes without regard to units would be misled by thirty of them.
    const QList<Case> cases = {
        {QStringLiteral("8-bit, values ending in a NUL"), "[Nastaveni]\nPort=admin" + nul + "\nId=localhost" + nul + "\n" + iniHead,
         "[HKEY_CURRENT_USER\\Software\\Jiny]\n\"Port\"=\"admin\"" + nul + "\n\"Id\"=\"localhost\"" + nul + "\n" + hiveHead,
         QStringLiteral("db"), true, true},
        {QStringLiteral("8-bit, x=NUL"), "x=" + nul + "\n" + iniHead, "x=" + nul + "\n" + hiveHead, QStringLiteral("Žluť"), true, true},
        {QStringLiteral("8-bit, a Windows-1250 line, x=NUL"), iniHead + win1250(QStringLiteral("Mesto=Plzeň\nx=")) + nul + "\n",
         hiveHead + win1250(QStringLiteral("\"Mesto\"=\"Plzeň\"\n\"x\"=\"")) + nul + "\"\n", QStringLiteral("Žluť"), true, true},
        {QStringLiteral("UTF-16LE, 30 × U+4E0A"), le(cjk), le(hiveCjk), QString(30, QChar(0x4e0a)), true, true},
        {QStringLiteral("UTF-16LE, 30 × U+5B57"), le(cjk), le(hiveCjk), QString(30, QChar(0x5b57)), true, true},
        {QStringLiteral("UTF-16BE, 30 × U+0A5B"), be(cjk), be(hiveCjk), QString(30, QChar(0x0a5b)), true, true},
        {QStringLiteral("UTF-16BE, 30 × U+0D5B"), be(latin), be(hiveLatin), QString(30, QChar(0x0d5b)), true, true},
        {QStringLiteral("UTF-16LE, U+4E0A and U+5B57 in the file"), le(QStringLiteral("[設定]\r\n名前=上上上上上上字字字字\r\n")),
         le(QStringLiteral("; 設定\r\n[HKEY_CURRENT_USER\\Software\\Korvel]\r\n\"名前\"=\"上上上上上上字字字字\"\r\n")), QStringLiteral("東京"), true, true},
    };
    QList<Case> all = cases;
    // Characters that would make a UTF-16 file unrecognisable or change its lines when read again.
    // The hive takes the first two all the same because it escapes them, which the flag computed
    // below expresses.
    const QList<std::pair<const char *, QString>> unwritable = {
        {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        {"U+0001", QStringLiteral("a") + QChar(1)},
        {"U+0085", QStringLiteral("a") + QChar(0x85) + QStringLiteral("b")},
        {"U+FFFE", QString(QChar(0xfffe))},
        {"U+FFFF", QStringLiteral("x") + QChar(0xffff)},
        {"lone high surrogate", QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b")},
        {"lone low surrogate", QString(QChar(0xdc00))},
    };
    for (const auto &[what, value] : unwritable) {
        all.append({QStringLiteral("UTF-16LE, %1").arg(QLatin1String(what)), le(latin), le(hiveLatin), value, false, value.contains(QChar(0)) || value.contains(QChar(1))});
        all.append({QStringLiteral("UTF-16BE, %1").arg(QLatin1String(what)), be(cjk), be(hiveCjk), value, false, value.contains(QChar(0)) || value.contains(QChar(1))});
    }
    // The little-endian mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so a reader that
    // stops after two bytes would take the file for UTF-16.
    for (bool littleEndian : {true, false})
        all.append({QStringLiteral("UTF-32%1 with a mark").arg(littleEndian ? QStringLiteral("LE") : QStringLiteral("BE")), utf32(littleEndian, cjk),
                    utf32(littleEndian, hiveCjk), QStringLiteral("db"), false, false});

    const QString section = QStringLiteral("設定"), name = QStringLiteral("名前"), key = QStringLiteral("\\Software\\Korvel");
    for (const Case &c : all) {
        SCOPED_TRACE(c.name.toStdString());
        testsupport::putFile(path, c.ini);
        const textfile::Document before = textfile::parse(c.ini);
        // Read before the change, to be compared after it. For a UTF-32 file this may be the
        // marker for a missing key, and then it has to stay so.
        const QString old = IniFile(path).readString(section, name, QStringLiteral("<chybí>"));
        if (c.stored) {
            EXPECT_NE(old, QStringLiteral("<chybí>"));
            // Two keys in different scripts, and the second write starts from the file the first
            // one left. A form lost in the first write would show here.
            for (const QString &newKey : {QStringLiteral("住所"), QStringLiteral("Další")}) {
                EXPECT_NO_THROW(IniFile(path).writeString(section, newKey, c.value));
                // Read through a new object, so the value has to come from the file.
                EXPECT_EQ(IniFile(path).readString(section, newKey, QString()), c.value);
            }
            EXPECT_EQ(IniFile(path).readString(section, name, QString()), old);
            const textfile::Document after = textfile::parse(testsupport::fileBytes(path));
            EXPECT_FALSE(after.undecidable);
            // An 8-bit file may count as UTF-8 or Windows-1250 after the change, but it must not
            // become UTF-16, nor UTF-16 become 8-bit. For UTF-16 the byte order is then compared
            // as well.
            EXPECT_EQ(after.form == textfile::Form::Utf16LE || after.form == textfile::Form::Utf16BE,
                      before.form == textfile::Form::Utf16LE || before.form == textfile::Form::Utf16BE);
            if (before.form == textfile::Form::Utf16LE || before.form == textfile::Form::Utf16BE) {
                EXPECT_EQ(after.form, before.form);
            }
        } else {
            EXPECT_THROW(IniFile(path).writeString(section, QStringLiteral("住所"), c.value), ini::EIniFileException);
            EXPECT_EQ(testsupport::fileBytes(path), c.ini);
            EXPECT_EQ(IniFile(path).readString(section, name, QStringLiteral("<chybí>")), old);
        }

        testsupport::putFile(hivePath, c.hive);
        Registry reg;
        // Only noted here: a hive that takes the change must open, while with a UTF-32 one the
        // write is expected to fail whatever this gives.
        const bool opened = reg.openKey(key, false);
        if (c.hiveStored) {
            EXPECT_TRUE(opened);
            const QString hiveOld = reg.readString(name);
            EXPECT_FALSE(hiveOld.isEmpty());
            EXPECT_NO_THROW(reg.writeString(QStringLiteral("住所"), c.value));
            EXPECT_NO_THROW(reg.writeString(QStringLiteral("Další"), c.value));
            Registry again;
            EXPECT_TRUE(again.openKey(key, false));
            for (const QString &newName : {QStringLiteral("住所"), QStringLiteral("Další")})
                EXPECT_EQ(testsupport::raisedMessage([&] { EXPECT_EQ(again.readString(newName), c.value); }), QStringLiteral("<none>"));
            EXPECT_EQ(again.readString(name), hiveOld);
            const textfile::Document after = textfile::parse(testsupport::fileBytes(hivePath));
            EXPECT_FALSE(after.undecidable);
            // The form before the change comes from the hive's own bytes, since the hive of a case
            // need not have the form of its INI file.
            const textfile::Form hiveForm = textfile::parse(c.hive).form;
            if (hiveForm == textfile::Form::Utf16LE || hiveForm == textfile::Form::Utf16BE) {
                EXPECT_EQ(after.form, hiveForm);
            } else {
                EXPECT_TRUE(after.form == textfile::Form::Utf8 || after.form == textfile::Form::Win1250);
            }
        } else {
            EXPECT_EQ(testsupport::raisedMessage([&] { reg.writeString(QStringLiteral("住所"), c.value); }),
                      QStringLiteral("Failed to set data for '住所'"));
            EXPECT_EQ(testsupport::fileBytes(hivePath), c.hive);
        }
    }

    // 8-bit files whose values end in a NUL, as programs writing C strings leave them: a change
    // adds an 8-bit line.
    const QByteArray nulEnded[] = {QByteArray("[Nastaveni]\nPort=admin") + nul + "\nId=localhost" + nul + "\n",
                                   QByteArray("[Nastaveni]\nPort=admin") + nul + "\nId=localhost" + nul + "\nPort=x" + nul + "\nId=C:\\Data" + nul + "\n",
                                   QByteArray("[Nastaveni]\r\nJmeno=Jan") + nul + nul + nul + "\r\n"};
    // In the first file the NUL and the LF after "admin" are bytes 22 and 23, exactly where a
    // big-endian UTF-16 line end would lie. The reader must not take the file for UTF-16 because
    // of that.
    for (const QByteArray &bytes : nulEnded) {
        // Shown in hexadecimal because the NULs would not be visible in the message.
        SCOPED_TRACE(bytes.toHex(' ').toStdString());
        testsupport::putFile(path, bytes);
        EXPECT_NO_THROW(IniFile(path).writeString(QStringLiteral("Nastaveni"), QStringLiteral("Server"), QStringLiteral("Plzeň")));
        // The new line takes over the line end already in the file, CR LF in the third one. The
        // literals are UTF-8, which is the encoding expected in files that were ASCII until now.
        EXPECT_EQ(testsupport::fileBytes(path), bytes + (bytes.contains('\r') ? "Server=Plzeň\r\n" : "Server=Plzeň\n"));
    }
    // The smallest such file: 78 3D 00 0A would also pass for two big-endian units, U+783D and a
    // line feed. It has no section, so a blank line and a header come before the new key.
    testsupport::putFile(path, QByteArray("x=") + nul + "\n");
    EXPECT_NO_THROW(IniFile(path).writeString(QStringLiteral("Nastaveni"), QStringLiteral("Server"), QStringLiteral("Plzeň")));
    EXPECT_EQ(testsupport::fileBytes(path), QByteArray("x=") + nul + "\n\n[Nastaveni]\nServer=Plzeň\n");
}

// Words of the neighbouring languages read as written in either encoding, where the other one would
// give letters no word is written with ("PAMÄŤ" as UTF-8 "PAMč", "DĹŽKA" as "DŎKA", "CHVÍĽA" as
// "CHVͼA", Polish "trzęśże" with a letter of Latin Extended-D; UTF-8 "Țara" as "Čšara").
TEST(SharedTextFiles, WordsOfNeighbouringLanguagesReadAsWritten)
{
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString path = folder.file(QStringLiteral("slova.ini"));
    // These go into the file as Windows-1250 and the next list as UTF-8. In "DĹŽKA" the letters Ĺ
    // and Ž are C5 8E, which as UTF-8 would be the single letter Ŏ.
    const char *const windows1250[] = {"PAMÄŤ", "DĹŽKA TRATE", "PĂŞUNE", "CHVÍĽA", "ÎŞI", "trzęśże", "powięźże", "DEVÄŤ", "Pamäť"};
    const char *const utf8[] = {"Țara Bârsei", "Oraș Brașov", "Știință", "São Paulo", "på", "Élève", "Año", "GRÖSSE", "ČESKO", "ŽILINA",
                                "ĽUDOVÍT", "Ďábel", "MěÚ", "IšćuškatiKnjižica", "UšćeAntropocentrički", "OmeškanýochŠác", "NiepowróceńUżęciami", "CRÊPE", "Tiếng Việt", "μA", "Ωm"};
    // Each entry pairs the text that must be read with the bytes that stand in the file, so the
    // loop needn't know the encoding.
    QList<std::pair<QString, QByteArray>> words;
    for (const char *word : windows1250)
        words.append({QString::fromUtf8(word), win1250(QString::fromUtf8(word))});
    for (const char *word : utf8)
        words.append({QString::fromUtf8(word), QByteArray(word)});
    for (const auto &[word, bytes] : words) {
        SCOPED_TRACE(word.toStdString());
        // First with nothing but the word to decide by, then beside a comment that is plainly
        // Windows-1250. The word must read the same in both.
        for (const QByteArray &head : {QByteArray("[Slova]\n"), win1250(QStringLiteral("; Plzeň\n[Slova]\n"))}) {
            testsupport::putFile(path, head + "Slovo=" + bytes + "\n");
            IniFile ini(path);
            EXPECT_EQ(ini.readString(QStringLiteral("Slova"), QStringLiteral("Slovo"), QString()), word);
            // Which encoding the new line gets is left open here; what counts is that it reads
            // back as the same word through a new object.
            ini.writeString(QStringLiteral("Slova"), QStringLiteral("Nové"), word);
            EXPECT_EQ(IniFile(path).readString(QStringLiteral("Slova"), QStringLiteral("Nové"), QString()), word);
        }
        // In the hive the word is the only line beyond ASCII, so the decision again rests on its
        // bytes alone.
        testsupport::putFile(registry::hiveFile(Hive::CurrentUser), "[HKEY_CURRENT_USER\\Software\\Slova]\n\"Slovo\"=\"" + bytes + "\"\n");
        Registry reg;
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Slova"), false));
        EXPECT_EQ(reg.readString(QStringLiteral("Slovo")), word);
        reg.writeString(QStringLiteral("Nové"), word);
        Registry again;
        ASSERT_TRUE(again.openKey(QStringLiteral("\\Software\\Slova"), false));
        EXPECT_EQ(again.readString(QStringLiteral("Nové")), word);
    }
}

namespace {

// What Qt's strict decoder makes of the bytes, as the line reader used it: the first byte-order
// mark kept as a character; null when it finds an error.
std::optional<QString> qtUtf8(QByteArrayView bytes)
{
    // Without ConvertInitialBom the decoder would drop a leading mark, and the texts would differ
    // from those of readUtf8, which keeps it as U+FEFF.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The conversion to QString is what decodes, so hasError means something only after this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Compares first whether both readers accept the bytes and then what they read. The text of a
// refused input is not looked at. The bytes are printed in hexadecimal, since most of these inputs
// can't be shown as text.
void expectReadAsQtDoes(QByteArrayView bytes)
{
    QString text;
    const bool ok = textfile::readUtf8(bytes, text);
    const std::optional<QString> qt = qtUtf8(bytes);
    ASSERT_EQ(ok, qt.has_value()) << bytes.toByteArray().toHex(' ').constData();
    if (ok) {
        EXPECT_EQ(text, *qt) << bytes.toByteArray().toHex(' ').constData();
    }
}

} // namespace

// Takes Qt's decoder as the measure instead of a table of expected results, so a case needs
// nothing but its bytes and random input can be checked the same way.
TEST(TextFileUtf8, ReadsWhatAStrictDecoderReadsAndRefusesWhatItRefuses)
{
    // Every edge of the forms: overlong, surrogates, past U+10FFFF, cut short, stray continuation
    // bytes, leads that begin nothing, byte-order marks first and later, noncharacters, NUL.
    const QByteArray cases[] = {
        "", "a", QByteArray("\0", 1), "\x7f", "\x80", "\xbf", "\xc0\x80", "\xc1\xbf", "\xc2\x80", "\xc2", "\xc2\x41",
        "\xdf\xbf", "\xe0\x80\x80", "\xe0\x9f\xbf", "\xe0\xa0\x80", "\xe0\xa0", "\xed\x9f\xbf", "\xed\xa0\x80",
        "\xed\xbf\xbf", "\xee\x80\x80", "\xef\xbf\xbe", "\xef\xbf\xbf", "\xef\xbb\xbf", "\xef\xbb\xbf\xef\xbb\xbfx",
        "x\xef\xbb\xbf", "\xf0\x80\x80\x80", "\xf0\x8f\xbf\xbf", "\xf0\x90\x80\x80", "\xf0\x9f\x98\x80", "\xf0\x9f\x98",
        "\xf4\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xf8\x88\x80\x80\x80", "\xfe", "\xff",
        "\xc5\xbe\xc5", "\xc5\xbe\xc5\xc5\xbe", "P\xc5\x99\xc3\xadli\xc5\xa1 \xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88",
        "P\x9a\x9d\x61la", "Plze\xf2", "\xe2\x80\xa6\x0a", "Tr\xc3\xacnh \xc4\x91\xc6\xa1n", "\xed\x80", "\xf4\x8f\xbf",
    };
    for (const QByteArray &bytes : cases)
        expectReadAsQtDoes(bytes);
    // Random bytes, mostly beyond ASCII so that sequences start and break often; and random
    // characters written as UTF-8 with one byte changed.
    QRandomGenerator random(56);
    for (int round = 0; round < 20000; ++round) {
        // The upper bound is exclusive, so there are 1 to 11 bytes: short enough for many inputs
        // to end inside a sequence.
        QByteArray bytes(int(random.bounded(1, 12)), Qt::Uninitialized);
        // One byte in four is ASCII on average; the others lie between 80 and FF, where leads and
        // continuation bytes are found.
        for (char &b : bytes)
            b = char(random.bounded(4) == 0 ? random.bounded(0x80) : 0x80 + random.bounded(0x80));
        expectReadAsQtDoes(bytes);
        std::u32string codes;
        // Up to 10FFFF, so nearly all of these need three or four bytes in UTF-8, lengths that
        // purely random bytes seldom get right.
        for (int i = 0; i < 4; ++i)
            codes += char32_t(random.bounded(0x110000));
        QByteArray utf8 = QString::fromUcs4(codes.data(), qsizetype(codes.size())).toUtf8();
        // Four characters never encode to an empty array, so there is a byte to replace. The new
        // byte may break a sequence, turn it into another valid one or happen to equal the old,
        // and the two readers must agree each time.
        utf8[int(random.bounded(utf8.size()))] = char(random.bounded(0x100));
        expectReadAsQtDoes(utf8);
    }
}
