// File versions, number and string routines, database connection texts.

#include "runtime/utilities/KXfunc.h"

#include "platform/regional/FormatSettings.h"
#include "platform/system/FileVersion.h"

#include <QFileInfo>

#include <cmath>

bool GetFileVersionParts(const QString &fileName, quint16 &major, quint16 &minor, quint16 &release, quint16 &build)
{
    major = minor = release = build = 0;
    std::array<quint16, 4> parts{};
    if (!QFileInfo(fileName).isFile() || !os::readEmbeddedVersion(fileName, parts))
        return false;
    major = parts[0];
    minor = parts[1];
    release = parts[2];
    build = parts[3];
    return major || minor || release || build;
}

QString GetFileVersionText(const QString &fileName, quint16 parts)
{
    if (!QFileInfo::exists(fileName))
        return QString();
    quint16 v[4];
    // The result can be ignored because the parts are set to 0 first: an existing file without a
    // version gives "0.0" for two parts, while a missing file gave an empty text above.
    GetFileVersionParts(fileName, v[0], v[1], v[2], v[3]);
    // Keeps the count within 1 to 4, the size of v: 0 becomes 1 and 7 becomes 4.
    const int n = parts == 0 ? 1 : (parts > 4 ? 4 : parts);
    QStringList texts;
    for (int i = 0; i < n; ++i)
        texts.append(QString::number(v[i]));
    return texts.join(QLatin1Char('.'));
}

void ParseVersion(const QString &text, quint16 &part1, quint16 &part2, quint16 &part3, quint16 &part4)
{
    quint16 *parts[4] = {&part1, &part2, &part3, &part4};
    for (quint16 *p : parts)
        *p = 0;
    // "1.2" gives 1, 2, 0, 0 and "1.x.3" gives 1, 0, 3, 0; pieces after the fourth are ignored.
    const QStringList pieces = text.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < 4 && i < pieces.size(); ++i) {
        // A piece that is not a whole number from 0 to 65535 counts as 0.
        bool ok = false;
        const uint value = pieces[i].toUInt(&ok, 10);
        *parts[i] = (ok && value <= 0xFFFF) ? quint16(value) : 0;
    }
}

quint8 CompareVersions(const QString &version1, const QString &version2)
{
    quint16 a[4], b[4];
    ParseVersion(version1, a[0], a[1], a[2], a[3]);
    ParseVersion(version2, b[0], b[1], b[2], b[3]);
    for (int i = 0; i < 4; ++i) {
        if (a[i] > b[i])
            return 1;
        if (a[i] < b[i])
            return 2;
    }
    return 0;
}

double RoundToDigits(quint8 digits, double value)
{
    const double scale = std::pow(10.0, digits);
    // Halves go away from zero. As trunc cuts towards zero, the added half needs the sign of the
    // value: 1.236 to two digits runs 123.6, 124.1, 124, 1.24, and -2.5 to none gives -3.
    const double scaled = value * scale + (value >= 0 ? 0.5 : -0.5);
    return std::trunc(scaled) / scale;
}

QString PadLeft(QChar fill, const QString &text, int length)
{
    // A text already long enough comes back whole, never cut; "7" padded with "0" to 3 gives
    // "007".
    if (text.size() >= length)
        return text;
    return QString(length - text.size(), fill) + text;
}

void ReplaceAllIgnoreCase(QString &text, const QString &oldText, const QString &newText)
{
    // Qt would treat an empty search text as matching between all characters and insert newText
    // there.
    if (oldText.isEmpty())
        return;
    text.replace(oldText, newText, Qt::CaseInsensitive);
}

int CountOccurrences(const QString &sub, const QString &text)
{
    // An empty sub would be found at the same place again and again, and the loop below would not
    // end.
    if (sub.isEmpty())
        return 0;
    int count = 0;
    // Continues behind the whole match, so overlaps are not counted: "aa" occurs twice in "aaaa"
    // and once in "aaa".
    for (qsizetype at = text.indexOf(sub); at >= 0; at = text.indexOf(sub, at + sub.size()))
        ++count;
    return count;
}

bool IsFloat(const QString &text)
{
    if (text.isEmpty())
        return false;
    double value = 0;
    return regional::tryStrToFloat(text, value);
}

