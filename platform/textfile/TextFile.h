#pragma once

// A text file that other programs and people edit too (the registry store's hives, INI files),
// held line by line so that a change rewrites only its own lines.
//
// Reading: a file that starts with a UTF-16 byte-order mark (either order) is UTF-16, and so is one
// without a mark whose bytes show it (in one order more line ends and brackets are whole code
// units than LF and bracket bytes are not; an even length, no unpaired surrogate, no control unit
// but TAB, LF and CR). Any other is read line by line: a line of a file with a UTF-8 mark as UTF-8
// when it is valid UTF-8; in a file without one, a line that is not valid UTF-8 as Windows-1250, one
// with a byte Windows-1250 leaves undefined as UTF-8, and one both read by what its readings look
// like: Windows-1250 when the UTF-8 reading is what Windows-1250 words give by chance and text has
// not ("Píšťala" is valid UTF-8 "P횝ala", "BĚŽEC" "B̎EC", "PAMÄŤ" "PAMč", "NASTAVENÍ…" a stray
// mark; but letters of a script the file's UTF-8 lines are written in are UTF-8), UTF-8 when the
// Windows-1250 reading makes no word ("Trình" reads "TrĂ¬nh") or the UTF-8 reading is plausible
// text with letters Windows-1250 has not. A line either reading is as plausible for follows the
// file's lines those rules decide, else the leaning of its other such lines, else its own. Lines
// end at LF, CR LF or a lone CR. Every line keeps its bytes and its own line end (or none on a last
// line), and the file keeps its byte-order mark, so what is not changed is written back byte for
// byte.
//
// Writing: a new or changed line is written in the file's own encoding: UTF-16 in a UTF-16 file;
// UTF-8 in an 8-bit file that is valid UTF-8 as a whole (a write keeps it so); in another 8-bit file
// without a UTF-8 mark, the encoding most of its lines the rules decide are in (leaving out UTF-8
// lines Windows-1250 cannot hold, which this writer puts into Windows-1250 files), with none the
// one most of its other lines lean to, else UTF-8. A line that encoding cannot hold so that it
// reads back in the file is written in the other one where the file allows; a line neither gives
// back (UTF-8 that would read as Windows-1250) cannot be written. A new line takes the file's first
// line end ("\n" in a file without one).
//
// A file that exists but cannot be read (no read permission, a folder or a device in its place, an
// I/O error, a file that disappears while it is being looked at) is Unreadable, never taken for an
// empty file; a file whose form cannot be told (no mark, and either looking like UTF-16 by its line
// ends but not sound UTF-16, or a line that is not UTF-8 holding a byte Windows-1250 does not define
// or a control byte other than TAB or NUL) reads as
// well as it can but is undecidable. Their owners refuse to write either, as they refuse a file
// they cannot write.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFileDevice>
#include <QLockFile>

#include <chrono>
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace textfile {

// What new and changed lines are written in.
enum class Form { Utf8, Win1250, Utf16LE, Utf16BE };

struct Line {
    QString text;   // decoded, without the line end
    QString eol;    // "\n", "\r\n", "\r", or "" for a last line without one
    QByteArray raw; // the bytes in the file, line end included
};

struct LineReadings;

struct Document {
    Form form = Form::Utf8;
    QByteArray bom;
    std::vector<Line> lines;
    QByteArray tail; // an odd last byte of a UTF-16 file
    QString eol = QStringLiteral("\n");
    // A line's form cannot be told: the file must not be written.
    bool undecidable = false;
    // An 8-bit file: valid UTF-8 as a whole (a write keeps it so), and what its lines beyond ASCII
    // tell of its encoding ([0] UTF-8, [1] Windows-1250): the lines the rules decide, and what the
    // ambiguous ones lean to. These decide how a line either encoding reads is read.
    bool validUtf8 = true;
    std::array<int, 2> decided{}, leaning{};
    // The scripts beyond Latin that its lines read as UTF-8 are written in: a letter of one of them
    // in another line is real UTF-8 too.
    std::bitset<QChar::ScriptCount> scripts;
    // How reading the file took its lines beyond ASCII one by one: the check before a write reads
    // a line whose bytes it still holds as they were taken.
    std::shared_ptr<const LineReadings> readings;

    bool empty() const { return lines.empty() && bom.isEmpty() && tail.isEmpty(); }
    qsizetype size() const { return qsizetype(lines.size()); }
    const QString &text(qsizetype i) const { return lines[size_t(i)].text; }
};

Document parse(const QByteArray &bytes);
// Reads bytes as UTF-8 into text, taking what a strict decoder takes: false (text then unspecified)
// for a continuation byte that leads, an overlong form, a surrogate, a code past U+10FFFF or a
// sequence cut short. A byte-order mark is a character like any other.
bool readUtf8(QByteArrayView bytes, QString &text);
QByteArray serialize(const Document &doc);

// The changes give false, and leave the document as it was, when a text cannot be written so
// that it reads back (see above).
// Inserts lines before position at, each with the file's line end; the line before them gets a
// line end when it was the last line and had none.
[[nodiscard]] bool insertLines(Document &doc, qsizetype at, const QStringList &texts);
// Lines at the end of the file, after a blank line unless the file is empty or ends in one.
[[nodiscard]] bool appendBlock(Document &doc, const QStringList &texts);
void removeLines(Document &doc, qsizetype first, qsizetype count);
// Replaces count lines from first by one line of text, which keeps the line end of the last of them.
[[nodiscard]] bool replaceLines(Document &doc, qsizetype first, qsizetype count, const QString &text);

// What identifies a file's contents without reading it: a change of any field means it may differ.
struct Stamp {
    bool exists = false;
    bool regular = false;
    int error = 0; // errno of a failed look-up (ENOENT for a missing file)
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const Stamp &) const = default;
};
Stamp stampOf(const QString &file);

