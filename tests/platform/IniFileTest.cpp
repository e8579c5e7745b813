#include "platform/ini/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <sys/stat.h>

using ini::IniFile;

namespace {

class Ini : public ::testing::Test {
protected:
    testsupport::TempFolder folder;
    QString path = folder.file(QStringLiteral("Ledvor.ini"));

    void put(const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray contents()
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Changes with each store of the file, which replaces it.
    ino_t inode()
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
};

const QByteArray kSample = "Lhuta=99\n"
                           "[Ledvor]\n"
                           "; a comment\n"
                           "# another comment\n"
                           "  Lhuta = 15  \n"
                           "LHUTA=16\n"
                           "garbage line\n"
                           "=no key\n"
                           "[broken\n"
                           "Hex=0x1F\n"
                           "HexUpper=0XfF\n"
                           "Neg=-3\n"
                           "Empty=\n"
                           "Quoted=\"  a b  \"\n"
                           "Single='x'\n"
                           "Half=\"x\n"
                           "Word=abc\n"
                           "Float=1.5\n"
                           "Big=99999999999\n"
                           "AllOnes=0xFFFFFFFF\n"
                           "TooLongHex=0x123456789\n"
                           "BareHex=0x\n"
                           "Spaced=1 2\n"
                           "Path=C:\\Data\\a=b.fdb\n"
                           "\n"
                           "[ledvor]\n"
                           "Later=1\n"
                           "[Other]\n"
                           "Key=v\n";

} // namespace

TEST_F(Ini, ReadsByTheDesktopRules)
{
    put(kSample);
    IniFile file(path);
    struct Case { const char *section, *key, *value; } strings[] = {
        {"Ledvor", "Lhuta", "15"}, {"LEDVOR", "lhuta", "15"}, {"Ledvor", "Hex", "0x1F"}, {"Ledvor", "Empty", ""},
        {"Ledvor", "Quoted", "  a b  "}, {"Ledvor", "Single", "x"}, {"Ledvor", "Half", "\"x"},
        {"Ledvor", "Path", "C:\\Data\\a=b.fdb"}, {"Other", "key", "v"},
        {"Ledvor", "Later", "<default>"}, {"Ledvor", "Missing", "<default>"}, {"Nope", "Lhuta", "<default>"},
        {"Ledvor", "garbage line", "<default>"}, {"Ledvor", "; a comment", "<default>"},
    };
    for (const Case &c : strings)
        EXPECT_EQ(file.readString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("<default>")),
                  QString::fromLatin1(c.value))
            << c.section << "/" << c.key;

    struct IntCase { const char *key; qint32 value; } integers[] = {
        {"Lhuta", 15}, {"Hex", 31}, {"HexUpper", 255}, {"Neg", -3}, {"Empty", -1}, {"Word", -1}, {"Float", -1},
        {"Big", -1}, {"AllOnes", -1}, {"TooLongHex", -1}, {"BareHex", -1}, {"Spaced", -1}, {"Missing", -1},
    };
    for (const IntCase &c : integers)
        EXPECT_EQ(file.readInteger(QStringLiteral("ledvor"), QString::fromLatin1(c.key), -1), c.value) << c.key;
    EXPECT_EQ(file.readInteger(QStringLiteral("Ledvor"), QStringLiteral("Word"), 7), 7);

    struct BoolCase { const char *key; bool fallback; bool value; } bools[] = {
        {"Lhuta", false, true}, {"Neg", false, true}, {"Empty", true, true}, {"Empty", false, false},
        {"Word", true, true}, {"Missing", false, false}, {"Missing", true, true}, {"BareHex", false, false},
    };
    for (const BoolCase &c : bools)
        EXPECT_EQ(file.readBool(QStringLiteral("Ledvor"), QString::fromLatin1(c.key), c.fallback), c.value) << c.key;

    put("[Ledvor]\nOntop=0\nOffline=2\n");
    EXPECT_FALSE(file.readBool(QStringLiteral("Ledvor"), QStringLiteral("Ontop"), true));
    EXPECT_TRUE(file.readBool(QStringLiteral("Ledvor"), QStringLiteral("Offline"), false));
}

