// libFuzzer entry: arbitrary bytes as an INI file (UTF-8 or Windows-1250, any lines).
// Every name listed is found again; writing what was read into a fresh file and reading that gives
// the same values; writing each value back into the file itself changes none of them. A write
// refuses what the writer documents (empty section, '=' in a key, a line break in a value); it may
// also refuse a value whose line would read back as other text, or any change of a file whose form
// cannot be told. A refused write leaves the file's bytes as they were.

#include "FuzzSupport.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

struct Entry {
    QString section;
    QString key;
    QString value;
};

QList<Entry> readAll(const ini::IniFile &file)
{
    QList<Entry> all;
    const QStringList sections = file.readSections();
    for (const QString &section : sections) {
        FUZZ_CHECK(file.sectionExists(section), section);
        const QStringList keys = file.readSection(section);
        const QStringList lines = file.readSectionValues(section);
        FUZZ_CHECK(keys.size() == lines.size(), section);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString &key = keys[i];
            FUZZ_CHECK(file.valueExists(section, key), section + QLatin1Char('/') + key);
            const QString value = file.readString(section, key, QString());
            FUZZ_CHECK(lines[i] == key + QLatin1Char('=') + value, lines[i]);
            file.readInteger(section, key, 7);
            all.append({section, key, value});
        }
    }
    return all;
}

// What a write stores; the rest would not read back (a key read as a comment or a section header).
bool writable(const Entry &e)
{
    const QString key = e.key.trimmed();
    return !e.section.trimmed().isEmpty() && !e.section.contains(QLatin1Char(']')) && !e.section.contains(QLatin1Char('\r')) &&
           !e.section.contains(QLatin1Char('\n')) && !e.key.contains(QLatin1Char('=')) && !key.startsWith(QLatin1Char(';')) &&
           !key.startsWith(QLatin1Char('#')) && !key.startsWith(QLatin1Char('[')) && !e.value.contains(QLatin1Char('\r')) &&
           !e.value.contains(QLatin1Char('\n'));
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("\x01none");
}

// Writes every entry; each write either stores or refuses with the documented error, and a refusal
// changes no byte. Gives which were stored.
QList<bool> writeAll(ini::IniFile &file, const QString &path, const QList<Entry> &entries)
{
    QList<bool> stored;
    for (const Entry &e : entries) {
        const QByteArray before = bytesOf(path);
        try {
            file.writeString(e.section, e.key, e.value);
            FUZZ_CHECK(writable(e), e.section + QLatin1Char('/') + e.key);
            stored << true;
        } catch (const ini::EIniFileException &) {
            FUZZ_CHECK(bytesOf(path) == before, e.section + QLatin1Char('/') + e.key);
            stored << false;
        }
    }
    return stored;
}

void expectValues(const ini::IniFile &file, const QList<Entry> &entries, const QList<bool> &stored)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        if (!stored[i])
            continue;
        FUZZ_CHECK(file.readString(e.section, e.key, QStringLiteral("\x01missing")) == e.value,
                   e.section + QLatin1Char('/') + e.key + QLatin1Char('=') + e.value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString source = fuzzsupport::scratchDir() + QStringLiteral("/input.ini");
    const QString copy = fuzzsupport::scratchDir() + QStringLiteral("/copy.ini");
    fuzzsupport::writeFile(source, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    ini::IniFile file(source);
    const QList<Entry> entries = readAll(file);
    // Keep the writes per input bounded: each one rewrites the file.
    const QList<Entry> some = entries.mid(0, 40);

    QFile::remove(copy);
    ini::IniFile fresh(copy);
    const QList<bool> freshStored = writeAll(fresh, copy, some);
    expectValues(fresh, some, freshStored);
    FUZZ_CHECK(readAll(fresh).size() == std::count(freshStored.begin(), freshStored.end(), true), copy);

    const QList<bool> stored = writeAll(file, source, some);
    expectValues(file, some, stored);
    const QList<Entry> again = readAll(file);
    FUZZ_CHECK(again.size() == entries.size(), source);
    for (qsizetype i = 0; i < entries.size(); ++i)
        FUZZ_CHECK(again[i].value == entries[i].value || !writable(entries[i]), entries[i].key);
    return 0;
}
