#include "platform/ini/IniFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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