TEST_F(Ini, ListsSectionsAndKeys)
{
    put(kSample);
    IniFile file(path);
    EXPECT_EQ(file.readSections(), QStringList({"Ledvor", "Other"}));
    EXPECT_EQ(file.readSection(QStringLiteral("LEDVOR")),
              QStringList({"Lhuta", "Hex", "HexUpper", "Neg", "Empty", "Quoted", "Single", "Half", "Word", "Float", "Big",
                           "AllOnes", "TooLongHex", "BareHex", "Spaced", "Path"}));
    EXPECT_EQ(file.readSectionValues(QStringLiteral("Other")), QStringList({"Key=v"}));
    EXPECT_TRUE(file.sectionExists(QStringLiteral("other")));
    EXPECT_FALSE(file.sectionExists(QStringLiteral("broken")));
    EXPECT_TRUE(file.valueExists(QStringLiteral("Ledvor"), QStringLiteral("empty")));
    EXPECT_FALSE(file.valueExists(QStringLiteral("Ledvor"), QStringLiteral("Later")));
    EXPECT_TRUE(file.readSection(QStringLiteral("Nope")).isEmpty());

    put("[Ledvor]\n");
    EXPECT_TRUE(file.sectionExists(QStringLiteral("Ledvor"))) << "an empty section exists";
    EXPECT_TRUE(file.readSection(QStringLiteral("Ledvor")).isEmpty());
}

TEST_F(Ini, NothingIsWrittenUnlessAsked)
{
    IniFile file(path);
    EXPECT_EQ(file.readInteger(QStringLiteral("Ledvor"), QStringLiteral("Lhuta"), 0), 0);
    EXPECT_FALSE(file.sectionExists(QStringLiteral("Ledvor")));
    EXPECT_TRUE(file.readSections().isEmpty());
    file.eraseSection(QStringLiteral("Ledvor"));
    file.deleteKey(QStringLiteral("Ledvor"), QStringLiteral("Lhuta"));
    EXPECT_FALSE(QFile::exists(path));

    put(kSample);
    file.eraseSection(QStringLiteral("Missing"));
    file.deleteKey(QStringLiteral("Ledvor"), QStringLiteral("Missing"));
    EXPECT_EQ(contents(), kSample);
}

TEST_F(Ini, WritesKeepTheRestOfTheFile)
{
    IniFile file(path);
    file.writeBool(QStringLiteral("IBServer"), QStringLiteral("Local"), true);
    file.writeString(QStringLiteral("IBServer"), QStringLiteral("Server"), QStringLiteral("srv/3051"));
    file.writeString(QStringLiteral("IBServer"), QStringLiteral("Database"), QStringLiteral("D:\\data\\db.fdb"));
    EXPECT_EQ(contents(), QByteArray("[IBServer]\nLocal=1\nServer=srv/3051\nDatabase=D:\\data\\db.fdb\n"));

    put("; settings\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny = 2\r\n");
    file.writeInteger(QStringLiteral("b"), QStringLiteral("Y"), -5);
    file.writeBool(QStringLiteral("a"), QStringLiteral("z"), false);
    file.writeString(QStringLiteral("C"), QStringLiteral("w"), QStringLiteral("Čeština"));
    EXPECT_EQ(contents(), QByteArray("; settings\r\n[A]\r\nx=1\r\nz=0\r\n\r\n[B]\r\nY=-5\r\n\r\n[C]\r\nw=Čeština\r\n"));
    EXPECT_EQ(file.readString(QStringLiteral("c"), QStringLiteral("W"), QString()), QStringLiteral("Čeština"));

    file.deleteKey(QStringLiteral("A"), QStringLiteral("X"));
    file.eraseSection(QStringLiteral("b"));
    EXPECT_EQ(contents(), QByteArray("; settings\r\n[A]\r\nz=0\r\n\r\n[C]\r\nw=Čeština\r\n"));
}

