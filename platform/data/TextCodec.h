#pragma once

// Conversion between the program's UTF-16 text and a connection's character set.
// Single-byte sets are converted through glibc iconv; a character that the set cannot hold
// is an error, never a silent substitute.

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

namespace db {

class TextCodec {
public:
    // A codec for a Firebird character-set name (WIN1250, UTF8, NONE, ISO8859_2, ...).
    // NONE and an empty name are taken as WIN1250, the code page of the program's databases.
    static std::shared_ptr<const TextCodec> forCharset(const QString &firebirdName);

    const QString &charsetName() const { return fName; }
    bool isUtf8() const { return fUtf8; }

    // Throws DatabaseError naming the first character the set cannot hold.
    QByteArray encode(const QString &text) const;
    QString decode(const char *data, int size) const;
    QString decode(const QByteArray &bytes) const { return decode(bytes.constData(), int(bytes.size())); }

private:
    TextCodec() = default;
    QString fName;
    bool fUtf8 = false;
    // Byte to UTF-16 for single-byte sets (0xFFFF marks an undefined byte).
    std::array<char16_t, 256> fToUnicode{};
};

// Shortcuts for the code page every database of the program uses.
QByteArray toWin1250(const QString &text);
QString fromWin1250(const QByteArray &bytes);

} // namespace db
