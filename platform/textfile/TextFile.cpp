#include "platform/textfile/TextFile.h"

#include "platform/data/TextCodec.h"
#include "platform/system/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace textfile {

namespace {

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// One line of an 8-bit file: UTF-8 when it is valid UTF-8, else Windows-1250.
QString decodeByteLine(const QByteArray &bytes, bool *utf8 = nullptr)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    if (utf8)
        *utf8 = !decoder.hasError();
    return decoder.hasError() ? db::fromWin1250(bytes) : text;
}

QByteArray utf16(Form form, const QString &text)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char hi = char(c >> 8), lo = char(c & 0xff);
        out[2 * i] = form == Form::Utf16LE ? lo : hi;
        out[2 * i + 1] = form == Form::Utf16LE ? hi : lo;
    }
    return out;
}

// Windows-1250 by table: the code page's byte for each character it holds.
const QHash<char16_t, char> &win1250Bytes()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString chars = db::fromWin1250(all);
        for (int b = 0; b < 256; ++b)
            if (chars[b] != QChar::ReplacementCharacter)
                t.insert(chars[b].unicode(), char(b));
        return t;
    }();
    return table;
}

// The text as a Windows-1250 line that reads back as it: the code page holds every character of
// it, and the bytes are not valid UTF-8 that reading would take as other text.
bool toWin1250Line(const QString &text, QByteArray &bytes)
{
    const QHash<char16_t, char> &table = win1250Bytes();
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto it = table.constFind(text[i].unicode());
        if (it == table.constEnd())
            return false;
        bytes[i] = *it;
    }
    return decodeByteLine(bytes) == text;
}

QByteArray encode(Form form, const QString &text)
{
    switch (form) {
    case Form::Utf16LE:
    case Form::Utf16BE:
        return utf16(form, text);
    case Form::Win1250: {
        QByteArray bytes;
        return toWin1250Line(text, bytes) ? bytes : text.toUtf8();
    }
    case Form::Utf8:
        break;
    }
    return text.toUtf8();
}

Line makeLine(const Document &doc, const QString &text, const QString &eol)
{
    return Line{text, eol, encode(doc.form, text) + encode(doc.form, eol)};
}

// Splits text (already decoded as a whole, or bytes to decode line by line) into lines; rawOf gives
// the bytes of a range of it.
template<typename Text, typename Decode, typename Raw>
void splitLines(Document &doc, const Text &text, Decode &&decode, Raw &&rawOf)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype nl = text.indexOf('\n', pos);
        const qsizetype end = nl < 0 ? text.size() : nl + 1;
        qsizetype contentEnd = nl < 0 ? end : nl;
        if (nl >= 0 && contentEnd > pos && text[contentEnd - 1] == '\r')
            --contentEnd;
        Line line;
        line.text = decode(text.mid(pos, contentEnd - pos));
        line.eol = nl < 0 ? QString() : contentEnd < nl ? QStringLiteral("\r\n") : QStringLiteral("\n");
        line.raw = rawOf(pos, end);
        doc.lines.push_back(std::move(line));
        pos = end;
    }
}

Stamp stampFrom(const struct stat &st)
{
    Stamp s;
    s.exists = true;
    s.regular = S_ISREG(st.st_mode);
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

} // namespace