// Values that reading would trim or unquote come back as written (found by fuzzing).
TEST_F(Ini, WrittenValuesReadBackUnchanged)
{
    IniFile file(path);
    const char *const values[] = {"'x'", "\"x\"", "\"\"", "  a b  ", " ", "\"'", "\"", "a\"", "plain", ""};
    for (const char *text : values) {
        const QString value = QString::fromUtf8(text);
        file.writeString(QStringLiteral("S"), QStringLiteral("k"), value);
        EXPECT_EQ(file.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("?")), value) << text;
    }
    file.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("'x'"));
    EXPECT_EQ(contents(), QByteArray("[S]\nk=\"'x'\"\n"));
}

// Files of very many sections or keys are listed in linear time (found by fuzzing: each name was
// compared with all before it); names differing only in case still count once.
TEST_F(Ini, ManySectionsAndKeysAreListed)
{
    QByteArray text;
    for (int i = 0; i < 150000; ++i)
        text += "[s" + QByteArray::number(i) + "]\n";
    text += "[S7]\n[Big]\n";
    for (int i = 0; i < 150000; ++i)
        text += "k" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    text += "K7=later\n";
    put(text);
    IniFile file(path);
    const QStringList sections = file.readSections();
    ASSERT_EQ(sections.size(), 150001);
    EXPECT_EQ(sections.last(), QStringLiteral("Big"));
    const QStringList keys = file.readSection(QStringLiteral("big"));
    ASSERT_EQ(keys.size(), 150000);
    EXPECT_EQ(file.readString(QStringLiteral("BIG"), QStringLiteral("k7"), QString()), QStringLiteral("7"));
}

// Every write either reads back as written or raises: keys and section names with blanks at their
// ends are found again, and keys that would read as comments or headers are refused.
TEST_F(Ini, WrittenKeysReadBackOrRaise)
{
    put("; nastavení\n");
    IniFile file(path);
    file.writeString(QStringLiteral(" Sekce "), QStringLiteral("  Lhuta  "), QStringLiteral("15"));
    EXPECT_EQ(file.readString(QStringLiteral(" Sekce "), QStringLiteral("  Lhuta  "), QStringLiteral("?")), QStringLiteral("15"));
    EXPECT_EQ(file.readString(QStringLiteral("Sekce"), QStringLiteral("Lhuta"), QStringLiteral("?")), QStringLiteral("15"));
    EXPECT_TRUE(file.valueExists(QStringLiteral("sekce "), QStringLiteral(" lhuta")));
    // A second write replaces the entry instead of adding a section.
    file.writeString(QStringLiteral(" Sekce "), QStringLiteral(" Lhuta"), QStringLiteral("16"));
    EXPECT_EQ(contents(), QByteArray("; nastavení\n\n[Sekce]\nLhuta=16\n"));
    file.deleteKey(QStringLiteral("Sekce "), QStringLiteral("Lhuta "));
    EXPECT_FALSE(file.valueExists(QStringLiteral("Sekce"), QStringLiteral("Lhuta")));
    file.eraseSection(QStringLiteral(" Sekce"));
    EXPECT_FALSE(file.sectionExists(QStringLiteral("Sekce")));

    const QByteArray before = contents();
    const struct {
        const char *section, *key;
    } refused[] = {
        {"S", ";k"}, {"S", " ;k"}, {"S", "#k"}, {"S", "[x]"}, {"S", " [x"},
        {"a\nb", "k"}, {"a\r\nb", "k"}, {"a\rb", "k"}, {"S\n", "k"},
    };
    for (const auto &c : refused) {
        EXPECT_THROW(file.writeString(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("v")), ini::EIniFileException)
            << c.section << "/" << c.key;
    }
    EXPECT_EQ(contents(), before);
    // Those characters further inside a key are kept.
    file.writeString(QStringLiteral("S"), QStringLiteral("k;#[x]"), QStringLiteral("v"));
    EXPECT_EQ(file.readString(QStringLiteral("S"), QStringLiteral("k;#[x]"), QStringLiteral("?")), QStringLiteral("v"));
}

