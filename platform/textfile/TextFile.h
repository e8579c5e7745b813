#pragma once

// A text file that other programs and people edit too (the registry store's hives, INI files),
// held line by line so that a change rewrites only its own lines.
//
// Reading: a file that starts with a UTF-16 byte-order mark (either order) is UTF-16; any other is
// read line by line, each line as UTF-8 when it is valid UTF-8, else as Windows-1250. Every line
// keeps its bytes and its own line end (LF, CR LF, or none on a last line), and the file keeps its
// byte-order mark, so what is not changed is written back byte for byte.
//
// Writing: a new or changed line is written in the file's own encoding: UTF-16 in a UTF-16 file,
// Windows-1250 in a file (without a UTF-8 mark) whose lines beyond ASCII are Windows-1250, else
// UTF-8. A line that Windows-1250 cannot hold (or that would read back as other text) is written in
// UTF-8, which the line-by-line reading takes back; such a line does not make the file a UTF-8 one.
// A new line takes the file's first line end ("\n" in a file without one).
//
// A file that exists but cannot be read (no read permission, a folder or a device in its place, an
// I/O error, a file that disappears while it is being looked at) is Unreadable, never taken for an
// empty file: its owners refuse to write it, as they refuse a file they cannot write.

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include <sys/types.h>

namespace textfile {

// What new and changed lines are written in.
enum class Form { Utf8, Win1250, Utf16LE, Utf16BE };

struct Line {
    QString text;   // decoded, without the line end
    QString eol;    // "\n", "\r\n", or "" for a last line without one
    QByteArray raw; // the bytes in the file, line end included
};

struct Document {
    Form form = Form::Utf8;
    QByteArray bom;
    std::vector<Line> lines;
    QByteArray tail; // an odd last byte of a UTF-16 file
    QString eol = QStringLiteral("\n");

    bool empty() const { return lines.empty() && bom.isEmpty() && tail.isEmpty(); }
    qsizetype size() const { return qsizetype(lines.size()); }
    const QString &text(qsizetype i) const { return lines[size_t(i)].text; }
};

Document parse(const QByteArray &bytes);
QByteArray serialize(const Document &doc);

// Inserts lines before position at, each with the file's line end; the line before them gets a
// line end when it was the last line and had none.
void insertLines(Document &doc, qsizetype at, const QStringList &texts);
// Lines at the end of the file, after a blank line unless the file is empty or ends in one.
void appendBlock(Document &doc, const QStringList &texts);
void removeLines(Document &doc, qsizetype first, qsizetype count);
// Replaces count lines from first by one line of text, which keeps the line end of the last of them.
void replaceLines(Document &doc, qsizetype first, qsizetype count, const QString &text);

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

} // namespace textfile
