// INI files and hives as other programs leave them: the UTF-8 settings files of Debian's packages
// (translations in many languages) and the word lists of the languages written in Windows-1250, read
// as written line by line and file by file, and kept in their encoding by a write.

#include "platform/data/TextCodec.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/textfile/TextFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <map>

using ini::IniFile;
using registry::Hive;
using registry::Registry;

namespace {

// What a strict UTF-8 decoder reads; nothing when the bytes are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// The lines of a file without their line ends, as the reader splits them.
QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    const textfile::Document doc = textfile::parse(bytes);
    for (const textfile::Line &line : doc.lines)
        lines << line.raw.left(line.raw.size() - (line.eol == QLatin1String("\r\n") ? 2 : line.eol.isEmpty() ? 0 : 1));
    return lines;
}

// The language of a translated key ("Name[vi]=..." is "vi"); empty for any other line.
QByteArray languageOf(const QByteArray &line)
{
    const qsizetype equals = line.indexOf('='), open = line.indexOf('[');
    if (open <= 0 || equals < 0 || open > equals)
        return {};
    const qsizetype close = line.indexOf(']', open);
    return close > open && close < equals ? line.mid(open + 1, close - open - 1) : QByteArray();
}

// The INI-shaped settings files of other programs that Debian installs with the packages of
// scripts/packages.txt: menu folders (gnome-menus, lxmenu-data, mate-menus, plasma-workspace-data),
// notification and download descriptions (plasma-workspace-data, libkf5newstuff-data), styles,
// card decks and tile sets (kdegames-card-data-kf5, kdegames-mahjongg-data-kf5), icon themes
// (hicolor-icon-theme, adwaita-icon-theme, tango-icon-theme) and input-method launchers (im-config,
// fcitx-data): every one that is valid UTF-8, goes beyond ASCII and holds translated keys.
struct OtherFile {
    QString path;
    QByteArray bytes;
};