TEST_F(Ini, FailuresRaise)
{
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    IniFile file(path);
    EXPECT_EQ(file.readString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_THROW(file.writeString(QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")), ini::EIniFileException);

    IniFile other(folder.file(QStringLiteral("other.ini")));
    for (auto [section, key, value] : {std::tuple{"", "k", "v"}, {"S", "", "v"}, {"S", "a=b", "v"}, {"S", "k", "two\nlines"}})
        EXPECT_THROW(other.writeString(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(value)),
                     ini::EIniFileException)
            << section << "/" << key;
    EXPECT_FALSE(QFile::exists(other.fileName()));
}

TEST_F(Ini, ReadsWindows1250AndUtf8WithByteOrderMark)
{
    put("[Sekce]\nText=P\xf8\x65jete si pokra\xe8ovat?\n"); // "Přejete si pokračovat?" in Windows-1250
    IniFile file(path);
    EXPECT_EQ(file.readString(QStringLiteral("Sekce"), QStringLiteral("Text"), QString()),
              QStringLiteral("Přejete si pokračovat?"));
    put("\xEF\xBB\xBF[Sekce]\nText=Přejete\n");
    EXPECT_EQ(file.readString(QStringLiteral("sekce"), QStringLiteral("text"), QString()), QStringLiteral("Přejete"));
}

namespace {

using testsupport::EncodedLine;
using testsupport::Encoding;
using testsupport::encodedLines;

const QString kCrLf = QStringLiteral("\r\n");
const QString kLf = QStringLiteral("\n");

} // namespace

// Files that other programs wrote keep every line the writer does not change, byte for byte, with
// their byte-order mark and each line's own line end; new and changed lines are written in the
// file's own encoding, a line that encoding cannot hold (or that would read back as other text) in
// UTF-8; and everything reads back as written.
TEST_F(Ini, EachFileKeepsItsFormAndTakesNewLinesInItsOwnEncoding)
{
    const auto w = [](const char *text, const QString &eol = kCrLf) { return EncodedLine{Encoding::Win1250, QString::fromUtf8(text), eol}; };
    const auto u = [](const char *text, const QString &eol = kLf) { return EncodedLine{Encoding::Utf8, QString::fromUtf8(text), eol}; };
    const auto le = [](const char *text) { return EncodedLine{Encoding::Utf16LE, QString::fromUtf8(text), kCrLf}; };
    const auto be = [](const char *text) { return EncodedLine{Encoding::Utf16BE, QString::fromUtf8(text), kLf}; };
    const QList<EncodedLine> windows1250 = {
        w("; Nastavení – Účetnictví"), w("[Databáze]"), w("Popis=Plzeň – Škoda"), w("Cesta = C:\\Data"), w(""),
        w("[Jiný]"), w("Klíč=Hodnota", QString())};
    struct Case {
        const char *name;
        QByteArray before;
        std::function<void(IniFile &)> change;
        QByteArray after;
        QList<std::array<const char *, 3>> reads; // section, key, value after the change
    } cases[] = {
        {"Windows-1250 with CR LF, as another program wrote it", encodedLines(windows1250),
         [](IniFile &f) {
             f.writeString(QStringLiteral("databáze"), QStringLiteral("Popis"), QStringLiteral("Brno – Žabovřesky"));
             f.writeString(QStringLiteral("Databáze"), QStringLiteral("cesta"), QStringLiteral("C:\\Data"));
             f.writeString(QStringLiteral("Databáze"), QStringLiteral("Jméno"), QStringLiteral("Søren"));
             // Its Windows-1250 bytes would be valid UTF-8 ("Kod=ž").
             f.writeString(QStringLiteral("Databáze"), QStringLiteral("Kod"), QStringLiteral("Ĺľ"));
             f.writeString(QStringLiteral("Nová"), QStringLiteral("Město"), QStringLiteral("Plzeň"));
         },
         encodedLines({w("; Nastavení – Účetnictví"), w("[Databáze]"), w("Popis=Brno – Žabovřesky"), w("Cesta = C:\\Data"),
                       u("Jméno=Søren", kCrLf), u("Kod=Ĺľ", kCrLf), w(""), w("[Jiný]"), w("Klíč=Hodnota"), w(""), w("[Nová]"),
                       w("Město=Plzeň")}),
         {{"Databáze", "Popis", "Brno – Žabovřesky"}, {"Databáze", "Jméno", "Søren"}, {"Databáze", "Kod", "Ĺľ"},
          {"JINÝ", "klíč", "Hodnota"}, {"Nová", "Město", "Plzeň"}}},
        {"Windows-1250: deleting a key and erasing a section", encodedLines(windows1250),
         [](IniFile &f) {
             f.deleteKey(QStringLiteral("Databáze"), QStringLiteral("Popis"));
             f.eraseSection(QStringLiteral("Jiný"));
             f.writeString(QStringLiteral("Databáze"), QStringLiteral("Popis"), QStringLiteral("Žďár"));
         },
         encodedLines({w("; Nastavení – Účetnictví"), w("[Databáze]"), w("Cesta = C:\\Data"), w("Popis=Žďár"), w("")}),
         {{"Databáze", "Popis", "Žďár"}, {"Jiný", "Klíč", "<default>"}}},
        {"UTF-8 with one Windows-1250 line", encodedLines({u("[Osoba]"), u("Jmeno=žluťoučký kůň z Plzně"), w("Mesto=Plzeň", kLf)}),
         [](IniFile &f) {
             f.writeString(QStringLiteral("Osoba"), QStringLiteral("X"), QStringLiteral("1"));
             f.writeString(QStringLiteral("Osoba"), QStringLiteral("Ulice"), QStringLiteral("Škoda 1"));
         },
         encodedLines({u("[Osoba]"), u("Jmeno=žluťoučký kůň z Plzně"), w("Mesto=Plzeň", kLf), u("X=1"), u("Ulice=Škoda 1")}),
         {{"Osoba", "Jmeno", "žluťoučký kůň z Plzně"}, {"Osoba", "Mesto", "Plzeň"}, {"Osoba", "Ulice", "Škoda 1"}}},
        {"UTF-16LE with its mark and CR LF", encodedLines({le("[Databáze]"), le("Popis=Plzeň – Škoda"), le("X=0")}, "\xFF\xFE"),
         [](IniFile &f) {
             f.writeBool(QStringLiteral("Databáze"), QStringLiteral("X"), true);
             f.writeString(QStringLiteral("Nová"), QStringLiteral("Jméno"), QStringLiteral("Søren – 東京"));
         },
         encodedLines({le("[Databáze]"), le("Popis=Plzeň – Škoda"), le("X=1"), le(""), le("[Nová]"), le("Jméno=Søren – 東京")},
                      "\xFF\xFE"),
         {{"Databáze", "Popis", "Plzeň – Škoda"}, {"Databáze", "X", "1"}, {"nová", "jméno", "Søren – 東京"}}},
        {"UTF-16BE with its mark", encodedLines({be("[Databáze]"), be("Popis=Plzeň")}, "\xFE\xFF"),
         [](IniFile &f) { f.writeString(QStringLiteral("Databáze"), QStringLiteral("Město"), QStringLiteral("Brno")); },
         encodedLines({be("[Databáze]"), be("Popis=Plzeň"), be("Město=Brno")}, "\xFE\xFF"),
         {{"Databáze", "Popis", "Plzeň"}, {"Databáze", "Město", "Brno"}}},
        {"UTF-8 with its mark and mixed line ends",
         encodedLines({u("[A]"), u("x=1", kCrLf), u("y=Č", QString())}, "\xEF\xBB\xBF"),
         [](IniFile &f) {
             f.writeInteger(QStringLiteral("A"), QStringLiteral("x"), 10);
             f.writeString(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("Ř"));
         },
         encodedLines({u("[A]"), u("x=10", kCrLf), u("y=Č"), u("z=Ř")}, "\xEF\xBB\xBF"),
         {{"A", "x", "10"}, {"A", "y", "Č"}, {"A", "z", "Ř"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        put(c.before);
        IniFile file(path);
        c.change(file);
        EXPECT_EQ(contents(), c.after);
        for (const auto &[section, key, value] : c.reads)
            EXPECT_EQ(file.readString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("<default>")),
                      QString::fromUtf8(value))
                << section << "/" << key;
    }
}

// A value written again as it already reads keeps its line as it is written: blanks, quotes,
// hexadecimal digits; the file is not written at all.
TEST_F(Ini, AnUnchangedValueKeepsItsLine)
{
    const QByteArray original = "[IBServer]\r\n"
                                "  Local = 1 \r\n"
                                "Server=\"srv/3051\"\r\n"
                                "Port=0X0BEB\r\n"
                                "Database=D:\\data\\db.fdb";
    put(original);
    const ino_t written = inode();
    IniFile file(path);
    file.writeBool(QStringLiteral("ibserver"), QStringLiteral("LOCAL"), true);
    file.writeString(QStringLiteral("IBServer"), QStringLiteral("Server"), QStringLiteral("srv/3051"));
    file.writeInteger(QStringLiteral("IBServer"), QStringLiteral("Port"), 3051);
    file.writeString(QStringLiteral("IBServer"), QStringLiteral("Database"), QStringLiteral("D:\\data\\db.fdb"));
    EXPECT_EQ(contents(), original);
    EXPECT_EQ(inode(), written) << "not written anew";

    file.writeInteger(QStringLiteral("IBServer"), QStringLiteral("Port"), 3052);
    file.writeBool(QStringLiteral("IBServer"), QStringLiteral("Local"), false);
    EXPECT_EQ(contents(), QByteArray(original).replace("  Local = 1 ", "Local=0").replace("Port=0X0BEB", "Port=3052"));
}

// A file that is there but cannot be read reads as empty and is never written over: every change
// raises, and the file stays as it was.
TEST_F(Ini, AFileThatCannotBeReadIsNeverWritten)
{
    const QByteArray original = "; jiný program\n[IBServer]\nLocal=1\nDatabase=D:\\data\\db.fdb\n";
    testsupport::OtherAccount account;
    ASSERT_TRUE(account.valid());
    for (testsupport::Unreadable kind : testsupport::kUnreadableKinds) {
        SCOPED_TRACE(testsupport::describe(kind));
        testsupport::TempFolder place;
        const QString file = place.file(QStringLiteral("own/server.cfg"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(testsupport::makeUnreadable(kind, file, original, account));
        const QByteArray before = testsupport::snapshot(file);

        account.enter();
        IniFile ini(file);
        const QString read = ini.readString(QStringLiteral("IBServer"), QStringLiteral("Database"), QStringLiteral("<default>"));
        const bool exists = ini.sectionExists(QStringLiteral("IBServer"));
        QStringList refused;
        const std::pair<const char *, std::function<void()>> changes[] = {
            {"writeString", [&] { ini.writeString(QStringLiteral("IBServer"), QStringLiteral("Server"), QStringLiteral("srv")); }},
            {"writeBool", [&] { ini.writeBool(QStringLiteral("IBServer"), QStringLiteral("Local"), false); }},
            {"writeInteger", [&] { ini.writeInteger(QStringLiteral("Jiny"), QStringLiteral("Port"), 3050); }},
            {"deleteKey", [&] { ini.deleteKey(QStringLiteral("IBServer"), QStringLiteral("Local")); }},
            {"eraseSection", [&] { ini.eraseSection(QStringLiteral("IBServer")); }},
        };
        for (const auto &[name, change] : changes) {
            try {
                change();
            } catch (const ini::EIniFileException &) {
                refused << QString::fromLatin1(name);
            }
        }
        account.leave();

        EXPECT_EQ(read, QStringLiteral("<default>"));
        EXPECT_FALSE(exists);
        EXPECT_EQ(refused, QStringList({"writeString", "writeBool", "writeInteger", "deleteKey", "eraseSection"}));
        EXPECT_EQ(testsupport::snapshot(file), before);
    }
}
