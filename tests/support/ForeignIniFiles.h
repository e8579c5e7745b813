#pragma once

// INI files as other programs leave them, in the four forms they come in, for the tests of every
// writer of INI files: each holds a section [Databáze] of another program's values (a writer of
// connection settings adds its own keys there) and, in some, a further section of another program.
// A writer must keep every line it does not change byte for byte and write its own lines in the
// file's encoding with the file's first line end.

#include "tests/support/TestSupport.h"

#include <QList>
#include <QString>

namespace testsupport {

struct ForeignIni {
    const char *name;
    QByteArray byteOrderMark;
    QList<EncodedLine> lines;
    Encoding encoding; // of new lines
    QString eol;       // of new lines

    QByteArray bytes() const { return encodedLines(lines, byteOrderMark); }
    // A line in the file's encoding and line end.
    EncodedLine line(const QString &text) const { return EncodedLine{encoding, text, eol}; }
    // The file with lines added at its end, after a blank line; its last line gets a line end.
    QByteArray withSectionAdded(const QStringList &added) const
    {
        QList<EncodedLine> all = lines;
        if (all.last().eol.isEmpty())
            all.last().eol = eol;
        all << line(QString());
        for (const QString &text : added)
            all << line(text);
        return encodedLines(all, byteOrderMark);
    }
};

inline QList<ForeignIni> foreignIniFiles()
{
    const QString crlf = QStringLiteral("\r\n"), lf = QStringLiteral("\n");
    const auto w = [](const char *text, const QString &eol) { return EncodedLine{Encoding::Win1250, QString::fromUtf8(text), eol}; };
    const auto u = [](const char *text, const QString &eol) { return EncodedLine{Encoding::Utf8, QString::fromUtf8(text), eol}; };
    const auto le = [&](const char *text) { return EncodedLine{Encoding::Utf16LE, QString::fromUtf8(text), crlf}; };
    return {
        {"Windows-1250 with CR LF, written by another program",
         {},
         {w("; Nastavení – Účetnictví", crlf), w("[Databáze]", crlf), w("Popis=Plzeň – Škoda", crlf),
          w("DatabaseName=C:\\Stará\\data.fdb", crlf), w("", crlf), w("[Jiný program]", crlf),
          w("Cesta=C:\\Účetnictví", QString())},
         Encoding::Win1250,
         crlf},
        {"UTF-8 with one Windows-1250 line",
         {},
         {u("[Databáze]", lf), u("Jmeno=žluťoučký kůň z Plzně", lf), w("Mesto=Plzeň", lf)},
         Encoding::Utf8,
         lf},
        {"UTF-16LE with its byte-order mark",
         "\xFF\xFE",
         {le("[Databáze]"), le("Popis=Plzeň – Škoda"), le(""), le("[Jiný]"), le("Klíč=東京")},
         Encoding::Utf16LE,
         crlf},
        {"UTF-8 with its byte-order mark and mixed line ends",
         "\xEF\xBB\xBF",
         {u("[Databáze]", crlf), u("Popis=Plzeň", lf), u("LoginPrompt=1", crlf), u("DatabaseName=x", QString())},
         Encoding::Utf8,
         crlf},
    };
}

} // namespace testsupport
