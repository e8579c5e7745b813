/*
 * Checks the file dialog helpers without showing a dialog, and the mapping between registry root
 * handles, hives and names. Filter strings and default suffixes are tested on their own first.
 * Then a ScopedAnswerer stands in for the user: it receives each request, its returned path goes
 * through the same completion as a chosen one, and an empty path means Cancel.
 */
#include "platform/dialogs/FileDialog.h"
#include "platform/registry/Registry.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(FileDialog, FiltersInTheDialogsOwnForm)
{
    // The input alternates descriptions and pattern lists, split by a bar. A pattern list already
    // in the description is not repeated, but its commas give way to spaces.
    EXPECT_EQ(filedlg::nameFilters(QStringLiteral("databázové soubory FIREBIRD (*.gdb, *.idb, *.ib, *.fb, *.fdb)|"
                                                  "*.gdb;*.idb;*.ib;*.fb;*.fdb")),
              QStringList{QStringLiteral("databázové soubory FIREBIRD (*.gdb *.idb *.ib *.fb *.fdb)")});
    EXPECT_EQ(filedlg::nameFilters(QStringLiteral("soubory konfigurace (*.cfg)|*.cfg|Všechny soubory|*.*")),
              (QStringList{QStringLiteral("soubory konfigurace (*.cfg)"), QStringLiteral("Všechny soubory (*.*)")}));
    // Malformed filters lose only what cannot be read.
    EXPECT_EQ(filedlg::nameFilters(QString()), QStringList());
    EXPECT_EQ(filedlg::nameFilters(QStringLiteral("jen popis")), QStringList());
    // The first description has an empty pattern part and is dropped whole; in the second, the
    // blank entries between semicolons go and the text filter stays.
    EXPECT_EQ(filedlg::nameFilters(QStringLiteral("bez vzorů||text|*.txt; ;")), QStringList{QStringLiteral("text (*.txt)")});
    EXPECT_EQ(filedlg::nameFilters(QStringLiteral("|*.log")), QStringList{QStringLiteral("(*.log)")});
}

TEST(FileDialog, DefaultSuffixOnlyForNamesWithout)
{
    struct Case {
        const char *path, *suffix, *expected;
    };
    // An existing suffix stays even when it differs from the default, and a leading dot in the
    // default is not doubled. The dot in /tmp.d belongs to the folder, so that name still gets its
    // suffix. An empty path stays empty.
    const Case cases[] = {
        {"/tmp/a", "cfg", "/tmp/a.cfg"},   {"/tmp/a.cfg", "cfg", "/tmp/a.cfg"}, {"/tmp/a.ini", "cfg", "/tmp/a.ini"},
        {"/tmp/a", ".csv", "/tmp/a.csv"},  {"/tmp/a", "", "/tmp/a"},           {"/tmp.d/a", "cfg", "/tmp.d/a.cfg"},
        {"", "cfg", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filedlg::withDefaultSuffix(QString::fromUtf8(c.path), QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.expected))
            << c.path;
}

TEST(FileDialog, AnswererSeesTheRequestAndNothingBlocks)
{
    filedlg::ScopedAnswerer answers([](const filedlg::Request &r) {
        return r.mode == filedlg::Mode::Save ? QStringLiteral("/tmp/vystup") : QString();
    });
    filedlg::Options o;
    o.title = QStringLiteral("Uložit");
    o.filter = QStringLiteral("CSV|*.csv");
    o.defaultSuffix = QStringLiteral("csv");
    o.fileName = QStringLiteral("udalosti.csv");
    // Starts with old text to show that a successful call overwrites it; the cancelled call
    // further down must clear the path as well.
    QString chosen = QStringLiteral("stale");
    EXPECT_TRUE(filedlg::getSaveFileName(o, chosen));
    EXPECT_EQ(chosen, QStringLiteral("/tmp/vystup.csv"));
    EXPECT_FALSE(filedlg::getOpenFileName(o, chosen)); // Cancel
    EXPECT_TRUE(chosen.isEmpty());
    ASSERT_EQ(answers.requests().size(), 2);
    EXPECT_EQ(answers.requests()[0].mode, filedlg::Mode::Save);
    EXPECT_EQ(answers.requests()[0].options.title, QStringLiteral("Uložit"));
    EXPECT_EQ(answers.requests()[0].options.fileName, QStringLiteral("udalosti.csv"));
    EXPECT_EQ(answers.requests()[1].mode, filedlg::Mode::Open);

    {
        // A relative answer is taken from the current folder; answerers nest.
        filedlg::ScopedAnswerer inner([](const filedlg::Request &) { return QStringLiteral("rel.txt"); });
        EXPECT_TRUE(filedlg::getOpenFileName({}, chosen));
        EXPECT_EQ(chosen, QDir::current().absoluteFilePath(QStringLiteral("rel.txt")));
    }
    // The inner answerer ended with its block, so the outer one answers again. Its count is 3, not
    // 4, because the request made inside the block went to the inner one.
    EXPECT_TRUE(filedlg::getSaveFileName(o, chosen));
    EXPECT_EQ(answers.requests().size(), 3);
}

TEST(RegistryRoots, HandlesAndNames)
{
    registry::Hive hive;
    for (registry::Hive h : {registry::Hive::CurrentUser, registry::Hive::LocalMachine, registry::Hive::ClassesRoot}) {
        ASSERT_TRUE(registry::hiveFromHandle(registry::hiveHandle(h), hive));
        EXPECT_EQ(hive, h);
        EXPECT_EQ(registry::rootName(registry::hiveHandle(h)), registry::hiveName(h));
    }
    EXPECT_EQ(registry::hiveHandle(registry::Hive::CurrentUser), 0x80000001u);
    // This handle has a name, as rootName shows below, but no hive here, so the two lookups must
    // not be taken as equivalent.
    EXPECT_FALSE(registry::hiveFromHandle(0x80000003u, hive));
    EXPECT_FALSE(registry::hiveFromHandle(0, hive));
    EXPECT_EQ(registry::rootName(0x80000003u), QStringLiteral("HKEY_USERS"));
    EXPECT_EQ(registry::rootName(0x80000005u), QStringLiteral("HKEY_CURRENT_CONFIG"));
    // An unknown handle is named by its value in hexadecimal, padded to eight digits.
    EXPECT_EQ(registry::rootName(0x12u), QStringLiteral("0x00000012"));
}