const std::vector<OtherFile> &otherProgramsFiles()
{
    static const std::vector<OtherFile> files = [] {
        std::vector<OtherFile> found;
        QStringList paths;
        for (const char *folder : {"/usr/share/desktop-directories", "/usr/share/mate/desktop-directories", "/usr/share/knsrcfiles",
                                   "/usr/share/knotifications5", "/usr/share/kstyle/themes", "/usr/share/kf5/kmoretools",
                                   "/usr/share/carddecks", "/usr/share/kmahjongglib", "/usr/share/fcitx"}) {
            QDirIterator it(QString::fromLatin1(folder), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                paths << it.next();
        }
        for (const char *file : {"/usr/share/icons/hicolor/index.theme", "/usr/share/icons/Adwaita/index.theme", "/usr/share/icons/Tango/index.theme",
                                 "/usr/share/applications/im-config.desktop", "/usr/share/applications/fcitx.desktop",
                                 "/usr/share/applications/fcitx-configtool.desktop", "/usr/share/applications/fcitx-skin-installer.desktop"})
            paths << QString::fromLatin1(file);
        paths.sort();
        for (const QString &path : paths) {
            QFile file(path);
            if (file.size() > 1 << 20 || !file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            if (isAscii(bytes) || !strictUtf8(bytes) || bytes.contains('\0'))
                continue;
            bool translated = false;
            for (const QByteArray &line : linesOf(bytes))
                translated = translated || !languageOf(line).isEmpty();
            if (translated)
                found.push_back({path, bytes});
        }
        return found;
    }();
    return files;
}

// A file cut to its lines that are not translations and those of one language, as a program running
// in that language leaves it.
QByteArray cutTo(const QByteArray &bytes, const QByteArray &language)
{
    QByteArray cut;
    for (const QByteArray &line : linesOf(bytes)) {
        const QByteArray of = languageOf(line);
        if (of.isEmpty() || of == language)
            cut += line + '\n';
    }
    return cut;
}

// The lines of bytes that the reader does not read as a strict UTF-8 decoder does.
QStringList misreadUtf8(const QByteArray &bytes)
{
    QStringList wrong;
    const textfile::Document doc = textfile::parse(bytes);
    const QList<QByteArray> lines = linesOf(bytes);
    for (qsizetype i = 0; i < doc.size(); ++i)
        if (doc.text(i) != strictUtf8(lines[i]))
            wrong << doc.text(i) + QStringLiteral(" instead of ") + strictUtf8(lines[i]).value_or(QString());
    return wrong;
}

} // namespace

// Every UTF-8 settings file of other programs reads as a strict UTF-8 decoder reads it, whole and cut
// to one language (ASCII lines and that language's), and a new key written into it, by the INI
// class and into a hive of that language's lines, leaves it valid UTF-8 with every old line as it was.
TEST(SharedTextFiles, Utf8FilesOfOtherProgramsReadAsWrittenAndStayUtf8)
{
    const std::vector<OtherFile> &files = otherProgramsFiles();
    ASSERT_GE(files.size(), 150u) << "the packages of scripts/packages.txt (gnome-menus, plasma-workspace-data, ...) are not installed";
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString iniPath = folder.file(QStringLiteral("jiny.ini"));
    const QString hivePath = registry::hiveFile(Hive::CurrentUser);
    int lines = 0, cuts = 0, wrong = 0;
    QSet<QByteArray> languages, languagesWritten;
    const auto report = [&](const QString &where, const QStringList &misread) {
        for (const QString &line : misread)
            if (++wrong <= 20)
                ADD_FAILURE() << where.toStdString() << ": " << line.toStdString();
    };
    for (const OtherFile &file : files) {
        SCOPED_TRACE(file.path.toStdString());
        const QList<QByteArray> fileLines = linesOf(file.bytes);
        lines += int(fileLines.size());
        report(file.path, misreadUtf8(file.bytes));

        // By the INI class, as the file is.
        testsupport::putFile(iniPath, file.bytes);
        EXPECT_NO_THROW(IniFile(iniPath).writeString(QStringLiteral("Ledvor"), QStringLiteral("Server"), QStringLiteral("Plzeň")));
        const QByteArray written = testsupport::fileBytes(iniPath);
        EXPECT_TRUE(strictUtf8(written));
        EXPECT_EQ(IniFile(iniPath).readString(QStringLiteral("Ledvor"), QStringLiteral("Server"), QString()), QStringLiteral("Plzeň"));
        report(file.path + QStringLiteral(" with a new key"), misreadUtf8(written));

        QSet<QByteArray> inFile;
        for (const QByteArray &line : fileLines)
            if (const QByteArray language = languageOf(line); !language.isEmpty())
                inFile.insert(language);
        for (const QByteArray &language : inFile) {
            const QByteArray cut = cutTo(file.bytes, language);
            if (isAscii(cut))
                continue;
            ++cuts;
            languages.insert(language);
            const QString where = file.path + QStringLiteral(" [%1]").arg(QString::fromLatin1(language));
            report(where, misreadUtf8(cut));
            // A new key of every cut in memory; the first cut of each language through the INI class
            // and as a hive of its lines.
            textfile::Document doc = textfile::parse(cut);
            EXPECT_TRUE(textfile::appendBlock(doc, {QStringLiteral("[Ledvor]"), QStringLiteral("Server=Plzeň")})) << where.toStdString();
            EXPECT_TRUE(strictUtf8(textfile::serialize(doc))) << where.toStdString();
            if (languagesWritten.contains(language))
                continue;
            languagesWritten.insert(language);
            testsupport::putFile(iniPath, cut);
            EXPECT_NO_THROW(IniFile(iniPath).writeString(QStringLiteral("Ledvor"), QStringLiteral("Server"), QStringLiteral("Plzeň")));
            EXPECT_TRUE(strictUtf8(testsupport::fileBytes(iniPath))) << where.toStdString();
            report(where + QStringLiteral(" with a new key"), misreadUtf8(testsupport::fileBytes(iniPath)));

            QByteArray hive = "[HKEY_CURRENT_USER\\Software\\Jiny]\n";
            QStringList values;
            for (const QByteArray &line : linesOf(cut)) {
                if (languageOf(line) != language || line.contains('"') || line.contains('\\'))
                    continue;
                values << *strictUtf8(line.mid(line.indexOf('=') + 1));
                hive += "\"v" + QByteArray::number(values.size() - 1) + "\"=\"" + line.mid(line.indexOf('=') + 1) + "\"\n";
            }
            testsupport::putFile(hivePath, hive);
            {
                Registry reg;
                ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Jiny"), false));
                EXPECT_NO_THROW(reg.writeString(QStringLiteral("Server"), QStringLiteral("Plzeň")));
            }
            EXPECT_TRUE(strictUtf8(testsupport::fileBytes(hivePath))) << where.toStdString();
            Registry reg;
            ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Jiny"), false));
            for (qsizetype i = 0; i < values.size(); ++i)
                if (const QString read = reg.readString(QStringLiteral("v%1").arg(i)); read != values[i])
                    report(where + QStringLiteral(" in a hive"), {read + QStringLiteral(" instead of ") + values[i]});
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << lines << " lines in " << files.size() << " files and " << cuts << " cuts";
    EXPECT_GE(languages.size(), 100) << "languages";
    for (const char *language : {"vi", "eo", "tr", "az"})
        EXPECT_TRUE(languages.contains(language)) << language;
}

namespace {

// How a word list is written into a settings file: each value as spelt, Capitalised and in capitals,
// one, three or eight to a line, with digits around, or inside a path.
enum class Shape { One, Three, Eight, Digits, Path };

const char *nameOf(Shape shape)
{
    switch (shape) {
    case Shape::One: return "one to a line";
    case Shape::Three: return "three to a line";
    case Shape::Eight: return "eight to a line";
    case Shape::Digits: return "with digits";
    case Shape::Path: return "inside paths";
    }
    return "";
}

// Text in Windows-1250 by table, false when the code page lacks a character (the program's own
// codec throws then, and a few hundred thousand throws are slow).
bool inWin1250(const QString &text, QByteArray &bytes)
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
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto it = table.constFind(text[i].unicode());
        if (it == table.constEnd())
            return false;
        bytes[i] = *it;
    }
    return true;
}

// The forms of a language's words that Windows-1250 holds: Romanian written in it has the cedilla
// letters for the comma ones ("ş" for "ș").
QStringList windows1250Forms(const QString &dictionary)
{
    QStringList forms;
    QSet<QString> seen;
    QByteArray unused;
    for (QString word : testsupport::hunspellWords(dictionary)) {
        word.replace(QChar(0x218), QChar(0x15e)).replace(QChar(0x219), QChar(0x15f)).replace(QChar(0x21a), QChar(0x162)).replace(QChar(0x21b), QChar(0x163));
        for (const QString &form : {word, word.left(1).toUpper() + word.mid(1).toLower(), word.toUpper()}) {
            if (!seen.contains(form) && inWin1250(form, unused)) {
                seen.insert(form);
                forms << form;
            }
        }
    }
    return forms;
}

QStringList valuesOf(const QStringList &forms, Shape shape)
{
    QStringList values;
    const qsizetype per = shape == Shape::Three ? 3 : shape == Shape::Eight ? 8 : 1;
    for (qsizetype i = 0; i < forms.size(); i += per) {
        const QString value = per == 1 ? forms[i] : forms.mid(i, per).join(QLatin1Char(' '));
        if (shape == Shape::Digits)
            values << QString::number(i % 97) + value + QString::number(i % 13);
        else if (shape == Shape::Path)
            values << QStringLiteral("C:\\Dokumenty\\%1\\").arg(value);
        else
            values << value;
    }
    return values;
}

// An INI file of the values in Windows-1250, one a line ("s=VALUE", or "s1=VALUE", "s2=VALUE" ...
// numbered), and each value's bytes.
QByteArray wordListFile(const QStringList &values, std::vector<QByteArray> *encoded, bool numbered = false)
{
    QByteArray bytes = "[Slova]\r\n", value;
    for (const QString &text : values) {
        inWin1250(text, value);
        bytes += 's';
        if (numbered)
            bytes += QByteArray::number(qsizetype(bytes.size()));
        bytes += '=';
        bytes += value;
        bytes += "\r\n";
        if (encoded)
            encoded->push_back(value);
    }
    return bytes;
}

// Values whose Windows-1250 bytes, alone in a file, read as well as UTF-8 text (Slovak "PÄŤ" as
// "Pč", Romanian "Ăşti" as Hungarian "úti"): with no other line to tell, they are read as UTF-8. The
// lines of a word list around them tell, and there they read as written.
const QSet<QString> &readAsUtf8Alone()
{
    static const QSet<QString> words{QStringLiteral("PÄŤ"), QStringLiteral("Ăşti"), QStringLiteral("Ăştia")};
    return words;
}

class WordLists : public testing::TestWithParam<const char *> {};

} // namespace

// A language's whole word list written in Windows-1250, in every shape, reads as written from an INI
// file and takes new lines in Windows-1250; each of its lines that is valid UTF-8 reads as written
// alone in a file too (but those above), and a UTF-8 line added to such a file, which then stays
// valid UTF-8, leaves it reading so or is refused.
TEST_P(WordLists, ReadAsWrittenInWindows1250)
{
    const QString dictionary = QString::fromLatin1(GetParam());
    const QStringList forms = windows1250Forms(dictionary);
    ASSERT_GT(forms.size(), 40000) << "the spelling dictionary " << GetParam() << " (Debian package hunspell-*) is not installed";
    testsupport::TempFolder folder;
    const QString path = folder.file(QStringLiteral("slova.ini"));
    for (Shape shape : {Shape::One, Shape::Three, Shape::Eight, Shape::Digits, Shape::Path}) {
        SCOPED_TRACE(nameOf(shape));
        const QStringList values = valuesOf(forms, shape);
        std::vector<QByteArray> encoded;
        const textfile::Document doc = textfile::parse(wordListFile(values, &encoded));
        ASSERT_EQ(doc.size(), values.size() + 1);
        EXPECT_EQ(doc.form, textfile::Form::Win1250);
        int wrong = 0;
        for (qsizetype i = 0; i < values.size(); ++i)
            if (QStringView(doc.text(i + 1)).sliced(2) != values[i] && ++wrong <= 10)
                ADD_FAILURE() << doc.text(i + 1).toStdString() << " instead of " << values[i].toStdString();
        EXPECT_EQ(wrong, 0) << "of " << values.size();

        // Alone: only the line's own bytes tell.
        wrong = 0;
        int alone = 0;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const QString &value = values[i];
            const QByteArray line = "s=" + encoded[size_t(i)];
            if (!strictUtf8(line))
                continue;
            ++alone;
            bool asUtf8 = false;
            for (const QString &word : value.split(QRegularExpression(QStringLiteral("[ \\\\0-9]+"))))
                asUtf8 = asUtf8 || readAsUtf8Alone().contains(word);
            textfile::Document one = textfile::parse("[Slova]\r\n" + line + "\r\n");
            const QString expected = QStringLiteral("s=") + (asUtf8 ? *strictUtf8(encoded[size_t(i)]) : value);
            if (one.text(1) != expected && ++wrong <= 10)
                ADD_FAILURE() << one.text(1).toStdString() << " instead of " << expected.toStdString() << " alone";
            if (!textfile::insertLines(one, 2, {QStringLiteral("Server=Plzeň")}))
                continue;
            const textfile::Document after = textfile::parse(textfile::serialize(one));
            EXPECT_TRUE(strictUtf8(textfile::serialize(one)));
            // Where the old line would read otherwise, the INI class refuses the write.
            if (after.text(1) != one.text(1)) {
                testsupport::putFile(path, "[Slova]\r\n" + line + "\r\n");
                EXPECT_THROW(IniFile(path).writeString(QStringLiteral("Slova"), QStringLiteral("Server"), QStringLiteral("Plzeň")), ini::EIniFileException)
                    << value.toStdString();
                EXPECT_EQ(testsupport::fileBytes(path), "[Slova]\r\n" + line + "\r\n");
            }
        }
        EXPECT_EQ(wrong, 0) << "of " << alone << " lines alone";
    }
    // Through the INI class, with a new line in the file's encoding.
    const QStringList values = valuesOf(forms, Shape::Eight);
    const QByteArray bytes = wordListFile(values, nullptr, true);
    testsupport::putFile(path, bytes);
    IniFile ini(path);
    const QStringList read = ini.readSectionValues(QStringLiteral("Slova"));
    ASSERT_EQ(read.size(), values.size());
    int wrong = 0;
    for (qsizetype i = 0; i < values.size(); ++i)
        if (QStringView(read[i]).sliced(read[i].indexOf(QLatin1Char('=')) + 1) != values[i] && ++wrong <= 10)
            ADD_FAILURE() << read[i].toStdString() << " instead of " << values[i].toStdString();
    EXPECT_EQ(wrong, 0);
    ini.writeString(QStringLiteral("Slova"), QStringLiteral("Nové"), QStringLiteral("Žluťoučký kůň"));
    EXPECT_EQ(testsupport::fileBytes(path), bytes + db::toWin1250(QStringLiteral("Nové=Žluťoučký kůň\r\n")));
}