enum class State { Missing, Read, Unreadable };

struct Contents {
    State state = State::Missing;
    Document doc;  // empty unless Read
    Stamp stamp;   // of the file that was read
};

// Reads a file (following links). Missing only when nothing is there (or a link leads nowhere);
// every other failure is Unreadable. Never blocks on a pipe or a device.
Contents read(const QString &file);

// Stores the bytes atomically under the link and ownership rules of os::AtomicFile (temp file,
// rename, then the folder synced); a new file gets the given permissions (else 0666) less the
// umask, an existing one keeps its own. False when it cannot be stored; the file is then as it was.
bool save(const QString &file, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// The locks that processes changing one file take: its companion "FILE.lock", which the program
// and Qt's settings files take, and then an exclusive open-file-description lock on the file
// itself, which conflicts with the record locks other programs take (lockf). Together they wait a
// few seconds for other holders and then go ahead without them (a hung writer must not stop every
// other; the rename still keeps the file whole); a holder of the companion that died leaves it
// stale, and a companion that is no regular file (a pipe, a folder, a link) is no lock: the file's
// own is taken alone. The lock on the file is of the file the path names: one replaced meanwhile
// is locked anew.
class FileLock {
public:
    explicit FileLock(const QString &file);
    // The file as the system names it (a link's target may be named by bytes that are not UTF-8:
    // the file is locked, and no companion is taken, as none can be named by programs that take it).
    explicit FileLock(const QByteArray &path);
    ~FileLock();
    // How long a process waits for other holders (3 s). Tests that must not depend on the
    // machine's load wait longer, so that the locks are always taken.
    static void setWait(std::chrono::milliseconds wait);
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool held() const { return fHeld; }
    // Locks the file the path names now when that is not the one locked (another program replaced
    // or created it), within what is left of the wait.
    void follow();

private:
    bool companionIsALockFile() const;
    void lockFile();

    QLockFile fLock;
    bool fHeld = false;
    QByteArray fPath;
    int fFd = -1; // the file, locked
    QDeadlineTimer fDeadline;
};

enum class Update {
    Stored,    // the change was stored
    Unchanged, // the change had nothing to store
    Refused,   // the file cannot be read or its form cannot be told: it is not written
    Failed,    // it could not be stored; the file is as it was
};

// One read-change-write of a file that other processes change too: under the file's locks the
// file is read and change() edits its lines (contents.state Missing gives an empty document);
// change returns false when there is nothing to store. A file that reads empty is watched for up
// to a second and read again as soon as it changes (a program writing it in place may be between
// its truncation and its write). Should the file change under it (a program that takes no lock
// rewrote, truncated or deleted it), up to the moment of the rename, it is read and changed again,
// so that nothing is brought back that is no longer there and nothing written meanwhile is lost.
// stored gets what was stored.
Update update(const QString &file, const std::function<bool(Contents &contents)> &change,
              std::optional<QFileDevice::Permissions> permissions = std::nullopt, Contents *stored = nullptr);

// Test seam: while alive, update() calls the hook at the moments another program may change the
// file under it: just before it looks at the file a last time ahead of the rename, before it
// looks again at a file that read empty, and just after the rename, before it notes what it stored.
enum class Moment { BeforeRename, ReadEmpty, AfterRename };
class ScopedUpdateHook {
public:
    explicit ScopedUpdateHook(std::function<void(const QString &file, Moment moment)> hook);
    ~ScopedUpdateHook();
    ScopedUpdateHook(const ScopedUpdateHook &) = delete;
    ScopedUpdateHook &operator=(const ScopedUpdateHook &) = delete;
};

} // namespace textfile
