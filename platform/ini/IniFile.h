#pragma once

// An INI file read and written by the desktop rules: sections and keys compared without regard to
// case; blanks around keys and values ignored and one pair of matching quotes around a value removed;
// the first of duplicate sections or keys counts; comment lines (";" or "#") and lines that are
// neither "[section]" nor "key=value" are skipped. Integers are decimal text or "0x" hexadecimal;
// a Boolean is an integer, 0 false and anything else true; a missing key or a text that is no integer
// gives the caller's default.
//
// The object only names a file: it is read on each call and never created or written except by a
// write, erase or delete, which rewrites the whole file atomically (keeping its other lines) and
// raises EIniFileException when it cannot. Text is read as UTF-8 (with or without a byte-order mark),
// or as Windows-1250 when it is not valid UTF-8; it is written as UTF-8.

#include "platform/core/Exception.h"

#include <QString>
#include <QStringList>

namespace ini {

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class IniFile {
public:
    explicit IniFile(QString fileName);

    const QString &fileName() const { return fFileName; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    qint32 readInteger(const QString &section, const QString &key, qint32 defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Key exists in the section (also with an empty value).
    bool valueExists(const QString &section, const QString &key) const;
    // The section's header is in the file (also when it has no keys).
    bool sectionExists(const QString &section) const;
    // Section names in file order; key names of one section in file order; "key=value" lines of it.
    QStringList readSections() const;
    QStringList readSection(const QString &section) const;
    QStringList readSectionValues(const QString &section) const;

    // Replaces the key's value or appends the key (and the section, at the end of the file).
    void writeString(const QString &section, const QString &key, const QString &value);
    // Written as decimal text.
    void writeInteger(const QString &section, const QString &key, qint32 value);
    // Written as "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);

    // Removes the section with all its lines (nothing happens when it does not exist).
    void eraseSection(const QString &section);
    // Removes the key (nothing happens when it does not exist).
    void deleteKey(const QString &section, const QString &key);

private:
    QString fFileName;
};

} // namespace ini