INSTANTIATE_TEST_SUITE_P(Hunspell, WordLists, testing::Values("cs_CZ", "sk_SK", "pl_PL", "hu_HU", "sl_SI", "hr_HR", "ro_RO"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// Lines that misread before, each alone in an INI file and in a hive (but for a header), and among
// lines of a file in the same encoding: UTF-8 of Vietnamese, Esperanto, Turkish and Azerbaijani,
// whose Windows-1250 reading puts signs among letters or begins a word with Slovak "Ĺ" or "Ä", and
// French ordinals written with modifier letters ("1ʳᵉ" as "1Ęłáµ‰"); Windows-1250 of Romanian and
// Slovak capitals whose UTF-8 reading puts an ordinal sign or a small letter among capitals, or a
// lone Arabic letter between digits; and in both encodings words that break at a soft hyphen
// ("PAPELERÍ­O" as "PAPELERͭO") and Turkish capitals that UTF-8 reads as Syriac ("ÜŞÜŞ" as "ܪܪ").
// A new key keeps a UTF-8 file valid UTF-8 and every old line as it read, and a Windows-1250 file
// whose other lines are no UTF-8 in Windows-1250.
TEST(SharedTextFiles, LinesOfNeighbouringEncodingsReadAsWrittenAlone)
{
    testsupport::TempFolder folder;
    testsupport::ScopedEnv store("KVOR_REGISTRY_DIR", folder.file(QStringLiteral("registry")));
    const QString path = folder.file(QStringLiteral("jiny.ini"));
    const QString hivePath = registry::hiveFile(Hive::CurrentUser);
    // The French forms are the French hunspell list's (hunspell-fr-classical), with real lines of
    // the Friulian and Asturian catalogues (xkb-data, libgtk2.0-common) that write such letters.
    const char *const utf8[] = {"Trình đơn Debian", "Trình đơn đa phương tiện", "Procento de Ŝargo", "Ŝanĝi", "ĝi kaj ŝi", "Öğrenim Araçları",
                                "Yığcam", "Hệ thống đa phương tiện", "Nahrávání animovaných GIFů", "TŌKYŌ", "ĪSTS", "Mª José", "1ª", "Plasma Üslubu",
                                "1ʳᵉ", "1ʳᵉˢ", "1ᵉʳ", "Iᵉʳ", "iᵉʳ", "Dʳᵉ", "IIⁿᵈ", "Logitech Cordless Desktop Pro (2ᵉ alt.)",
                                "ARABE (CIFRIS ARABIS, ESTENSIONS INTAL 4ᵗ NIVEL)", "3ᶜ nivel dal tast", "SOBRE Nᵁ10"};
    const char *const windows1250[] = {"CÂŞTIG", "DE-ĂŞTIA", "C:\\Dokumenty\\FÂŞIE\\", "Úľ", "ÚĽ", "9Úľ5", "10ÚĽ6", "Úľ 12", "ACÂŞ", "TOVARĂŞ",
                                       "DEVÄŤDESIAT", "PAMÄŤ", "DĹŽKA", "Îşi", "ÎŞI", "CHIORÂŞ"};
    // The Spanish hunspell list's "papelerí­o" (hunspell-es), lines of the Galician, Catalan and
    // Brazilian catalogues of grep and gprof with a soft hyphen ("saí­da", "lí­nia", "sí­mbolos"), in
    // capitals, and a German word broken after "ß"; the Turkish hunspell list's forms (hunspell-tr).
    const char *const both[] = {"PAPELERÍ­O", "papelerí­o", "Papelerí­o", "SAÍ­DA", "LÍ­NIA", "SÍ­MBOLOS", "SÍ­MBOLO",
                                "MOSTRA EL NÚMERO DE LÍ­NIA", "Fuß­zeile", "Groß­buchstaben",
                                "DÜŞÜŞ", "ÜŞÜŞ", "ÜŞÜŞECEK", "ÜŞÜŞEN", "ÜŞÜŞEREK", "ÜŞÜŞME", "ÜŞÜŞMEK", "ÜŞÜŞMÜŞ"};
    struct Line {
        QString text;
        QByteArray bytes;
        bool win1250;
    };
    QList<Line> lines;
    for (const char *text : utf8)
        lines.append({QString::fromUtf8(text), QByteArray(text), false});
    for (const char *text : windows1250)
        lines.append({QString::fromUtf8(text), db::toWin1250(QString::fromUtf8(text)), true});
    for (const char *text : both) {
        lines.append({QString::fromUtf8(text), QByteArray(text), false});
        lines.append({QString::fromUtf8(text), db::toWin1250(QString::fromUtf8(text)), true});
    }
    for (const auto &[text, bytes, win1250] : lines) {
        SCOPED_TRACE((win1250 ? "Windows-1250: " : "UTF-8: ") + text.toStdString());
        // A file that is no UTF-8 takes new lines in Windows-1250; any other in UTF-8.
        const bool validUtf8 = strictUtf8(bytes).has_value();
        const QByteArray plzen = validUtf8 ? QByteArray("Plzeň") : db::toWin1250(QStringLiteral("Plzeň"));
        const QByteArray ini = "[Jiny]\nPopis=" + bytes + "\n";
        testsupport::putFile(path, ini);
        EXPECT_EQ(IniFile(path).readString(QStringLiteral("Jiny"), QStringLiteral("Popis"), QString()), text);
        EXPECT_NO_THROW(IniFile(path).writeString(QStringLiteral("Jiny"), QStringLiteral("Server"), QStringLiteral("Plzeň")));
        EXPECT_EQ(testsupport::fileBytes(path), ini + "Server=" + plzen + "\n");
        EXPECT_EQ(IniFile(path).readString(QStringLiteral("Jiny"), QStringLiteral("Popis"), QString()), text);

        const QByteArray hive = "[HKEY_CURRENT_USER\\Software\\Jiny]\n\"Popis\"=\"" + QByteArray(bytes).replace("\\", "\\\\") + "\"\n";
        testsupport::putFile(hivePath, hive);
        {
            Registry reg;
            ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Jiny"), false));
            EXPECT_EQ(reg.readString(QStringLiteral("Popis")), text);
            EXPECT_NO_THROW(reg.writeString(QStringLiteral("Server"), QStringLiteral("Plzeň")));
        }
        EXPECT_EQ(testsupport::fileBytes(hivePath), hive + "\"Server\"=\"" + plzen + "\"\n");
        Registry reg;
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Jiny"), false));
        EXPECT_EQ(reg.readString(QStringLiteral("Popis")), text);

        // Among a program's lines in the same encoding; a Windows-1250 path is no UTF-8.
        const QString czech = QStringLiteral("Cesta=C:\\Dokumenty\\Účetnictví\\Přehled.xls");
        const auto encoded = [&](const QString &line) { return win1250 ? db::toWin1250(line) : line.toUtf8(); };
        const QByteArray among = "[Jiny]\r\n" + encoded(czech) + "\r\nPopis=" + bytes + "\r\nVerze=5\r\n";
        testsupport::putFile(path, among);
        EXPECT_EQ(IniFile(path).readString(QStringLiteral("Jiny"), QStringLiteral("Popis"), QString()), text);
        EXPECT_NO_THROW(IniFile(path).writeString(QStringLiteral("Jiny"), QStringLiteral("Server"), QStringLiteral("Plzeň")));
        EXPECT_EQ(testsupport::fileBytes(path), among + encoded(QStringLiteral("Server=Plzeň\r\n")));
        EXPECT_EQ(IniFile(path).readString(QStringLiteral("Jiny"), QStringLiteral("Popis"), QString()), text);
        EXPECT_EQ(IniFile(path).readString(QStringLiteral("Jiny"), QStringLiteral("Cesta"), QString()), czech.mid(6));
    }
}

namespace {

// The translations of a gettext catalogue (.mo), line by line (plural forms and lines apart).
QList<QByteArray> catalogueLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (data.size() < 20)
        return {};
    const bool little = uchar(data[0]) == 0xde;
    const auto word = [&](qsizetype at) -> quint32 {
        if (at < 0 || at + 4 > data.size())
            return 0;
        const auto b = [&](int i) { return quint32(uchar(data[at + i])); };
        return little ? b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24 : b(3) | b(2) << 8 | b(1) << 16 | b(0) << 24;
    };
    const quint32 count = word(8), table = word(16);
    QList<QByteArray> lines;
    for (quint32 i = 0; i < count; ++i) {
        const quint32 length = word(table + 8 * i), offset = word(table + 8 * i + 4);
        if (qsizetype(offset) + qsizetype(length) > data.size())
            break;
        for (const QByteArray &form : data.mid(offset, length).split('\0'))
            for (const QByteArray &line : form.split('\n'))
                if (!line.contains('\r'))
                    lines << line;
    }
    return lines;
}

struct Catalogue {
    QString path;
    QByteArray language;          // "cs", "sr@latin"
    QList<QByteArray> translations; // beyond ASCII, valid UTF-8
};

// The translation catalogues that Debian installs with the packages of scripts/packages.txt
// (plasma-workspace-data, libkf5newstuff-data, fcitx-data): a program's texts in one language, as a
// program running in that language writes them into its settings.
const std::vector<Catalogue> &catalogues()
{
    static const std::vector<Catalogue> found = [] {
        std::vector<Catalogue> all;
        QStringList paths;
        for (const char *package : {"plasma-workspace-data", "libkf5newstuff-data", "fcitx-data"}) {
            QFile list(QStringLiteral("/var/lib/dpkg/info/%1.list").arg(QLatin1String(package)));
            if (!list.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : list.readAll().split('\n'))
                if (line.endsWith(".mo") && line.startsWith("/usr/share/locale/"))
                    paths << QString::fromUtf8(line);
        }
        paths.sort();
        for (const QString &path : paths) {
            Catalogue catalogue{path, path.section(QLatin1Char('/'), 4, 4).toUtf8(), {}};
            for (const QByteArray &line : catalogueLines(path))
                if (!isAscii(line) && strictUtf8(line))
                    catalogue.translations << line;
            if (!catalogue.translations.isEmpty())
                all.push_back(std::move(catalogue));
        }
        return all;
    }();
    return found;
}

// The translations as an INI file, one a key.
QByteArray translationsFile(const QList<QByteArray> &values, const QByteArray &eol)
{
    QByteArray bytes = "[Preklady]" + eol;
    for (qsizetype i = 0; i < values.size(); ++i)
        bytes += "t" + QByteArray::number(i) + "=" + values[i] + eol;
    return bytes;
}

} // namespace

// A program's translations in one language, written by it into an INI file in UTF-8, read as a
// strict UTF-8 decoder reads them (a one-letter abbreviation of another script, "LƏQƏB", "THƯ" among
// that language's other lines too), and so does a keyboard table that holds letters of other scripts
// one to a value; each such file takes a new key, and a value of its own language, in UTF-8 and
// keeps reading so.
TEST(SharedTextFiles, TranslationsOfOtherProgramsReadAsWrittenInUtf8)
{
    const std::vector<Catalogue> &all = catalogues();
    ASSERT_GE(all.size(), 3000u) << "the packages of scripts/packages.txt (plasma-workspace-data, ...) are not installed";
    std::vector<std::pair<QString, QByteArray>> files;
    for (const Catalogue &catalogue : all)
        files.emplace_back(catalogue.path, translationsFile(catalogue.translations, "\n"));
    const QString keyboards = QStringLiteral("/usr/share/fcitx/data/vk.conf");
    ASSERT_TRUE(QFileInfo::exists(keyboards)) << "the Debian package fcitx-module-x11 is not installed";
    files.emplace_back(keyboards, testsupport::fileBytes(keyboards));
    ASSERT_TRUE(strictUtf8(files.back().second));

    testsupport::TempFolder folder;
    const QString iniPath = folder.file(QStringLiteral("preklady.ini"));
    int lines = 0, wrong = 0;
    QSet<QByteArray> languagesWritten;
    const auto report = [&](const QString &where, const QStringList &misread) {
        for (const QString &line : misread)
            if (++wrong <= 20)
                ADD_FAILURE() << where.toStdString() << ": " << line.toStdString();
    };
    for (size_t i = 0; i < files.size(); ++i) {
        const auto &[path, bytes] = files[i];
        lines += int(linesOf(bytes).size());
        report(path, misreadUtf8(bytes));
        // The shortest value of the file beyond ASCII, as a new key.
        QString own;
        for (const QByteArray &line : linesOf(bytes)) {
            const QString value = *strictUtf8(line.mid(line.indexOf('=') + 1));
            if (line.contains('=') && !isAscii(line) && (own.isEmpty() || value.size() < own.size()))
                own = value;
        }
        textfile::Document doc = textfile::parse(bytes);
        if (!textfile::appendBlock(doc, {QStringLiteral("[Ledvor]"), QStringLiteral("Server=Plzeň"), QStringLiteral("Vlastni=") + own})) {
            report(path, {QStringLiteral("a new key %1 refused").arg(own)});
            continue;
        }
        const QByteArray written = textfile::serialize(doc);
        EXPECT_TRUE(strictUtf8(written)) << path.toStdString();
        report(path + QStringLiteral(" with new keys"), misreadUtf8(written));
        // The first file of each language and the keyboard table through the INI class.
        const QByteArray language = i < all.size() ? all[i].language : QByteArray("vk");
        if (languagesWritten.contains(language))
            continue;
        languagesWritten.insert(language);
        testsupport::putFile(iniPath, bytes);
        EXPECT_NO_THROW(IniFile(iniPath).writeString(QStringLiteral("Ledvor"), QStringLiteral("Vlastni"), own)) << path.toStdString();
        EXPECT_EQ(IniFile(iniPath).readString(QStringLiteral("Ledvor"), QStringLiteral("Vlastni"), QString()), own);
        EXPECT_TRUE(testsupport::fileBytes(iniPath).startsWith(bytes));
        report(path + QStringLiteral(" with a new key"), misreadUtf8(testsupport::fileBytes(iniPath)));
    }
    EXPECT_EQ(wrong, 0) << "of " << lines << " lines in " << files.size() << " files";
    EXPECT_GE(languagesWritten.size(), 60);
}

namespace {

// The Windows-1250 bytes of a text, empty when the code page cannot hold it.
QByteArray win1250Bytes(const QString &text)
{
    QByteArray bytes;
    return inWin1250(text, bytes) ? bytes : QByteArray();
}

} // namespace

// A program's translations in the languages Windows-1250 writes, and those of other languages that it
// holds, written by a program in Windows-1250 eight to a file, as spelt and in capitals (a capital
// that ends a word before an ellipsis, a no-break space or a dash: "STYL NASTAVENÍ…", "DODAĆ…",
// "INTENSITÉ :"), read as written, and take a new key of the same kind in Windows-1250. Romanian "Ă"
// before an ellipsis is valid UTF-8 "Å", text Windows-1250 cannot hold, and reads so.
TEST(SharedTextFiles, TranslationsOfOtherProgramsReadAsWrittenInWindows1250)
{
    const std::vector<Catalogue> &all = catalogues();
    ASSERT_GE(all.size(), 3000u) << "the packages of scripts/packages.txt (plasma-workspace-data, ...) are not installed";
    std::map<QByteArray, QStringList> values;
    std::map<QByteArray, QSet<QString>> seen;
    for (const Catalogue &catalogue : all) {
        for (const QByteArray &line : catalogue.translations) {
            const QString text = *strictUtf8(line);
            for (const QString &form : {text, text.toUpper()})
                if (!win1250Bytes(form).isEmpty() && !seen[catalogue.language].contains(form)) {
                    seen[catalogue.language].insert(form);
                    values[catalogue.language] << form;
                }
        }
    }
    const auto readAsUtf8 = [](const QString &value) { return value.contains(QStringLiteral("Ă…")); };
    int count = 0, wrong = 0, newLines = 0;
    for (const char *language : {"cs", "sk", "pl", "hu", "sl", "hr", "ro", "de", "bs", "hsb", "sq", "tr", "fr", "fi", "ca"}) {
        SCOPED_TRACE(language);
        const QStringList &texts = values[language];
        EXPECT_GE(texts.size(), 100);
        for (qsizetype from = 0; from < texts.size(); from += 8) {
            const QStringList group = texts.mid(from, 8);
            QList<QByteArray> encoded;
            for (const QString &text : group)
                encoded << win1250Bytes(text);
            textfile::Document doc = textfile::parse(translationsFile(encoded, "\r\n"));
            for (qsizetype i = 0; i < group.size(); ++i) {
                ++count;
                const std::optional<QString> asUtf8 = strictUtf8(encoded[i]);
                const QString expected = readAsUtf8(group[i]) && asUtf8 ? *asUtf8 : group[i];
                const QString read = doc.text(i + 1).mid(doc.text(i + 1).indexOf(QLatin1Char('=')) + 1);
                if (read != expected && ++wrong <= 20)
                    ADD_FAILURE() << read.toStdString() << " instead of " << expected.toStdString();
            }
            // A file whose lines are not all valid UTF-8 takes new lines in Windows-1250.
            if (doc.form != textfile::Form::Win1250 || readAsUtf8(group[0]))
                continue;
            ++newLines;
            EXPECT_TRUE(textfile::appendBlock(doc, {QStringLiteral("[Ledvor]"), QStringLiteral("Novy=") + group[0]})) << group[0].toStdString();
            EXPECT_EQ(doc.lines.back().raw, "Novy=" + encoded[0] + "\r\n") << group[0].toStdString();
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << count;
    EXPECT_GE(newLines, 1000);
}

// A program's translations appended in UTF-8 to a Windows-1250 file (a UTF-8 program's keys in a file
// another program wrote) read as UTF-8 where their Windows-1250 reading puts Romanian "Ă" before a
// letter Romanian does not write ("Übersetzungen" as "Ăśbersetzungen", "órdenes" as "Ăłrdenes",
// "PRÍKAZY" as "PRĂŤKAZY"), and the file's other lines as Windows-1250.
TEST(SharedTextFiles, Utf8TranslationsAppendedToAWindows1250FileReadAsUtf8)
{
    const std::vector<Catalogue> &all = catalogues();
    ASSERT_GE(all.size(), 3000u) << "the packages of scripts/packages.txt (plasma-workspace-data, ...) are not installed";
    const QString romanian = QStringLiteral("ăâîşţĂÂÎŞŢ");
    const QByteArray header = win1250Bytes(QStringLiteral("[Nastavení]\r\nCesta=C:\\Dokumenty\\Účetnictví\\Přehled.xls\r\n"));
    QSet<QByteArray> seen;
    int count = 0, wrong = 0;
    for (const Catalogue &catalogue : all) {
        for (const QByteArray &line : catalogue.translations) {
            const QString asWin1250 = db::fromWin1250(line);
            bool romanianA = false;
            for (qsizetype i = 0; i + 1 < asWin1250.size() && !romanianA; ++i)
                romanianA = asWin1250[i] == QChar(0x102) && asWin1250[i + 1].unicode() >= 0x80 && asWin1250[i + 1].isLetter() &&
                            !romanian.contains(asWin1250[i + 1]);
            if (!romanianA || seen.contains(line))
                continue;
            seen.insert(line);
            ++count;
            const textfile::Document doc = textfile::parse(header + "Novy=" + line + "\r\n");
            ASSERT_EQ(doc.size(), 3);
            EXPECT_EQ(doc.text(1), QStringLiteral("Cesta=C:\\Dokumenty\\Účetnictví\\Přehled.xls"));
            if (doc.text(2) != QStringLiteral("Novy=") + *strictUtf8(line) && ++wrong <= 20)
                ADD_FAILURE() << doc.text(2).toStdString() << " instead of Novy=" << line.toStdString();
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << count;
    EXPECT_GE(count, 200);
}