double ParseNumberFromText(const QString &text)
{
    // Every character of the text counts, whatever its length.
    QString number;
    // Keeps digits, the first comma and one minus, and drops the rest: "1.234,50 Kč" becomes
    // "1234,50", and ",5" becomes "0,5".
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            number += c;
        } else if (c == QLatin1Char(',')) {
            if (!number.contains(QLatin1Char(','))) {
                if (number.isEmpty())
                    number += QLatin1Char('0');
                number += c;
            }
        } else if (c == QLatin1Char('-')) {
            // A minus anywhere in the text makes the number negative: "5-" becomes "-5".
            if (!number.contains(QLatin1Char('-')))
                number.prepend(c);
        }
    }
    double value = 0;
    if (!regional::tryStrToFloat(number, value))
        return 0;
    return value;
}

namespace {

QString before(const QString &text, QChar c)
{
    // Without c in the text indexOf gives -1, and left(-1) returns the whole text; after() does
    // the same through mid(0).
    return text.left(text.indexOf(c)).trimmed();
}

QString after(const QString &text, QChar c)
{
    return text.mid(text.indexOf(c) + 1).trimmed();
}

void splitPort(QString &server, QString &port)
{
    if (server.contains(QLatin1Char('/'))) {
        // The port must be taken first, because the next line cuts it off the server: "srv/3050"
        // gives "3050" and "srv". Without a slash the port stays as it was.
        port = after(server, QLatin1Char('/'));
        server = before(server, QLatin1Char('/'));
    }
}

bool isLocalServerName(const QString &server)
{
    return server == QLatin1String("localhost") || server == QLatin1String("127.0.0.1");
}

} // namespace

// Returns true when the text is taken as local, with server left empty. "srv/3050:C:\data\a.fdb"
// gives "srv", "3050", "C:\data\a.fdb" and false; a text without a colon is all path and gives
// true.
bool SplitDbConnectionShort(const QString &text, QString &server, QString &port, QString &path)
{
    server.clear();
    port.clear();
    const QChar colon = QLatin1Char(':');
    if (CountOccurrences(QStringLiteral(":\\"), text) == 0) {
        if (!text.contains(colon)) {
            path = text;
            return true;
        }
        server = before(text, colon);
        splitPort(server, port);
        path = after(text, colon);
        return false;
    }
    const qsizetype first = text.indexOf(colon);
    // A colon this early belongs to a drive, as in "C:\data\a.fdb", so there is no server part.
    if (first == 0 || first == 1) {
        path = text;
        return true;
    }
    server = before(text, colon);
    bool local = false;
    if (isLocalServerName(server)) {
        server.clear();
        local = true;
    }
    splitPort(server, port);
    path = after(text, colon);
    return local;
}

bool SplitDbConnection(const QString &text, QString &server, QString &folder, QString &baseName, QString &extension)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QChar colon = QLatin1Char(':');
    QString fileName;
    const bool withBackslash = t.contains(QLatin1Char('\\'));
    if (withBackslash) {
        // One colon is the server's and the other the drive's: "srv:C:\data\base.fdb" has both,
        // "C:\data\base.fdb" only the drive's.
        const bool twoColons = t.count(colon) == 2;
        if (twoColons) {
            server = before(t, colon);
            folder = after(t, colon);
        } else {
            server.clear();
            folder = t;
        }
        fileName = folder.mid(folder.lastIndexOf(QLatin1Char('\\')) + 1);
        if (!fileName.isEmpty())
            folder.remove(fileName, Qt::CaseInsensitive);
        if (twoColons && isLocalServerName(server))
            server.clear();
    } else {
        if (t.contains(colon)) {
            server = before(t, colon);
            folder = after(t, colon);
        } else {
            server.clear();
            folder = t;
        }
        fileName = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
        if (!fileName.isEmpty())
            folder.remove(fileName, Qt::CaseInsensitive);
    }
    // The first dot divides, so "base.v2.fdb" gives "base" and "v2.fdb".
    const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        baseName = fileName.left(dot);
        extension = fileName.mid(dot + 1);
    } else {
        baseName = fileName;
    }
    // Keeps the colon of a drive written with slashes, as in "srv:C:/data/base.fdb", where folder
    // is "C:/data/"; other colons are removed.
    if (!withBackslash && folder.mid(1, 2) != QLatin1String(":/"))
        folder.remove(colon);
    return true;
}

// Replaces the file name by suffix and keeps server and folder: "srv:C:\data\base.fdb" with
// "new.fdb" gives "srv:C:\data\new.fdb". A port stays inside server, since SplitDbConnection does
// not separate it. Blank text gives an empty result.
QString BuildDbConnection(const QString &text, const QString &suffix)
{
    QString server, folder, baseName, extension;
    if (!SplitDbConnection(text, server, folder, baseName, extension))
        return QString();
    if (!server.trimmed().isEmpty())
        return server + QLatin1Char(':') + folder + suffix;
    return folder + suffix;
}