Document parse(const QByteArray &bytes)
{
    Document doc;
    QByteArray body = bytes;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.bom = bytes.left(3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        doc.form = Form::Utf16LE;
        doc.bom = bytes.left(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        doc.form = Form::Utf16BE;
        doc.bom = bytes.left(2);
    }
    body.remove(0, doc.bom.size());
    if (doc.form == Form::Utf8) {
        // Lines beyond ASCII tell the file's own encoding: Windows-1250 when some are and no UTF-8
        // line holds text that a Windows-1250 line could have held (one it cannot hold is written
        // in UTF-8 into such a file, and does not make it a UTF-8 file).
        bool any8Bit = false;
        std::vector<size_t> utf8Lines;
        const auto decode = [&](const QByteArray &line) {
            if (isAscii(line))
                return QString::fromLatin1(line);
            bool utf8 = false;
            QString text = decodeByteLine(line, &utf8);
            if (utf8)
                utf8Lines.push_back(doc.lines.size());
            else
                any8Bit = true;
            return text;
        };
        splitLines(doc, body, decode, [&](qsizetype from, qsizetype to) { return body.mid(from, to - from); });
        if (doc.bom.isEmpty() && any8Bit) {
            QByteArray unused;
            doc.form = Form::Win1250;
            for (size_t i : utf8Lines) {
                if (toWin1250Line(doc.lines[i].text, unused)) {
                    doc.form = Form::Utf8;
                    break;
                }
            }
        }
    } else {
        // Code unit by code unit, so that the text gives back exactly the bytes read.
        const qsizetype units = body.size() / 2;
        doc.tail = body.mid(units * 2);
        QString text(units, Qt::Uninitialized);
        for (qsizetype i = 0; i < units; ++i) {
            const uchar a = uchar(body[2 * i]), b = uchar(body[2 * i + 1]);
            text[i] = QChar(doc.form == Form::Utf16LE ? char16_t(a | b << 8) : char16_t(b | a << 8));
        }
        splitLines(doc, text, [](const QString &s) { return s; },
                   [&](qsizetype from, qsizetype to) { return body.mid(2 * from, 2 * (to - from)); });
    }
    for (const Line &line : doc.lines) {
        if (!line.eol.isEmpty()) {
            doc.eol = line.eol;
            break;
        }
    }
    return doc;
}

QByteArray serialize(const Document &doc)
{
    QByteArray out = doc.bom;
    for (const Line &line : doc.lines)
        out += line.raw;
    out += doc.tail;
    return out;
}

void insertLines(Document &doc, qsizetype at, const QStringList &texts)
{
    if (at > 0) {
        Line &before = doc.lines[size_t(at - 1)];
        if (before.eol.isEmpty()) {
            before.eol = doc.eol;
            before.raw += encode(doc.form, doc.eol);
        }
    }
    std::vector<Line> added;
    for (const QString &text : texts)
        added.push_back(makeLine(doc, text, doc.eol));
    doc.lines.insert(doc.lines.begin() + at, added.begin(), added.end());
}

void appendBlock(Document &doc, const QStringList &texts)
{
    QStringList block;
    if (!doc.lines.empty() && !doc.lines.back().text.trimmed().isEmpty())
        block << QString();
    block << texts;
    insertLines(doc, doc.size(), block);
}

void removeLines(Document &doc, qsizetype first, qsizetype count)
{
    doc.lines.erase(doc.lines.begin() + first, doc.lines.begin() + first + count);
}

void replaceLines(Document &doc, qsizetype first, qsizetype count, const QString &text)
{
    const QString eol = doc.lines[size_t(first + count - 1)].eol;
    removeLines(doc, first, count);
    doc.lines.insert(doc.lines.begin() + first, makeLine(doc, text, eol));
}

Stamp stampOf(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        Stamp s;
        s.error = errno;
        return s;
    }
    return stampFrom(st);
}

Contents read(const QString &file)
{
    Contents c;
    if (file.isEmpty())
        return c;
    // What is there decides, not what the path looked like a moment ago: a file seen by the first
    // look that is gone at the open is not taken for a missing one.
    c.stamp = stampOf(file);
    c.state = State::Unreadable;
    if (!c.stamp.exists) {
        if (c.stamp.error == ENOENT)
            c.state = State::Missing;
        return c;
    }
    if (!c.stamp.regular)
        return c;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return c;
    struct stat st {};
    QByteArray bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            bytes.append(buffer, qsizetype(n));
        }
    }
    ::close(fd);
    if (!ok)
        return c;
    c.stamp = stampFrom(st);
    c.doc = parse(bytes);
    c.state = State::Read;
    return c;
}

bool save(const QString &file, const QByteArray &bytes, std::optional<QFileDevice::Permissions> permissions)
{
    os::WriteOptions options;
    if (permissions) {
        const int p = int(*permissions);
        options.newMode = mode_t(((p >> 12) & 7) << 6 | ((p >> 4) & 7) << 3 | (p & 7));
    }
    return os::writeFileAtomically(file, bytes, options);
}

} // namespace textfile
