// Changes of users, groups and memberships with their log rows, the groups export, and the
// synchronisation with the test slapd.

#include "components/Components.h"
#include "platform/core/DateTime.h"
#include "platform/data/Query.h"
#include "platform/dialogs/FileDialog.h"
#include "platform/dialogs/MessageBox.h"
#include "runtime/users/KXActiveDirectory.h"
#include "runtime/users/UsersSync.h"
#include "runtime/users/uUsersAndGroups.h"
#include "runtime/windows/fKXWait.h"
#include "tests/runtime/users/DirectoryFixture.h"
#include "tests/runtime/users/UsersDbFixture.h"
#include "tests/support/FileWriterCases.h"
#include "tests/support/XmlReadBack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using DB = TDBVeskoUsersAndGroups;

namespace {

// The domain part of a SID, ending in a hyphen so that a number can be appended: 1101 gives
// S-1-5-21-7-8-9-1101.
const QString kSid = QStringLiteral("S-1-5-21-7-8-9-");

// Builds a directory user without groups or full name. The e-mail is derived from the login at
// this moment, so a test that changes the login afterwards must change the e-mail itself.
TADUser adUser(const QString &login, int rid, const QString &first = QStringLiteral("Jan"),
               const QString &last = QStringLiteral("Novák"))
{
    TADUser u;
    u.SID = kSid + QString::number(rid);
    u.UserName = login;
    u.FirstName = first;
    u.LastName = last;
    u.Email = login + QStringLiteral("@kvor.test");
    return u;
}

// Each test gets its own database and answerer. The helpers turn whole tables into one string, so
// that a single comparison also catches rows that should not be there.
class UsersChanges : public ::testing::Test {
protected:
    userstest::LocalUsersDb u;
    db::Database *pDB = &u.db.database;
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};

    // One line for each log row in order of time: kind, login, old value and new value, separated
    // by bars, as in "Add|jnovak||jnovak". The coalesce calls are needed because joining a null
    // would make the whole line null and drop it from the list.
    QString log() { return u.db.scalarText(QStringLiteral("select list(TYPEOFCHANGE || '|' || coalesce(USERNAME, '') || '|' || coalesce(OLDVALUE, '') || '|' || coalesce(NEWVALUE, ''), '\n') from (select * from DB$UZILOG order by LOGTIME)")); }
    int logRows() { return u.db.scalarText(QStringLiteral("select count(*) from DB$UZILOG")).toInt(); }
    void clearLog() { u.db.exec(QStringLiteral("delete from DB$UZILOG")); }
    // Gives ID, login and SID in the order of the IDs. A null SID shows as "-", while a SID of
    // blanks is printed as it is, so the two stay distinguishable.
    QString users() { return u.db.scalarText(QStringLiteral("select list(ID || ':' || LOGIN || ':' || coalesce(SIDUSER, '-'), ' ') from (select * from DB$UZI order by ID)")); }
    // Pairs of user ID and group ID in a fixed order. The outer coalesce makes an empty table an
    // empty string, since a list over no rows is null.
    QString members() { return u.db.scalarText(QStringLiteral("select coalesce(list(UZIID || '/' || ROLEID, ' '), '') from (select * from DB$UZIROLE order by UZIID, ROLEID)")); }
    // Returns the texts of the boxes and forgets them, so a call tells only of what appeared since
    // the last one. In the message of an assertion it runs only when the assertion fails and does
    // not disturb a passing test.
    QString boxTexts()
    {
        QStringList texts;
        for (const msgbox::Request &r : boxes.requests())
            texts << r.text;
        boxes.clear();
        return texts.join(QLatin1Char('\n'));
    }
};

} // namespace

TEST_F(UsersChanges, InsertUserAddsUpdatesBySidAndLogs)
{
    TADUser jan = adUser(QStringLiteral("jnovak"), 1101);
    // The first flag allows an existing row to be updated, the second suppresses the box about a
    // user who is already there. With neither, a repeated insert is refused by a warning and
    // returns -1.
    const qint64 id = DB::p_InsertUser(pDB, &jan, false, false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(log(), QStringLiteral("Add|jnovak||jnovak"));
    EXPECT_EQ(boxTexts(), QString());

    // Present already: without update a warning and no insert.
    EXPECT_EQ(DB::p_InsertUser(pDB, &jan, false, false), -1);
    EXPECT_EQ(boxTexts(), QStringLiteral("Uživatel \"jnovak\" už je v seznamu uživatelů!"));
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select count(*) from DB$UZI")), QStringLiteral("1"));

    // Unchanged with update: the box, no log row.
    EXPECT_EQ(DB::p_InsertUser(pDB, &jan, true, false), id);
    EXPECT_EQ(boxTexts(), QStringLiteral("Uživatel \"jnovak\" už je v seznamu uživatelů!\r\nZáznam byl aktualizován."));
    EXPECT_EQ(logRows(), 1);

    // The same SID under a new login is the same user: its row is updated.
    clearLog();
    TADUser renamed = jan;
    renamed.UserName = QStringLiteral("jan.novak");
    renamed.Email = QStringLiteral("jan@kvor.test");
    // The SID decides who the user is, so the new login goes into the row with the old ID and no
    // second row appears.
    EXPECT_EQ(DB::p_InsertUser(pDB, &renamed, true, true), id);
    EXPECT_EQ(users(), QStringLiteral("%1:jan.novak:%2").arg(id).arg(jan.SID));
    // The changed login is named once on each side.
    EXPECT_EQ(log(), QStringLiteral("Change|jnovak|Login=\"jnovak\", E-Mail=\"jnovak@kvor.test\"|"
                                    "Login=\"jan.novak\", E-Mail=\"jan@kvor.test\""));
    EXPECT_EQ(boxTexts(), QString());

    // Text the WIN1250 database cannot hold is refused, and nothing is written.
    clearLog();
    // The letter Ø has no place in WIN1250, so the insert fails as a whole. The result is -1, the
    // box names the login, and no log row claims an addition.
    TADUser foreign = adUser(QStringLiteral("ohansen"), 1107, QStringLiteral("Ørjan"), QStringLiteral("Hansen"));
    EXPECT_EQ(DB::p_InsertUser(pDB, &foreign, true, false), -1);
    EXPECT_EQ(boxTexts(), QStringLiteral("Uživatele \"ohansen\" se do databáze nepodařilo vložit!"));
    EXPECT_EQ(logRows(), 0);
    // Another SID with a login already taken fails the same way.
    TADUser clash = adUser(QStringLiteral("JAN.NOVAK"), 1199);
    // The SID 1199 is unknown, so an insert is tried, and the unique index on the upper-cased
    // login refuses it because "JAN.NOVAK" and "jan.novak" are one login there.
    EXPECT_EQ(DB::p_InsertUser(pDB, &clash, true, true), -1);
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select count(*) from DB$UZI")), QStringLiteral("1"));
}

TEST_F(UsersChanges, MembershipsAreLoggedWithGroupListsAndTakeWideIds)
{
    // Above 4294967295, so neither a signed nor an unsigned 32-bit integer can carry these IDs.
    const qint64 big = 5000000000LL;
    u.db.addUser(big, QStringLiteral("jnovak"), kSid + QStringLiteral("1101"));
    u.db.addUser(7, QStringLiteral("mistni"));
    u.db.addGroup(big + 1, QStringLiteral("Účetní"), kSid + QStringLiteral("1201"));
    u.db.addGroup(big + 2, QStringLiteral("Lokální"), kSid + QStringLiteral("1202"));

    EXPECT_TRUE(DB::p_RelationCreate(pDB, big, big + 1));
    EXPECT_TRUE(DB::p_RelationCreate(pDB, big, big + 2));
    // A membership is logged as the user's whole group list before and after the change. The
    // second row therefore starts from the list the first one ended with.
    EXPECT_EQ(log(), QStringLiteral("Change|jnovak|User=\"jnovak\" Groups=\"\"|User=\"jnovak\" Groups=\"Účetní\"\n"
                                    "Change|jnovak|User=\"jnovak\" Groups=\"Účetní\"|User=\"jnovak\" Groups=\"Účetní, Lokální\""));
    clearLog();
    EXPECT_TRUE(DB::p_RelationCreate(pDB, big, big + 1)); // exists: nothing logged
    EXPECT_TRUE(DB::p_RelationCreate(pDB, 7, big + 1));   // a user without SID: not logged
    // The ID 0 is refused as no user. The next call names a group without a row and must report
    // false as well, and neither attempt may leave a log row.
    EXPECT_FALSE(DB::p_RelationCreate(pDB, qint64(0), big + 1));
    EXPECT_FALSE(DB::p_RelationCreate(pDB, big, 999));    // no such group
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(members(), QStringLiteral("7/%1 %2/%1 %2/%3").arg(big + 1).arg(big).arg(big + 2));

    EXPECT_TRUE(DB::p_RelationDelete(pDB, big, big + 1));
    // The removal is logged although this user has no SID, unlike the creation of the same
    // membership above.
    EXPECT_TRUE(DB::p_RelationDelete(pDB, 7, big + 1));
    EXPECT_EQ(log(), QStringLiteral("Change|jnovak|User=\"jnovak\" Groups=\"Účetní, Lokální\"|User=\"jnovak\" Groups=\"Lokální\"\n"
                                    "Change|mistni|User=\"mistni\" Groups=\"Účetní\"|User=\"mistni\" Groups=\"\""));

    // The list forms find users by ID or login.
    clearLog();
    // The second user has no row in the database. The first is found although the case of the
    // login differs.
    const TADUserRefs byLogin{std::make_shared<TADUser>(adUser(QStringLiteral("JNOVAK"), 1101)),
                              std::make_shared<TADUser>(adUser(QStringLiteral("nikdo"), 1300))};
    // One user of the list could not be linked, which makes the result false, but the membership
    // of the other is written and logged all the same.
    EXPECT_FALSE(DB::p_RelationCreate(pDB, &byLogin, big + 1));
    EXPECT_TRUE(DB::p_RelationExists(pDB, big, big + 1));
    EXPECT_EQ(logRows(), 1);
}

TEST_F(UsersChanges, DeletionsTakeMembershipsAndSpareAdminAndUsersWithoutSid)
{
    u.db.addUser(1, QStringLiteral("ADMIN"), kSid + QStringLiteral("500"));
    u.db.addUser(2, QStringLiteral("jnovak"), kSid + QStringLiteral("1101"));
    u.db.addUser(3, QStringLiteral("mistni"));
    // A SID of blanks has to be treated like a missing one by the deletions below.
    u.db.addUser(4, QStringLiteral("prazdny"), QStringLiteral("  "));
    u.db.addUser(5, QStringLiteral("bezskupiny"), kSid + QStringLiteral("1105"));
    u.db.addUser(6, QStringLiteral("clen"), kSid + QStringLiteral("1106"));
    u.db.addGroup(10, QStringLiteral("Účetní"), kSid + QStringLiteral("1201"));
    u.db.addMember(2, 10);
    u.db.addMember(6, 10);

    TADUser noSid;
    noSid.UserName = QStringLiteral("mistni");
    // A user without a SID is not the directory's to delete, so the call refuses before anything
    // is removed.
    EXPECT_FALSE(DB::p_DeleteUser(pDB, &noSid));
    const auto admin = DB::p_GetUserByID(pDB, 1).p_ToADUser();
    // ADMIN has a SID here and is still spared, so the refusal can't come from the SID rule.
    EXPECT_FALSE(DB::p_DeleteUser(pDB, admin.get()));

    EXPECT_TRUE(DB::p_ExistsUserHavingOneGroup(pDB, kSid + QStringLiteral("1201")));
    const auto jan = DB::p_GetUserByID(pDB, 2).p_ToADUser();
    // Takes the user's memberships along with the row, which the foreign key would otherwise hold
    // back. Only the deletion is logged, without a separate row for the lost group.
    EXPECT_TRUE(DB::p_DeleteUser(pDB, jan.get()));
    EXPECT_EQ(members(), QStringLiteral("6/10"));
    EXPECT_EQ(log(), QStringLiteral("Delete|jnovak|jnovak|"));

    clearLog();
    // Removes just user 5, who has a SID and no group. ADMIN has no group either but is exempt,
    // users 3 and 4 have no usable SID, and user 6 is still a member.
    EXPECT_TRUE(DB::p_DeleteADUsersWithNoGroup(pDB));
    EXPECT_EQ(users(), QStringLiteral("1:ADMIN:") + kSid + QStringLiteral("500 3:mistni:- 4:prazdny:   6:clen:") + kSid +
                           QStringLiteral("1106"));
    EXPECT_EQ(log(), QStringLiteral("Delete|bezskupiny|bezskupiny|"));

    // Returns the number of users deleted. User 6 is in this one group only, so it goes and the
    // group is left without members.
    EXPECT_EQ(DB::p_DeleteUsersHavingOneGroup(pDB, kSid + QStringLiteral("1201")), 1);
    EXPECT_FALSE(DB::p_ExistsUserHavingOneGroup(pDB, kSid + QStringLiteral("1201")));
    EXPECT_EQ(members(), QString());
}

TEST_F(UsersChanges, AHolderTheDirectoryCannotBeAskedAboutKeepsItsRow)
{
    // One user's sync: the cache holds "karel" (1502); the database's "karel" is another account,
    // and the directory cannot be asked about it.
    u.db.addUser(40, QStringLiteral("karel"), kSid + QStringLiteral("1501"));
    u.db.addGroup(10, QStringLiteral("Účetní"), kSid + QStringLiteral("1201"));
    u.db.addMember(40, 10);
    // The cache is filled by hand instead of by a search: it knows the group and the account 1502
    // as its member, and nothing of the account 1501 that holds the login in the database.
    auto group = std::make_shared<TADGroup>();
    group->SID = kSid + QStringLiteral("1201");
    group->Name = QStringLiteral("Účetní");
    auto karel = std::make_shared<TADUser>(adUser(QStringLiteral("karel"), 1502));
    karel->Groups = TADGroupRefs{group};
    DomainData.p_Init();
    DomainData.Users.emplace();
    DomainData.Users->append(karel);
    DomainData.invalidateIndex();
    // The cache is global, so it has to be emptied even when an assertion ends the test early.
    // Otherwise the next test would start with this karel.
    const auto clearCache = qScopeGuard([] { DomainData.p_Init(); });
    const QString before = users() + QLatin1Char('#') + members();

    QStringList asked;
    // The writer calls this for a SID that is not in the cache. Throwing stands for a directory
    // that gives no answer, which must not be taken for the answer that the account is gone.
    users::SyncWriter writer(pDB, {}, [&](const QString &sid) -> TADUserPtr {
        asked << sid;
        throw directory::EDirectoryError(QStringLiteral("Hledání v adresářové službě se nezdařilo: server neodpověděl v časovém limitu 30 s."));
    });
    // The same writer goes through all four steps. Reading fills its picture of the rows, the
    // writing step meets the conflict, and the two clean-up steps must then remember that the
    // holder's fate is unknown.
    writer.read();
    writer.writeMembers();
    writer.pruneMemberships();
    writer.deleteUsersWithoutGroup();
    // The directory is asked once, and only about the holder of the login. The account to be
    // written is in the cache already.
    EXPECT_EQ(asked, QStringList{kSid + QStringLiteral("1501")});
    ASSERT_EQ(writer.problems().size(), 1);
    EXPECT_TRUE(writer.problems().first().startsWith(QStringLiteral("Uživatel \"karel\": přihlašovací jméno \"karel\" drží")));
    EXPECT_TRUE(writer.problems().first().endsWith(QStringLiteral("server neodpověděl v časovém limitu 30 s."))) << writer.problems().first().toStdString();
    // Taken by the cache alone, the membership 40/10 would be pruned and row 40 deleted as a user
    // without groups. Nothing of the kind may happen while the question is open.
    EXPECT_EQ(users() + QLatin1Char('#') + members(), before);
    EXPECT_EQ(logRows(), 0);
}

TEST_F(UsersChanges, GroupsExport)
{
    const QString file = u.folder.file(QStringLiteral("groups.xml"));
    u.db.addGroup(10, QStringLiteral("Místní"));
    // Only groups with a SID are exported. When there are none the call returns false, but
    // quietly, with no file and no box.
    EXPECT_FALSE(DB::p_ExportGroups(pDB, file, true, true)); // no domain group
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(boxTexts(), QString());

    u.db.addGroup(11, QStringLiteral("Účetní"), kSid + QStringLiteral("1201"));
    u.db.addGroup(12, QStringLiteral("Prázdná"), kSid + QStringLiteral("1202"));
    // A description from the directory with a control character XML cannot hold.
    u.db.exec(QStringLiteral("update DB$ROLE set POPIS = :P where ID = 12"), {{QStringLiteral("P"), QStringLiteral("Řádek\x0B" "druhý")}});
    u.db.addUser(2, QStringLiteral("jnovak"), kSid + QStringLiteral("1101"), QStringLiteral("Jan"), QStringLiteral("Novák"));
    u.db.addUser(3, QStringLiteral("mistni"));
    u.db.addMember(2, 11);
    u.db.addMember(3, 11);
    u.db.addMember(3, 10);
    u.db.addRight(100, QStringLiteral("TISK"), QStringLiteral("povol"), 11);
    // The first flag adds the users of a group, the second its rights. The export without both is
    // checked further down.
    ASSERT_TRUE(DB::p_ExportGroups(pDB, file, true, true));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<ns0:GROUPS xmlns:ns0=\"urn:korvel:ns:pelkan9_mavet9:schemas:groups:v1.0\">")));
    EXPECT_FALSE(xml.contains(QStringLiteral("Místní")));
    // Both members of "Účetní" are written, with and without a SID. The membership in the local
    // group adds no third user, because that group is left out.
    EXPECT_EQ(xml.count(QStringLiteral("<ns0:USER>")), 2);
    EXPECT_TRUE(xml.contains(QStringLiteral("<ns0:FULL_NAME>Jan Novák</ns0:FULL_NAME>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<ns0:TYP>Povolení</ns0:TYP>")));
    // XML 1.0 cannot carry the control character U+000B, so the replacement character stands in
    // its place and the rest of the description is kept.
    EXPECT_TRUE(xml.contains(QStringLiteral("<ns0:DESCRIPTION>Řádek\uFFFD" "druhý</ns0:DESCRIPTION>"))) << xml.toStdString();
    // The group "Prázdná" has no member and no right, yet its elements are present and empty.
    // Either way of writing an empty element is accepted.
    EXPECT_EQ(xml.count(QStringLiteral("<ns0:USERS/>")) + xml.count(QStringLiteral("<ns0:USERS></ns0:USERS>")), 1);
    EXPECT_EQ(xml.count(QStringLiteral("<ns0:RIGHTS/>")) + xml.count(QStringLiteral("<ns0:RIGHTS></ns0:RIGHTS>")), 1);

    // Without users and rights; through the dialog; a folder in the file's place.
    ASSERT_TRUE(DB::p_ExportGroups(pDB, file, false, false));
    // The second export went over the same path while this handle was open, so it is closed and
    // opened again to read the new contents from the start.
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("USERS"));
    {
        // An empty file name is how the dialog reports that the user cancelled. The export then
        // returns false without an error.
        filedlg::ScopedAnswerer cancel([](const filedlg::Request &) { return QString(); });
        EXPECT_FALSE(DB::p_ExportGroups(pDB, true, true, QStringLiteral("skupiny.xml")));
    }
    const QString folder = u.folder.file(QStringLiteral("slozka.xml"));
    // A folder now occupies the path of the file, so the export can't put its result there and has
    // to say so in a box.
    QDir().mkpath(folder);
    EXPECT_FALSE(DB::p_ExportGroups(pDB, folder, true, true));
    EXPECT_TRUE(boxTexts().startsWith(QStringLiteral("Chyba při exportu rolí!\r\n")));
    // A folder that does not exist is named as such.
    const QString missing = u.folder.file(QStringLiteral("chybi/skupiny.xml"));
    EXPECT_FALSE(DB::p_ExportGroups(pDB, missing, true, true));
    const QString text = boxTexts();
    EXPECT_TRUE(text.contains(QStringLiteral("Složka \"%1\" neexistuje.").arg(QDir::toNativeSeparators(u.folder.file(QStringLiteral("chybi"))))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("již existuje")));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// ---- Synchronisation ----

namespace {

// Adds a directory and the global settings that lead to it. The settings object is declared after
// the domain and so goes first on destruction, which means the settings never outlive the
// directory they name.
class Sync : public UsersChanges {
protected:
    static void SetUpTestSuite() { components::startup(); }
    void SetUp() override
    {
        ASSERT_TRUE(adtest::haveServer()) << "the test slapd is not running (scripts/services/slapd)";
        domain.emplace();
        ASSERT_TRUE(domain->error.isEmpty()) << domain->error.toStdString();
        scoped.emplace(domain->settings());
        // The cache of the domain is global and may hold users of an earlier test. A
        // synchronisation has to begin by reading this test's directory.
        DomainData.p_Init();
        // The database: ADMIN in "Správci"; "Účetní" and "Lokální" of the domain; a local group;
        // a user the domain no longer has; a member the domain does not list in "Správci".
        u.db.addUser(1, QStringLiteral("ADMIN"));
        u.db.addGroup(10, QStringLiteral("Účetní"), adtest::sidOf(1201));
        u.db.addGroup(11, QStringLiteral("Lokální"), adtest::sidOf(1202));
        u.db.addGroup(12, QStringLiteral("Správci"), adtest::sidOf(1205));
        u.db.addGroup(13, QStringLiteral("Místní"));
        u.db.addMember(1, 12);
        u.db.addUser(20, QStringLiteral("stary"), adtest::sidOf(1999));
        u.db.addMember(20, 10);
        u.db.addUser(21, QStringLiteral("u11"), adtest::sidOf(1111));
        u.db.addMember(21, 12);
        u.db.addUser(22, QStringLiteral("mistni"));
        u.db.addMember(22, 13);
        // New rows take IDs above those written here.
        u.db.exec(QStringLiteral("set generator SEQ_DBUZI to 1000"));
    }
    void TearDown() override { DomainData.p_Init(); }
    // Users, memberships and the log in one string, so that an equal snapshot proves both that no
    // data changed and that nothing was logged.
    QString snapshot() { return users() + QLatin1Char('#') + members() + QLatin1Char('#') + log(); }

    std::optional<adtest::Domain> domain;
    std::optional<directory::ScopedSettings> scoped;
};

// Gives the ID as text, or "<no row>" when the login is missing, which lets one comparison check
// either the identity or the absence of a user.
QString idOf(userstest::UsersDb &db, const QString &login)
{
    return db.scalarText(QStringLiteral("select ID from DB$UZI where LOGIN = :L"), {{QStringLiteral("L"), login}});
}

} // namespace

namespace {

// The lines of a sync's box after its header, each of which must name one user or group.
QStringList problemLines(const QString &box)
{
    const QString header = QStringLiteral("Chyba při synchronizaci uživatelů s Active Directory\r\n\r\n"
                                          "Tito uživatelé a skupiny byli vynecháni, vše ostatní bylo provedeno:\r\n");
    EXPECT_TRUE(box.startsWith(header)) << box.toStdString();
    const QStringList lines = box.mid(header.size()).split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        // After the split at full line ends, a carriage return or a line feed can remain only if a
        // reason contains half of such a pair.
        EXPECT_FALSE(line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) << line.toStdString();
        // A reason with a complete line break would give an additional line, and that one would
        // not begin with the name of its user or membership.
        EXPECT_TRUE(line.startsWith(QStringLiteral("Uživatel")) || line.startsWith(QStringLiteral("Členství")))
            << "a reason broken over lines:\n" << box.toStdString();
    }
    return lines;
}

} // namespace

TEST_F(Sync, FullSynchronisationBringsTheDatabaseInLine)
{
    // A login renamed in the domain keeps its row through the SID.
    u.db.addUser(23, QStringLiteral("jnovak_stary"), adtest::sidOf(1101));
    u.db.addMember(23, 10);

    ASSERT_TRUE(TActiveDirectory::p_GroupSynchronization(pDB, false)) << boxTexts().toStdString();
    EXPECT_EQ(boxTexts(), QString());
    EXPECT_FALSE(WaitWindow() && WaitWindow()->isVisible());

    // The row keeps the ID 23 under its new login. Matching by login would have added another row
    // and left the old one to be deleted.
    EXPECT_EQ(idOf(u.db, QStringLiteral("jnovak")), QStringLiteral("23"));
    const QString members10 = u.db.scalarText(
        QStringLiteral("select list(LOGIN, ',') from (select U.LOGIN from DB$UZIROLE R join DB$UZI U on U.ID = R.UZIID where R.ROLEID = 10 order by U.LOGIN)"));
    // The members are those the directory lists. "stary" was in this group before and is gone, and
    // "jnovak" is still here although its login changed.
    EXPECT_EQ(members10, QStringLiteral("jnovak,psvoboda,rzlutoucky,zakazany"));
    const QString members11 = u.db.scalarText(
        QStringLiteral("select list(LOGIN, ',') from (select U.LOGIN from DB$UZIROLE R join DB$UZI U on U.ID = R.UZIID where R.ROLEID = 11 order by U.LOGIN)"));
    EXPECT_EQ(members11, QStringLiteral("hvezda*()\\,pdvorak"));
    // "Správci" holds ADMIN: nobody is added, but u11, whom the domain does not list there, is
    // pruned and then removed as a user without groups; the user the domain lost is deleted.
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select list(UZIID) from DB$UZIROLE where ROLEID = 12")), QStringLiteral("1"));
    EXPECT_EQ(idOf(u.db, QStringLiteral("stary")), QStringLiteral("<no row>"));
    EXPECT_EQ(idOf(u.db, QStringLiteral("u11")), QStringLiteral("<no row>"));
    EXPECT_EQ(idOf(u.db, QStringLiteral("mistni")), QStringLiteral("22"));
    EXPECT_EQ(idOf(u.db, QStringLiteral("ADMIN")), QStringLiteral("1"));
    const QString events = log();
    EXPECT_TRUE(events.contains(QStringLiteral("Delete|stary|stary|"))) << events.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("Delete|u11|u11|"))) << events.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("Add|psvoboda||psvoboda")));
    EXPECT_TRUE(events.contains(QStringLiteral("Change|jnovak_stary|Login=\"jnovak_stary\"")));
    // The pruning is logged before the deletion as a change from one group to none. A reader of
    // the log can therefore see why u11 was removed.
    EXPECT_TRUE(events.contains(QStringLiteral("Change|u11|User=\"u11\" Groups=\"Správci\"|User=\"u11\" Groups=\"\"")));

    // An unchanged repeat changes and logs nothing.
    const QString before = snapshot();
    ASSERT_TRUE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Sync, BadReadsAndFailedWritesDeleteNothing)
{
    const QString before = snapshot();
    // Runs a full synchronisation that must fail, compares the whole state with the one before,
    // log included, and returns the text of the box. Emptying the boxes here keeps the cases
    // apart.
    const auto expectRefused = [&](const char *what) {
        EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false)) << what;
        EXPECT_EQ(snapshot(), before) << what;
        const QString text = boxTexts();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Chyba při synchronizaci uživatelů s Active Directory\r\n\r\n"))) << what;
        return text;
    };
    {
        directory::Settings s = domain->settings();
        s.pageSize = 6; // refused by the server after the first page would have been fine
        directory::ScopedSettings scope(s);
        expectRefused("page refused");
    }
    {
        directory::Settings s = domain->settings();
        // No server listens on this port, so already the connection fails.
        s.uri = QStringLiteral("ldap://127.0.0.1:1");
        directory::ScopedSettings scope(s);
        expectRefused("no server");
    }
    {
        // A directory that answers but holds no user would make every domain user look departed.
        // The synchronisation treats this as a bad read instead of deleting them.
        adtest::Domain empty({}, {});
        ASSERT_TRUE(empty.error.isEmpty());
        directory::ScopedSettings scope(empty.settings());
        expectRefused("no user at all");
    }
    {
        auto users = adtest::standardUsers();
        // Three bytes are too short for a SID, which has a header of eight. One such account stops
        // the run, since skipping it would make its row look like that of a departed user.
        users[1].rawSid = QByteArray("\x01\x05\x00", 3);
        adtest::Domain bad(users, adtest::standardGroups());
        ASSERT_TRUE(bad.error.isEmpty());
        directory::ScopedSettings scope(bad.settings());
        EXPECT_TRUE(expectRefused("unreadable SID").contains(QStringLiteral("pdvorak")));
    }
}

TEST_F(Sync, UsersThatCannotBeWrittenAreLeftOutAndEverythingElseIsDone)
{
    // A surname longer than its column, beside the standard domain.
    auto users = adtest::standardUsers();
    // The surname has 61 letters. The login is short and valid, so the refusal comes from the
    // database when the row is written and not from any earlier comparison.
    users << adtest::UserSpec{QStringLiteral("Dlouhý"), QStringLiteral("dlouhy"), 1113, QStringLiteral("D"), QString(61, QLatin1Char('x')), {}, {}};
    auto groups = adtest::standardGroups();
    groups[1].memberLogins << QStringLiteral("dlouhy");
    adtest::Domain longer(users, groups);
    ASSERT_TRUE(longer.error.isEmpty()) << longer.error.toStdString();
    directory::ScopedSettings scope(longer.settings());

    // "ohansen" (in "Univerzální") has a name outside WIN1250.
    u.db.addGroup(14, QStringLiteral("Univerzální"), adtest::sidOf(1203));
    // The login "pdvorak" is held by a departed account, "psvoboda" by the account now called
    // "rzlutoucky", and "zakazany" by a local user without SID.
    u.db.addUser(24, QStringLiteral("pdvorak"), adtest::sidOf(1998));
    u.db.addMember(24, 11);
    u.db.addUser(25, QStringLiteral("psvoboda"), adtest::sidOf(1106));
    u.db.addMember(25, 10);
    u.db.addUser(26, QStringLiteral("zakazany"));
    u.db.addMember(26, 13);

    EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    const QString text = boxTexts();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Chyba při synchronizaci uživatelů s Active Directory\r\n\r\n"))) << text.toStdString();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Each of these logins must have a line of its own, and the line must be longer than its
    // prefix, so that a bare name without a reason fails.
    for (const char *login : {"ohansen", "zakazany", "dlouhy"}) {
        const QString prefix = QStringLiteral("Uživatel \"%1\": ").arg(QString::fromUtf8(login));
        const auto line = std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
        ASSERT_NE(line, lines.end()) << login << "\n" << text.toStdString();
        EXPECT_GT(line->size(), prefix.size() + 5) << line->toStdString(); // with the reason
    }
    EXPECT_TRUE(text.contains(QStringLiteral("bez SID"))) << text.toStdString();
    // Counts the lines that begin with a user or a group. Together with the three found above, a
    // count of 3 shows that nobody else was left out.
    const auto named = [](const QString &box) { return box.count(QStringLiteral("\r\nUživatel \"")) + box.count(QStringLiteral("\r\nSkupina \"")); };
    EXPECT_EQ(named(text), 3) << text.toStdString();

    // Everything else was done: the departed accounts deleted, memberships pruned.
    EXPECT_EQ(idOf(u.db, QStringLiteral("stary")), QStringLiteral("<no row>"));
    EXPECT_EQ(idOf(u.db, QStringLiteral("u11")), QStringLiteral("<no row>"));
    EXPECT_EQ(idOf(u.db, QStringLiteral("ohansen")), QStringLiteral("<no row>"));
    EXPECT_EQ(idOf(u.db, QStringLiteral("dlouhy")), QStringLiteral("<no row>"));
    // Gives ID, SID and group IDs of one login. Whether a row was kept or replaced shows in the
    // ID, and who owns it now in the SID.
    const auto row = [&](const QString &login) {
        return u.db.scalarText(QStringLiteral("select ID || ':' || coalesce(SIDUSER, '-') || ':' || "
                                              "coalesce((select list(ROLEID) from DB$UZIROLE where UZIID = U.ID), '') "
                                              "from DB$UZI U where LOGIN = :L"),
                               {{QStringLiteral("L"), login}});
    };
    // The departed "pdvorak" made way for the directory's one.
    const QString pdvorak = row(QStringLiteral("pdvorak"));
    // The login now belongs to the SID 1102 in a new row. Had the old row been reused, the new
    // account would have inherited whatever the departed one had.
    EXPECT_FALSE(pdvorak.startsWith(QStringLiteral("24:")));
    EXPECT_TRUE(pdvorak.endsWith(QStringLiteral(":%1:11").arg(adtest::sidOf(1102)))) << pdvorak.toStdString();
    // The rename was written first, then the new account got the old login.
    EXPECT_EQ(row(QStringLiteral("rzlutoucky")), QStringLiteral("25:%1:10").arg(adtest::sidOf(1106)));
    EXPECT_TRUE(row(QStringLiteral("psvoboda")).endsWith(QStringLiteral(":%1:10").arg(adtest::sidOf(1104))));
    // The local user is not taken over.
    EXPECT_EQ(row(QStringLiteral("zakazany")), QStringLiteral("26:-:13"));
    // The refusal of "ohansen" in the same group does not keep "jnovak" from being added there.
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select list(ROLEID) from (select ROLEID from DB$UZIROLE U join DB$UZI Z on Z.ID = U.UZIID where Z.LOGIN = 'jnovak' order by ROLEID)")),
              QStringLiteral("10,14"));
    const QString events = log();
    EXPECT_TRUE(events.contains(QStringLiteral("Delete|pdvorak|pdvorak|"))) << events.toStdString();
    // The two checks look at the old and the new side of the rename, where the changed login
    // stands first and the first name follows.
    EXPECT_TRUE(events.contains(QStringLiteral("Change|psvoboda|Login=\"psvoboda\", Jmeno=\"\""))) << events.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("|Login=\"rzlutoucky\", Jmeno=\"Řehoř\""))) << events.toStdString();

    // The same failures again, and nothing else changes.
    const QString before = snapshot();
    EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(named(boxTexts()), 3);
}

TEST_F(Sync, AGroupWithoutReadableSidIsLeftOutAndItsMembersKeepTheirMemberships)
{
    auto groups = adtest::standardGroups();
    // The last value of this entry makes the directory keep the group without a SID. Its member
    // u10 can then be seen to belong to a group that can't be matched to a row.
    groups << adtest::GroupSpec{QStringLiteral("Bez SID"), 1206, -2147483646, {QStringLiteral("u10")}, true};
    adtest::Domain noSid(adtest::standardUsers(), groups);
    ASSERT_TRUE(noSid.error.isEmpty()) << noSid.error.toStdString();
    directory::ScopedSettings scope(noSid.settings());
    // u10 is in neither group in the directory; u12 likewise, but in no group without SID.
    u.db.addUser(27, QStringLiteral("u10"), adtest::sidOf(1110));
    u.db.addMember(27, 10);
    u.db.addMember(27, 13);
    u.db.addUser(28, QStringLiteral("u12"), adtest::sidOf(1112));
    u.db.addMember(28, 10);

    EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    const QString text = boxTexts();
    EXPECT_TRUE(text.contains(QStringLiteral("Skupina \"Bez SID\""))) << text.toStdString();
    // Nothing in the directory puts u10 into group 10, but the group that could not be identified
    // may be this one. Its memberships are therefore left as they were, the local one included.
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select list(ROLEID) from (select ROLEID from DB$UZIROLE where UZIID = 27 order by ROLEID)")),
              QStringLiteral("10,13"));
    // The user u12 is the counter-check: it is in no unreadable group, so the normal rules apply,
    // the membership goes and the row after it.
    EXPECT_EQ(idOf(u.db, QStringLiteral("u12")), QStringLiteral("<no row>"));
    EXPECT_EQ(idOf(u.db, QStringLiteral("stary")), QStringLiteral("<no row>"));
    // Five members are the four that the standard directory lists, jnovak, psvoboda, rzlutoucky
    // and zakazany, together with u10, which was spared.
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select count(*) from DB$UZIROLE where ROLEID = 10")), QStringLiteral("5"));
}

TEST_F(Sync, AFailingLogRowKeepsTheChangeAndTheWaitWindowLivesThroughTheWrites)
{
    u.db.exec(QStringLiteral("create exception E_LOG 'log refused'"));
    u.db.exec(QStringLiteral("create trigger T_LOG for DB$UZILOG before insert as begin "
                             "if (new.USERNAME = 'pdvorak') then exception E_LOG; end"));
    // A clock that moves 101 ms at every reading: each update of the wait window lets pending
    // events through, however fast the machine writes. Events handled while the window shows note
    // how many users the database holds.
    static QDateTime clockNow;
    clockNow = QDateTime::currentDateTime();
    const datetime::Clock previousClock = datetime::setClock([] { return clockNow = clockNow.addMSecs(101); });
    const auto restoreClock = qScopeGuard([&] { datetime::setClock(previousClock); });
    int most = 0;
    QTimer probe;
    // The timer has an interval of zero and fires whenever events are handled. It counts users
    // only while the wait window shows, so a count proves that the window handled events during
    // the run.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!WaitWindow() || !WaitWindow()->isVisible())
            return;
        most = std::max(most, u.db.scalarText(QStringLiteral("select count(*) from DB$UZI")).toInt());
    });
    probe.start(0);

    // A log row that can't be written is reported in a box but does not undo the change it
    // describes, and the synchronisation still counts as done.
    EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    probe.stop();
    const QString text = boxTexts();
    EXPECT_TRUE(text.contains(QStringLiteral("Chyba při zápisu do logu!"))) << text.toStdString();
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select count(*) from DB$UZIROLE R join DB$UZI U on U.ID = R.UZIID where U.LOGIN = 'pdvorak' and R.ROLEID = 11")),
              QStringLiteral("1"));
    EXPECT_FALSE(log().contains(QStringLiteral("pdvorak")));
    // 4 users at the start; the window was alive while new ones were written.
    EXPECT_GT(most, 4);
}

TEST_F(Sync, CurrentUserOnlyAndTheCurrentUserTests)
{
    testsupport::TempFolder folder;
    const QString accounts = adtest::localAccountFile(folder);
    {
        // Not in the directory: nothing changes and it is no error.
        ScopedCurrentUser nobody(QStringLiteral("nikdo"), accounts);
        const QString before = snapshot();
        // The call for the current user alone differs from a full one in that an unknown account
        // is no failure. It returns true and shows nothing.
        EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(pDB, true));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(boxTexts(), QString());
    }
    {
        ScopedCurrentUser jan(QStringLiteral("jnovak"), accounts);
        EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(pDB, true)) << boxTexts().toStdString();
        EXPECT_FALSE(WaitWindow() && WaitWindow()->isVisible());
        EXPECT_NE(idOf(u.db, QStringLiteral("jnovak")), QStringLiteral("<no row>"));
        // Others are left alone.
        EXPECT_EQ(idOf(u.db, QStringLiteral("stary")), QStringLiteral("20"));
        TDBUser me;
        EXPECT_TRUE(DB::p_IsCurrentUserDomainUserInDB(pDB, me));
        EXPECT_EQ(me.LOGIN, QStringLiteral("jnovak"));
        // The test asks for the groups that ADMIN has in the database, here "Správci", and jnovak
        // is not in it.
        EXPECT_FALSE(DB::p_IsCurrentUserInAdminsGroup(pDB));
    }
    {
        // u08 of the directory is in "Správci", ADMIN's group; the local u08 is not that user.
        ScopedCurrentUser directoryU08(QStringLiteral("u08"), folder.file(QStringLiteral("none")));
        EXPECT_TRUE(DB::p_IsCurrentUserInAdminsGroup(pDB));
        // Created while the previous object is still alive, so the same login now counts as a
        // local account, and the answer changes with nothing else altered.
        ScopedCurrentUser localU08(QStringLiteral("u08"), accounts);
        EXPECT_FALSE(DB::p_IsCurrentUserInAdminsGroup(pDB));
        // Now the database has a row for u08 with the right SID. A local account of the same name
        // must still not be taken for it, and the output record stays empty.
        u.db.addUser(30, QStringLiteral("u08"), adtest::sidOf(1108));
        TDBUser me;
        EXPECT_FALSE(DB::p_IsCurrentUserDomainUserInDB(pDB, me));
        EXPECT_TRUE(me.p_IsEmpty());
    }
}

namespace {

// Accounts that took each other's logins. The directory's accounts (login, RID) are all in
// "Účetní"; the database's rows (login, RID) get the IDs 40, 41, ... with a password, a title and
// memberships in "Účetní" and the local "Místní". `after` is each row's login afterwards (empty:
// the row is gone); `added` the RIDs that get a new row.
struct LoginCase {
    const char *name;
    QList<QPair<QString, int>> directory;
    QList<QPair<QString, int>> rows;
    QString currentUser; // empty: a full synchronisation
    // The value the synchronisation is expected to return. False goes with a box that names the
    // current user.
    bool result;
    // Runs parallel to the rows, entry by entry, and so must have the same length.
    QStringList after;
    QList<int> added;
};

// Runs each case with its own directory, database and empty cache, then compares rows, memberships
// and log with what the case expects. The rows carry a password and a title that the directory
// does not know, which tells a renamed row from one deleted and inserted anew.
void checkLoginCases(const QList<LoginCase> &cases)
{
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
    testsupport::TempFolder accounts;
    for (const LoginCase &c : cases) {
        SCOPED_TRACE(c.name);
        QList<adtest::UserSpec> users;
        QStringList logins;
        for (const auto &[login, rid] : c.directory) {
            users << adtest::UserSpec{login, login, rid, QStringLiteral("Jiří"), QStringLiteral("Šťastný"), {}, {}};
            logins << login;
        }
        adtest::Domain domain(users, {{QStringLiteral("Účetní"), 1201, -2147483646, logins}});
        ASSERT_TRUE(domain.error.isEmpty()) << domain.error.toStdString();
        directory::ScopedSettings scope(domain.settings());
        // The cache may still hold the accounts of the previous case, whose logins and numbers are
        // often the same.
        DomainData.p_Init();
        userstest::LocalUsersDb local;
        userstest::UsersDb &db = local.db;
        db.addUser(1, QStringLiteral("ADMIN"));
        db.addGroup(10, QStringLiteral("Účetní"), adtest::sidOf(1201));
        db.addGroup(13, QStringLiteral("Místní"));
        qint64 id = 40;
        for (const auto &[login, rid] : c.rows) {
            db.addUser(id, login, adtest::sidOf(rid));
            db.exec(QStringLiteral("update DB$UZI set HESLO = '072101', TITULPRED = 'Ing.' where ID = :ID"), {{QStringLiteral("ID"), id}});
            db.addMember(id, 10);
            db.addMember(id, 13);
            ++id;
        }
        db.exec(QStringLiteral("set generator SEQ_DBUZI to 1000"));
        boxes.clear();

        // Optional, because a full run needs no current user. It lives to the end of the loop
        // body, so the user is in force during the synchronisation.
        std::optional<ScopedCurrentUser> current;
        if (!c.currentUser.isEmpty())
            current.emplace(c.currentUser, accounts.file(QStringLiteral("none")));
        EXPECT_EQ(TActiveDirectory::p_GroupSynchronization(&db.database, !c.currentUser.isEmpty()), c.result);
        const QString box = boxes.requests().isEmpty() ? QString() : boxes.requests().first().text;
        if (c.result)
            EXPECT_EQ(box, QString());
        else
            EXPECT_TRUE(box.contains(QStringLiteral("Uživatel \"%1\": ").arg(c.currentUser))) << box.toStdString();

        const QString log = db.scalarText(QStringLiteral(
            "select coalesce(list(TYPEOFCHANGE || '|' || coalesce(USERNAME, '') || '|' || coalesce(OLDVALUE, '') || '|' || "
            "coalesce(NEWVALUE, ''), '\n'), '') from (select * from DB$UZILOG order by LOGTIME)"));
        const QStringList lines = log.split(QLatin1Char('\n'));
        // No temporary login is left in the database or named by the log.
        EXPECT_EQ(db.scalarText(QStringLiteral("select count(*) from DB$UZI where LOGIN containing '#'")), QStringLiteral("0"));
        EXPECT_FALSE(log.contains(QLatin1Char('#'))) << log.toStdString();
        id = 40;
        for (int i = 0; i < c.rows.size(); ++i, ++id) {
            // Compares the login before and after. An empty login afterwards means the row must be
            // gone, and the remaining checks are skipped for it.
            const QString was = c.rows[i].first;
            const QString now = c.after[i];
            const QString row = db.scalarText(QStringLiteral("select LOGIN || ':' || SIDUSER || ':' || HESLO || ':' || TITULPRED || ':' || "
                                                             "(select list(ROLEID) from (select ROLEID from DB$UZIROLE where UZIID = U.ID order by ROLEID)) "
                                                             "from DB$UZI U where ID = :ID"),
                                              {{QStringLiteral("ID"), id}});
            if (now.isEmpty()) {
                EXPECT_EQ(row.toStdString(), "<no row>");
                continue;
            }
            // The row keeps its ID, password, title and its membership of the domain group; the
            // local one only where it was not synchronised itself.
            const bool own = std::any_of(c.directory.begin(), c.directory.end(), [&](const auto &account) {
                return account.first == c.currentUser && account.second == c.rows[i].second;
            });
            // Pruning takes the local group 13 from rows that were synchronised themselves. In the
            // swapped case row 41 is left with "10", and row 40, renamed only to free the login,
            // keeps "10,13".
            const QString groups = c.currentUser.isEmpty() || own ? QStringLiteral("10") : QStringLiteral("10,13");
            EXPECT_EQ(row.toStdString(), QStringLiteral("%1:%2:072101:Ing.:%3").arg(now, adtest::sidOf(c.rows[i].second), groups).toStdString());
            EXPECT_FALSE(log.contains(QStringLiteral("Delete|%1|").arg(was))) << log.toStdString();
            // Each account's own rename, once.
            if (now != was) {
                // Counts the log rows that lead from the old login straight to the new one. A
                // rename made in two steps through a passing login must still appear as one
                // change.
                const auto renames = std::count_if(lines.begin(), lines.end(), [&](const QString &l) {
                    return l.startsWith(QStringLiteral("Change|%1|Login=\"%1\", ").arg(was)) && l.contains(QStringLiteral("|Login=\"%1\", ").arg(now));
                });
                EXPECT_EQ(renames, 1) << was.toStdString() << "\n" << log.toStdString();
            }
        }
        // The sequence was set to 1000, so an ID above it belongs to a row added by this run.
        for (int rid : c.added)
            EXPECT_GT(db.scalarText(QStringLiteral("select ID from DB$UZI where SIDUSER = :S"), {{QStringLiteral("S"), adtest::sidOf(rid)}}).toInt(), 1000) << rid;
        // ADMIN, the surviving rows and the added ones. In the renamed case this is 1 + 1 + 1 = 3,
        // and any stray row would raise the count.
        EXPECT_EQ(db.scalarText(QStringLiteral("select count(*) from DB$UZI")).toInt(), 1 + int(std::count_if(c.after.begin(), c.after.end(), [](const QString &l) { return !l.isEmpty(); })) + int(c.added.size()));
        DomainData.p_Init();
    }
}

} // namespace

TEST_F(Sync, ACurrentUserSyncLetsALoginGoOnlyWhenTheDirectoryStillHasItsHolder)
{
    const QString karel = QStringLiteral("karel");
    // Only the current user is synchronised, so another row may be touched for one reason alone:
    // it holds the login that is needed. The directory must confirm by SID that its holder still
    // exists under a different login.
    checkLoginCases({
        // The holder was renamed: its rename is written first.
        {"renamed", {{QStringLiteral("karel.stary"), 1501}, {karel, 1502}}, {{karel, 1501}}, karel, true,
         {QStringLiteral("karel.stary")}, {1502}},
        // Two accounts swapped their logins.
        {"swapped", {{QStringLiteral("petr"), 1501}, {karel, 1502}}, {{karel, 1501}, {QStringLiteral("petr"), 1502}}, karel, true,
         {QStringLiteral("petr"), karel}, {}},
        // Three accounts passed their logins round, with Czech logins.
        {"ring of three", {{QStringLiteral("šárka"), 1501}, {QStringLiteral("řehoř"), 1502}, {QStringLiteral("čeněk"), 1503}},
         {{QStringLiteral("čeněk"), 1501}, {QStringLiteral("šárka"), 1502}, {QStringLiteral("řehoř"), 1503}}, QStringLiteral("čeněk"),
         true, {QStringLiteral("šárka"), QStringLiteral("řehoř"), QStringLiteral("čeněk")}, {}},
        // The directory has no account of the holder's SID: the holder stays, the user is left out.
        {"holder not found", {{karel, 1502}}, {{karel, 1501}}, karel, false, {karel}, {}},
    });
}

TEST_F(Sync, AccountsThatSwappedLoginsAreWrittenInOneUnit)
{
    const QString karel = QStringLiteral("karel");
    // The same exchanges as in the test before, now without a current user. They differ in the
    // last case: a holder missing from the whole domain is removed and its login goes to a new
    // row.
    checkLoginCases({
        {"swapped", {{QStringLiteral("petr"), 1501}, {karel, 1502}}, {{karel, 1501}, {QStringLiteral("petr"), 1502}}, QString(), true,
         {QStringLiteral("petr"), karel}, {}},
        {"ring of three", {{QStringLiteral("šárka"), 1501}, {QStringLiteral("řehoř"), 1502}, {QStringLiteral("čeněk"), 1503}},
         {{QStringLiteral("čeněk"), 1501}, {QStringLiteral("šárka"), 1502}, {QStringLiteral("řehoř"), 1503}}, QString(), true,
         {QStringLiteral("šárka"), QStringLiteral("řehoř"), QStringLiteral("čeněk")}, {}},
        // A full synchronisation holds the whole domain: a holder it lacks has left.
        {"holder departed", {{karel, 1502}}, {{karel, 1501}}, QString(), true, {QString()}, {1502}},
    });
}

TEST_F(Sync, ARefusedSwapGoesBackWholeAndDeletesNobody)
{
    // Neither row has a membership: were the refused unit's memberships believed written, the
    // clean-up of users without groups would take them.
    adtest::Domain swapped({{QStringLiteral("Karel"), QStringLiteral("petr"), 1501, QStringLiteral("K"), QStringLiteral("K"), {}, {}},
                            {QStringLiteral("Petr"), QStringLiteral("karel"), 1502, QStringLiteral("P"), QStringLiteral("P"), {}, {}}},
                           {{QStringLiteral("Účetní"), 1201, -2147483646, {QStringLiteral("petr"), QStringLiteral("karel")}}});
    ASSERT_TRUE(swapped.error.isEmpty()) << swapped.error.toStdString();
    directory::ScopedSettings scope(swapped.settings());
    u.db.addUser(40, QStringLiteral("karel"), adtest::sidOf(1501));
    u.db.addUser(41, QStringLiteral("petr"), adtest::sidOf(1502));
    u.db.exec(QStringLiteral("create exception E_REFUSE 'přejmenování odmítnuto'"));
    // Refuses the one rename that makes petr into karel. The opposite rename would succeed on its
    // own, so only undoing the unit brings the first row back.
    u.db.exec(QStringLiteral("create trigger T_REFUSE for DB$UZI before update as begin "
                             "if (new.LOGIN = 'karel' and old.LOGIN <> 'karel') then exception E_REFUSE; end"));
    const QString rows = QStringLiteral("40:karel:%1 41:petr:%2").arg(adtest::sidOf(1501), adtest::sidOf(1502));
    // The second round meets the same refusal from the same state. It shows that the first one
    // left nothing behind, neither in the rows nor in what the next run reads.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false));
        const QString text = boxTexts();
        // Each account by its login in the directory and that of its row.
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nUživatel \"karel\" (v databázi \"petr\"): "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nUživatel \"petr\" (v databázi \"karel\"): "))) << text.toStdString();
        // Both rows are present with their old logins and numbers, although neither has a group
        // and users without groups are normally removed.
        EXPECT_TRUE(users().contains(rows)) << users().toStdString();
        EXPECT_EQ(u.db.scalarText(QStringLiteral("select count(*) from DB$UZILOG where USERNAME in ('karel', 'petr')")), QStringLiteral("0"));
    }
}

// Three accounts passing their logins round, the middle rename refused: every account of the
// unit gets a line, named by its directory login and its row's, so no two lines name the same.
TEST_F(Sync, ARefusedRingNamesEachAccountByBothLogins)
{
    const QString sarka = QStringLiteral("šárka"), rehor = QStringLiteral("řehoř"), cenek = QStringLiteral("čeněk");
    adtest::Domain ring({{QStringLiteral("A"), sarka, 1501, QStringLiteral("A"), QStringLiteral("A"), {}, {}},
                         {QStringLiteral("B"), rehor, 1502, QStringLiteral("B"), QStringLiteral("B"), {}, {}},
                         {QStringLiteral("C"), cenek, 1503, QStringLiteral("C"), QStringLiteral("C"), {}, {}}},
                        {{QStringLiteral("Účetní"), 1201, -2147483646, {sarka, rehor, cenek}}});
    ASSERT_TRUE(ring.error.isEmpty()) << ring.error.toStdString();
    directory::ScopedSettings scope(ring.settings());
    u.db.addUser(40, cenek, adtest::sidOf(1501));
    u.db.addUser(41, sarka, adtest::sidOf(1502));
    u.db.addUser(42, rehor, adtest::sidOf(1503));
    for (qint64 id : {40, 41, 42})
        u.db.addMember(id, 10);
    u.db.exec(QStringLiteral("create exception E_REFUSE 'přejmenování odmítnuto'"));
    // Only the account 1502 gets the login "řehoř", so exactly one rename of the three is refused.
    u.db.exec(QStringLiteral("create trigger T_REFUSE for DB$UZI before update as begin "
                             "if (new.LOGIN = 'řehoř' and old.LOGIN <> 'řehoř') then exception E_REFUSE; end"));
    // Limited to the three rows of the ring, because the rest of the database does change in this
    // run.
    const auto ringRows = [&] { return u.db.scalarText(QStringLiteral("select list(ID || ':' || LOGIN, ' ') from (select * from DB$UZI where ID between 40 and 42 order by ID)")); };
    const QString before = ringRows();
    EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    QStringList lines = problemLines(boxTexts());
    lines.sort();
    // The reasons show the three positions in the failed unit. Account 1502 met the refusal
    // itself, 1501 waited for the login that 1502 would not release, and 1503 could have been
    // renamed but went back with the others. The lines are sorted first, since their order in the
    // box is not part of the rule.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("Uživatel \"čeněk\" (v databázi \"řehoř\"): jeho změny byly vráceny se zápisem, který se nezdařil."),
                         QStringLiteral("Uživatel \"řehoř\" (v databázi \"šárka\"): přejmenování odmítnuto"),
                         QStringLiteral("Uživatel \"šárka\" (v databázi \"čeněk\"): přihlašovací jméno \"šárka\" drží v databázi účet "
                                        "\"řehoř\", který jej nepustil."),
                     }));
    EXPECT_EQ(ringRows(), before);
}

TEST_F(Sync, ARefusedUserCostsNoMoreStatementsThanAWrittenOne)
{
    // The first run fills the database, so that the two measured runs have only updates to make.
    ASSERT_TRUE(TActiveDirectory::p_GroupSynchronization(pDB, false)) << boxTexts().toStdString();
    // Every domain user's row differs from the directory; the first run refuses every update.
    u.db.exec(QStringLiteral("update DB$UZI set POZNAMKA = 'zastaralá' where SIDUSER is not null"));
    u.db.exec(QStringLiteral("create exception E_REFUSE 'zápis odmítnut'"));
    u.db.exec(QStringLiteral("create trigger T_REFUSE for DB$UZI before update as begin exception E_REFUSE; end"));
    const QString before = snapshot();
    // The counter runs on over all queries, so a run is measured as the difference between two
    // readings. The snapshot is taken before the start and does not count.
    const qint64 refusedStart = db::Query::statementCounter;
    EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    const qint64 refused = db::Query::statementCounter - refusedStart;
    EXPECT_EQ(snapshot(), before);
    // The six domain users are the four of "Účetní" and the two of "Lokální". One mention for each
    // means that no user was tried and reported twice.
    EXPECT_EQ(boxTexts().count(QStringLiteral("zápis odmítnut")), 6);

    // With the trigger off, the same outdated rows are written. Both runs thus have the same work
    // before them and can be compared.
    u.db.exec(QStringLiteral("alter trigger T_REFUSE inactive"));
    const qint64 writtenStart = db::Query::statementCounter;
    EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(pDB, false)) << boxTexts().toStdString();
    const qint64 written = db::Query::statementCounter - writtenStart;
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select count(*) from DB$UZI where POZNAMKA = 'zastaralá'")), QStringLiteral("0"));
    // A refusal may not lead to repeated attempts or a new read of the tables, which would let a
    // run with many refused users grow without need.
    EXPECT_LE(refused, written);
}

TEST_F(Sync, TheAdministratorTestNeverMatchesAnEmptySid)
{
    // "bezsid" is only in a security group without objectSid; "ADMIN" only in a local group.
    adtest::Domain d({{QStringLiteral("Bez Sidu"), QStringLiteral("bezsid"), 1401, QStringLiteral("Bez"), QStringLiteral("Sidu"), {}, {}}},
                     {{QStringLiteral("Tajná"), 1402, -2147483646, {QStringLiteral("bezsid")}, true}});
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    directory::ScopedSettings scope(d.settings());
    // Moves ADMIN from the domain group to a local one, so the only group of ADMIN has no SID
    // either.
    u.db.exec(QStringLiteral("delete from DB$UZIROLE where UZIID = 1"));
    u.db.addMember(1, 13);
    testsupport::TempFolder folder;
    ScopedCurrentUser user(QStringLiteral("bezsid"), folder.file(QStringLiteral("none")));
    const auto mine = TActiveDirectory::p_GetUserGroups(QString(), QStringLiteral("bezsid"));
    // Confirms the situation first: the user has one group and its SID is empty. Without this, the
    // check below could pass merely because no group was found.
    ASSERT_TRUE(mine && mine->size() == 1 && mine->first()->SID.isEmpty());
    // Two empty SIDs count as equal in the plain comparison of groups. Here that would make an
    // administrator of anyone in a group without a SID, so the test must answer false.
    EXPECT_FALSE(DB::p_IsCurrentUserInAdminsGroup(pDB));
}

// A synchronisation the directory refuses or never answers does nothing and says why, in both
// modes; a local account has nothing to synchronise whatever the directory does.
TEST_F(Sync, EveryDirectoryFailureFailsBothModesWithOneCzechBox)
{
    // Accepts connections at the level of the system but is never read from or written to, so a
    // client connects and then waits for an answer until its time limit.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    testsupport::TempFolder folder;
    const QString accounts = adtest::localAccountFile(folder);
    const QString wrongPassword = folder.file(QStringLiteral("wrong.pw"));
    {
        QFile f(wrongPassword);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("NespravneHeslo42");
    }
    ::chmod(QFile::encodeName(wrongPassword).constData(), 0600);
    const QString bind = QStringLiteral("Přihlášení k adresářové službě jako \"%1\" se nezdařilo: ").arg(domain->settings().bindDn);
    const QString missing = QStringLiteral("ou=nikde,") + domain->baseDn;
    const QString refused = QStringLiteral("server předložil certifikát, který byl odmítnut: certifikát nevydala důvěryhodná "
                                           "autorita (certifikační autority ze souboru \"%1\").")
                                .arg(qEnvironmentVariable("KVOR_LDAP_OTHER_CA_FILE"));
    // Each case changes one thing in working settings and gives the reason the box must contain.
    // The other settings stay valid, so the reason can be put down to that change.
    const struct {
        const char *name;
        std::function<void(directory::Settings &)> change;
        QString reason;
    } cases[] = {
        {"closed port", [](directory::Settings &s) { s.uri = QStringLiteral("ldap://127.0.0.1:1"); },
         bind + QStringLiteral("server \"ldap://127.0.0.1:1\" není dostupný, nebo spojení přerušil.")},
        {"silent listener",
         [&](directory::Settings &s) {
             s.uri = QStringLiteral("ldap://127.0.0.1:%1").arg(silent.serverPort());
             // The shortest limit in whole seconds keeps the test quick, and the same number has
             // to appear in the message.
             s.timeLimitSeconds = 1;
         },
         bind + QStringLiteral("server neodpověděl v časovém limitu 1 s.")},
        {"wrong password", [&](directory::Settings &s) { s.passwordFile = wrongPassword; },
         bind + QStringLiteral("nesprávné jméno nebo heslo.")},
        {"missing base", [&](directory::Settings &s) { s.baseDn = missing; },
         QStringLiteral("Hledání v adresářové službě se nezdařilo: základní DN \"%1\" v adresáři neexistuje.").arg(missing)},
        {"TLS certificate refused",
         [](directory::Settings &s) {
             s.uri = qEnvironmentVariable("KVOR_LDAP_URI_TLS");
             s.caFile = qEnvironmentVariable("KVOR_LDAP_OTHER_CA_FILE");
         },
         refused},
        {"StartTLS certificate refused",
         [](directory::Settings &s) {
             s.startTls = true;
             s.caFile = qEnvironmentVariable("KVOR_LDAP_OTHER_CA_FILE");
         },
         QStringLiteral("Zahájení TLS (StartTLS) se nezdařilo: ") + refused},
    };
    const QString before = snapshot();
    for (const auto &c : cases) {
        directory::Settings s = domain->settings();
        c.change(s);
        directory::ScopedSettings scope(s);
        for (const bool onlyCurrentUser : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onlyCurrentUser ? ", current user" : ", full"));
            ScopedCurrentUser jan(QStringLiteral("jnovak"), folder.file(QStringLiteral("none")));
            boxes.clear();
            EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, onlyCurrentUser));
            // One box, no more: neither a second message for the same failure nor a list of users
            // may follow.
            ASSERT_EQ(boxes.requests().size(), 1);
            const QString text = boxes.requests().first().text;
            EXPECT_TRUE(text.startsWith(QStringLiteral("Chyba při synchronizaci uživatelů s Active Directory\r\n\r\n"))) << text.toStdString();
            EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
            EXPECT_EQ(snapshot(), before);
        }
        // A local account is no directory user: nothing to do, whatever the directory.
        ScopedCurrentUser local(QStringLiteral("u08"), accounts);
        boxes.clear();
        EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(pDB, true)) << c.name;
        EXPECT_EQ(boxTexts(), QString()) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
    }
}

// Two logins are one account's when the database's unique index on upper(LOGIN) takes them as
// one, and two accounts' otherwise, whatever Qt's upper-casing says.
TEST_F(Sync, LoginsAreOneWhereTheDatabaseIndexTakesThemAsOne)
{
    // "straße" is the telling pair: Qt turns ß into SS when upper-casing, which would make it
    // equal to "strasse", while the index keeps the two apart.
    const struct {
        QString held; // the row of the first account
        QString other;
        bool joined; // by the users database's unique index (WIN1250)
    } pairs[] = {
        {QStringLiteral("strasse"), QStringLiteral("straße"), false},
        {QStringLiteral("Novak"), QStringLiteral("Novák"), false},
        {QStringLiteral("novák"), QStringLiteral("NOVÁK"), true},
        {QStringLiteral("łódź"), QStringLiteral("ŁÓDŹ"), true},
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE((p.held + QLatin1Char('/') + p.other).toStdString());
        // What the engine's index says about the pair.
        {
            // Tries the pair on a database of its own, so that the expectation rests on the engine
            // and not on the table above alone.
            userstest::LocalUsersDb probe;
            probe.db.addUser(1, p.held);
            bool joined = false;
            try {
                probe.db.addUser(2, p.other);
            } catch (const std::exception &) {
                joined = true;
            }
            EXPECT_EQ(joined, p.joined);
        }
        adtest::Domain d({{QStringLiteral("Účet 1"), p.held, 1501, QStringLiteral("A"), QStringLiteral("A"), {}, {}},
                          {QStringLiteral("Účet 2"), p.other, 1502, QStringLiteral("B"), QStringLiteral("B"), {}, {}}},
                         {{QStringLiteral("Účetní"), 1201, -2147483646, {p.held, p.other}}});
        ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        directory::ScopedSettings scope(d.settings());
        userstest::LocalUsersDb local;
        userstest::UsersDb &db = local.db;
        db.addUser(1, QStringLiteral("ADMIN"));
        db.addGroup(10, QStringLiteral("Účetní"), adtest::sidOf(1201));
        db.addUser(40, p.held, adtest::sidOf(1501));
        db.addMember(40, 10);
        db.exec(QStringLiteral("set generator SEQ_DBUZI to 1000"));
        const auto rows = [&] {
            return db.scalarText(QStringLiteral("select list(LOGIN || ':' || SIDUSER, ' ') from (select * from DB$UZI where SIDUSER is not null order by SIDUSER)"));
        };
        boxes.clear();
        const bool result = TActiveDirectory::p_GroupSynchronization(&db.database, false);
        const QString text = boxTexts();
        // Two logins that the index joins can't both be stored, so the run reports a failure.
        // Otherwise both accounts are written and it succeeds.
        EXPECT_EQ(result, !p.joined) << text.toStdString();
        if (p.joined) {
            // The second account is left out with the reason, the first keeps its row.
            EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nUživatel \"%1\": přihlašovací jméno \"%2\" drží v databázi účet \"%2\", který jej nepustil.")
                                          .arg(p.other, p.held)))
                << text.toStdString();
            EXPECT_EQ(rows(), QStringLiteral("%1:%2").arg(p.held, adtest::sidOf(1501)));
        } else {
            EXPECT_EQ(text, QString());
            EXPECT_EQ(rows(), QStringLiteral("%1:%2 %3:%4").arg(p.held, adtest::sidOf(1501), p.other, adtest::sidOf(1502)));
            EXPECT_EQ(db.scalarText(QStringLiteral("select count(*) from DB$UZIROLE where ROLEID = 10")), QStringLiteral("2"));
        }
        // Every further run changes nothing.
        const QString after = rows() + db.scalarText(QStringLiteral("select count(*) from DB$UZILOG"));
        EXPECT_EQ(TActiveDirectory::p_GroupSynchronization(&db.database, false), !p.joined);
        EXPECT_EQ(rows() + db.scalarText(QStringLiteral("select count(*) from DB$UZILOG")), after);
        DomainData.p_Init();
    }

    // A login the database's character set cannot hold is left out with a Czech reason; the rest
    // is written.
    adtest::Domain d({{QStringLiteral("Účet 1"), QStringLiteral("straße"), 1501, QStringLiteral("A"), QStringLiteral("A"), {}, {}},
                      {QStringLiteral("Účet 2"), QStringLiteral("søren"), 1502, QStringLiteral("B"), QStringLiteral("B"), {}, {}}},
                     {{QStringLiteral("Účetní"), 1201, -2147483646, {QStringLiteral("straße"), QStringLiteral("søren")}}});
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    directory::ScopedSettings scope(d.settings());
    boxes.clear();
    // The directory now has one login that fits WIN1250 and one that does not. The run returns
    // false because of the second, while the first gets its row.
    EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    EXPECT_TRUE(boxTexts().endsWith(QStringLiteral("\r\nUživatel \"søren\": Znak \u201Eø\u201C (U+00f8) nelze uložit ve znakové sadě WIN1250.")));
    EXPECT_NE(idOf(u.db, QStringLiteral("straße")), QStringLiteral("<no row>"));
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select count(*) from DB$UZI where SIDUSER = :S"), {{QStringLiteral("S"), adtest::sidOf(1502)}}),
              QStringLiteral("0"));
}


// The engine's index ignores trailing blanks: a row "karel " holds the login "karel". Whichever
// account comes first and in both modes, the row's holder is renamed first and "karel" then added.
TEST_F(Sync, ARowLoginWithTrailingBlanksIsTheLoginTheIndexHolds)
{
    {
        // Establishes the rule of the engine itself: the two spellings collide in the unique
        // index, though a plain comparison of strings holds them to be different.
        userstest::LocalUsersDb probe;
        probe.db.addUser(1, QStringLiteral("karel "));
        EXPECT_ANY_THROW(probe.db.addUser(2, QStringLiteral("karel")));
    }
    // The order in which the group lists its members decides whom the writer meets first, the
    // holder or the account that wants its login.
    const QStringList orders[] = {{QStringLiteral("karel.stary"), QStringLiteral("karel")},
                                  {QStringLiteral("karel"), QStringLiteral("karel.stary")}};
    for (const QStringList &members : orders) {
        for (const bool onlyCurrent : {false, true}) {
            SCOPED_TRACE(members.join(QLatin1Char(',')).toStdString() + (onlyCurrent ? " current" : " full"));
            adtest::Domain d({{QStringLiteral("Účet 1"), QStringLiteral("karel.stary"), 1501, QStringLiteral("A"), QStringLiteral("A"), {}, {}},
                              {QStringLiteral("Účet 2"), QStringLiteral("karel"), 1502, QStringLiteral("B"), QStringLiteral("B"), {}, {}}},
                             {{QStringLiteral("Účetní"), 1201, -2147483646, members}});
            ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
            directory::ScopedSettings scope(d.settings());
            userstest::LocalUsersDb local;
            userstest::UsersDb &db = local.db;
            db.addUser(1, QStringLiteral("ADMIN"));
            db.addGroup(10, QStringLiteral("Účetní"), adtest::sidOf(1201));
            db.addUser(40, QStringLiteral("karel "), adtest::sidOf(1501));
            db.addMember(40, 10);
            db.exec(QStringLiteral("set generator SEQ_DBUZI to 1000"));
            testsupport::TempFolder folder;
            // In the full run the current user plays no part. In the other one it is the account
            // whose login is held by a row with a trailing blank.
            ScopedCurrentUser karel(QStringLiteral("karel"), folder.file(QStringLiteral("none")));
            boxes.clear();
            DomainData.p_Init();
            EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(&db.database, onlyCurrent)) << boxTexts().toStdString();
            // Row 40 was renamed rather than replaced, which is possible only if "karel " was
            // recognised as the login in the way.
            EXPECT_EQ(db.scalarText(QStringLiteral("select LOGIN from DB$UZI where ID = 40")), QStringLiteral("karel.stary"));
            EXPECT_EQ(db.scalarText(QStringLiteral("select count(*) from DB$UZI where LOGIN = 'karel' and SIDUSER = :S"),
                                    {{QStringLiteral("S"), adtest::sidOf(1502)}}),
                      QStringLiteral("1"));
            DomainData.p_Init();
        }
    }
}

// The database's refusals as part of the one line of their user, in the database layer's Czech.
TEST_F(Sync, RefusalsAreGivenInCzechOnOneLineEach)
{
    auto users = adtest::standardUsers();
    const QString longLogin = QStringLiteral("dlouhé.přihlašovací.jméno.které.se.nevejde.xx");
    // Makes sure that the literal still has the intended length after an edit, as the refusal
    // below depends on it.
    ASSERT_EQ(longLogin.size(), 45);
    users << adtest::UserSpec{QStringLiteral("Dlouhý"), longLogin, 1113, QStringLiteral("D"), QStringLiteral("D"), {}, {}};
    auto groups = adtest::standardGroups();
    groups[1].memberLogins << longLogin;
    adtest::Domain longer(users, groups);
    ASSERT_TRUE(longer.error.isEmpty()) << longer.error.toStdString();
    directory::ScopedSettings scope(longer.settings());
    // Another writer takes "psvoboda" in another case just before the sync writes it.
    u.db.exec(QStringLiteral("create trigger T_TAKE for DB$UZI before insert as begin "
                             "if (new.LOGIN = 'psvoboda') then insert into DB$UZI (ID, LOGIN) values (999, 'PSVOBODA'); end"));
    // The row the trigger inserts is spelled in capitals, so it does not set off the trigger
    // again. It takes the login in the index, and the insert by the synchronisation then fails as
    // a duplicate.
    EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    const QStringList lines = problemLines(boxTexts());
    EXPECT_EQ(lines.size(), 2);
    // Returns the reason given for a login, without the prefix, or an empty string when the login
    // has no line.
    const auto line = [&](const QString &login) {
        const QString prefix = QStringLiteral("Uživatel \"%1\": ").arg(login);
        const auto it = std::find_if(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(prefix); });
        return it == lines.end() ? QString() : it->mid(prefix.size());
    };
    const QString tooLong = line(longLogin);
    EXPECT_TRUE(tooLong.startsWith(QStringLiteral("Chyba v databázi: "))) << tooLong.toStdString();
    // The words of the engine follow the Czech opening unchanged, and the whole still has to fit
    // on one line.
    EXPECT_TRUE(tooLong.contains(QStringLiteral("string right truncation"))) << tooLong.toStdString();
    // A duplicate has a Czech message of its own that names the index, so it isn't reported as a
    // general database error.
    EXPECT_EQ(line(QStringLiteral("psvoboda")), QStringLiteral("Pokus o uložení duplicitní hodnoty. (chyba: \"DB$UZI_LOGIN\")"));
    EXPECT_NE(idOf(u.db, QStringLiteral("jnovak")), QStringLiteral("<no row>"));
}

namespace {

// The users and memberships of a users database, by login and group name.
QString stateOf(userstest::UsersDb &db)
{
    return db.scalarText(QStringLiteral(
        "select list(T, ' ') from (select U.LOGIN || ':' || coalesce(U.SIDUSER, '-') || ':' || "
        "coalesce((select list(NAZEV, ',') from (select R.NAZEV from DB$UZIROLE UR join DB$ROLE R on R.ID = UR.ROLEID "
        "where UR.UZIID = U.ID order by R.NAZEV)), '') as T from DB$UZI U order by U.LOGIN)"));
}

// The rows every sync test starts from: ADMIN, two groups of the standard domain and a user the
// domain no longer has.
void seedSyncDb(userstest::UsersDb &db)
{
    db.addUser(1, QStringLiteral("ADMIN"));
    db.addGroup(10, QStringLiteral("Účetní"), adtest::sidOf(1201));
    db.addGroup(11, QStringLiteral("Lokální"), adtest::sidOf(1202));
    db.addUser(20, QStringLiteral("stary"), adtest::sidOf(1999));
    db.addMember(20, 11);
    db.exec(QStringLiteral("set generator SEQ_DBUZI to 1000"));
}

// What a sync without faults makes of the seeded rows.
QString syncedState()
{
    userstest::LocalUsersDb clean;
    seedSyncDb(clean.db);
    EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(&clean.db.database, false));
    DomainData.p_Init();
    return stateOf(clean.db);
}

// The clock of the sync. The first time it is read (a log row about to be written, the wait
// window before a user) after the sync ran `after` statements, `act` runs: the server is killed,
// or another session changes rows.
struct ActWhenRead {
    static inline std::function<void()> act;
    // The number of statements after which to act. A negative value switches the action off and
    // leaves a clock that merely moves.
    static inline qint64 after = -1;
    // The reading of the statement counter when the run began, since the counter itself also
    // includes the statements that prepared the database.
    static inline qint64 start = 0;
    static inline bool acted = false;
    static inline QDateTime now;
    static QDateTime read()
    {
        // More than a tenth of a second passes at each reading, so that the wait window finds its
        // time has come at each update.
        now = now.addMSecs(101);
        if (!acted && after >= 0 && act && db::Query::statementCounter - start >= after) {
            // Set before the action, because the action may run statements or read the clock
            // itself and would otherwise start again from within.
            acted = true;
            act();
        }
        return now;
    }
};

} // namespace

// A server that dies while the sync writes ends the sync at once: one box says that the
// connection was lost, no user is listed as left out, and the next run does all the work.
TEST(SyncServer, ALostServerEndsTheSyncWithOneBoxAndTheNextRunCompletesIt)
{
    KVOR_REQUIRE_FB_SERVER(shared);
    ASSERT_TRUE(adtest::haveServer()) << "the test slapd is not running (scripts/services/slapd)";
    components::startup();
    // The server is killed in this test, so it must not be the shared one that other tests use.
    fbtest::PrivateServer server;
    ASSERT_TRUE(server.started());
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
    adtest::Domain domain;
    ASSERT_TRUE(domain.error.isEmpty()) << domain.error.toStdString();
    directory::ScopedSettings scoped(domain.settings());
    DomainData.p_Init();
    const auto clearCache = qScopeGuard([] { DomainData.p_Init(); });
    // Worked out on a local database before the clock is replaced, so no action can disturb the
    // result that the later runs are measured against.
    const QString synced = syncedState();
    // Guards against comparing two states in which nothing was synchronised.
    ASSERT_TRUE(synced.contains(QStringLiteral("psvoboda:"))) << synced.toStdString();

    ActWhenRead::act = [&server] { server.kill(); };
    ActWhenRead::now = QDateTime::currentDateTime();
    const datetime::Clock previousClock = datetime::setClock(&ActWhenRead::read);
    // Puts the clock back and drops the action, which refers to the server of this test and may
    // not be called after it is gone.
    const auto restoreClock = qScopeGuard([&] {
        datetime::setClock(previousClock);
        ActWhenRead::act = nullptr;
    });
    // While the first users are written, in the middle, and in the deletions at the end; at a log
    // row and before a user.
    for (const qint64 after : {3, 4, 9, 17, 28, 38}) {
        auto db = std::make_unique<userstest::UsersDb>(server.info.name(fbtest::uniqueName(QStringLiteral("lost"))),
                                                       server.info.user, server.info.password);
        seedSyncDb(*db);
        ActWhenRead::after = after;
        // Read after the seeding, so that the threshold counts only the statements of the
        // synchronisation.
        ActWhenRead::start = db::Query::statementCounter;
        ActWhenRead::acted = false;
        EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(&db->database, false)) << after;
        // A run that ended before reaching the threshold would prove nothing. The message gives
        // the number of statements, which is what one needs to choose other thresholds.
        ASSERT_TRUE(ActWhenRead::acted) << "the sync ran " << db::Query::statementCounter - ActWhenRead::start << " statements";
        QStringList texts;
        for (const msgbox::Request &r : boxes.requests())
            texts << r.text;
        boxes.clear();
        // Exactly one box with the reason and no list of names: with the connection gone every
        // further user would fail, and listing them would hide the cause.
        EXPECT_EQ(texts, QStringList{QStringLiteral("Chyba při synchronizaci uživatelů s Active Directory\r\n\r\n"
                                                    "Spojení se serverem bylo přerušeno!")})
            << "killed after " << after << " statements:\n" << texts.join(QStringLiteral("\n----\n")).toStdString();
        EXPECT_FALSE(WaitWindow() && WaitWindow()->isVisible());

        // Disarmed before the second run, which has to finish without another interruption.
        ActWhenRead::after = -1;
        ASSERT_TRUE(server.relaunch());
        // The connection was lost along with the server, so the database is opened again and a new
        // transaction started before the same objects are used.
        db->database.open();
        db->transaction.startTransaction();
        EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(&db->database, false)) << after;
        EXPECT_TRUE(boxes.requests().isEmpty()) << boxes.requests().first().text.toStdString();
        // Whatever part was stored before the server died, one complete run leads to the same
        // users and memberships as a run without any fault.
        EXPECT_EQ(stateOf(*db), synced) << "killed after " << after << " statements";
        db->database.dropDatabase();
    }
}

TEST(SyncServer, FullSynchronisationThroughTheLoopbackServer)
{
    KVOR_REQUIRE_FB_SERVER(info);
    ASSERT_TRUE(adtest::haveServer()) << "the test slapd is not running (scripts/services/slapd)";
    components::startup();
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
    adtest::Domain domain;
    ASSERT_TRUE(domain.error.isEmpty()) << domain.error.toStdString();
    directory::ScopedSettings scoped(domain.settings());
    userstest::UsersDb server(info.name(fbtest::uniqueName(QStringLiteral("sync"))), info.user, info.password);
    seedSyncDb(server);

    ASSERT_TRUE(TActiveDirectory::p_GroupSynchronization(&server.database, false))
        << (boxes.requests().isEmpty() ? std::string() : boxes.requests().first().text.toStdString());
    // The same four members as with the local database, so the route through a server changes
    // nothing in the result.
    EXPECT_EQ(server.scalarText(QStringLiteral("select count(*) from DB$UZIROLE where ROLEID = 10")), QStringLiteral("4"));
    EXPECT_EQ(server.scalarText(QStringLiteral("select list(U.LOGIN) from DB$UZIROLE R join DB$UZI U on U.ID = R.UZIID where R.ROLEID = 11 and U.LOGIN = 'hvezda*()\\'")),
              QStringLiteral("hvezda*()\\"));
    EXPECT_EQ(server.scalarText(QStringLiteral("select count(*) from DB$UZI where LOGIN = 'stary'")), QStringLiteral("0"));
    // The deletion is logged once, which also shows that the log is written over this connection.
    EXPECT_EQ(server.scalarText(QStringLiteral("select count(*) from DB$UZILOG where TYPEOFCHANGE = 'Delete' and USERNAME = 'stary'")),
              QStringLiteral("1"));
    DomainData.p_Init();
}

// Another session changes the rows of users after the sync read them and before it writes them.
// A row that went is not written as if it were there: its user is left out with the reason, and
// no log row tells of a change that was not made; the next run brings the database in line.
TEST(SyncSession, RowsAnotherSessionChangedMeanwhileAreNotWrittenBlindOrLogged)
{
    ASSERT_TRUE(adtest::haveServer()) << "the test slapd is not running (scripts/services/slapd)";
    components::startup();
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
    adtest::Domain domain;
    ASSERT_TRUE(domain.error.isEmpty()) << domain.error.toStdString();
    directory::ScopedSettings scoped(domain.settings());
    DomainData.p_Init();
    const auto clearCache = qScopeGuard([] { DomainData.p_Init(); });
    const QString synced = syncedState();

    ActWhenRead::now = QDateTime::currentDateTime();
    const datetime::Clock previousClock = datetime::setClock(&ActWhenRead::read);
    const auto restoreClock = qScopeGuard([&] {
        datetime::setClock(previousClock);
        ActWhenRead::act = nullptr;
    });
    const QString header = QStringLiteral("Chyba při synchronizaci uživatelů s Active Directory\r\n\r\n"
                                          "Tito uživatelé a skupiny byli vynecháni, vše ostatní bylo provedeno:\r\n");
    // In the database unless a case says otherwise: "jnovak_stary", whom the domain renamed to
    // "jnovak", in "Účetní"; "psvoboda" in "Účetní" and "Lokální", of which the domain lists only
    // "Účetní".
    const QStringList usual{
        QStringLiteral("insert into DB$UZI (ID, LOGIN, SIDUSER) values (23, 'jnovak_stary', '%1')").arg(adtest::sidOf(1101)),
        QStringLiteral("insert into DB$UZIROLE (UZIID, ROLEID) values (23, 10)"),
        QStringLiteral("insert into DB$UZI (ID, LOGIN, SIDUSER) values (24, 'psvoboda', '%1')").arg(adtest::sidOf(1104)),
        QStringLiteral("insert into DB$UZIROLE (UZIID, ROLEID) values (24, 10)"),
        QStringLiteral("insert into DB$UZIROLE (UZIID, ROLEID) values (24, 11)")};
    // "jnovak" and "psvoboda" of the domain each hold the other's login in the database.
    const QStringList swapped{
        QStringLiteral("insert into DB$UZI (ID, LOGIN, SIDUSER) values (23, 'psvoboda', '%1')").arg(adtest::sidOf(1101)),
        QStringLiteral("insert into DB$UZIROLE (UZIID, ROLEID) values (23, 10)"),
        QStringLiteral("insert into DB$UZI (ID, LOGIN, SIDUSER) values (24, 'jnovak', '%1')").arg(adtest::sidOf(1104)),
        QStringLiteral("insert into DB$UZIROLE (UZIID, ROLEID) values (24, 10)")};
    // A case gives the rows to start with, what the other session does, the box expected and a
    // piece of text the log must not contain. An empty box means that the run succeeds.
    const struct {
        const char *what;
        QStringList seed;
        QStringList statements;
        QString box;
        QString notLogged;
    } cases[] = {
        {"the row of a renamed user deleted", usual,
         {QStringLiteral("delete from DB$UZIROLE where UZIID = 23"), QStringLiteral("delete from DB$UZI where ID = 23")},
         header + QStringLiteral("Uživatel \"jnovak\" (v databázi \"jnovak_stary\"): jeho záznam mezitím v databázi smazal někdo jiný."),
         QStringLiteral("Change|jnovak_stary|")},
        {"the row of a user whose membership goes deleted", usual,
         {QStringLiteral("delete from DB$UZIROLE where UZIID = 24"), QStringLiteral("delete from DB$UZI where ID = 24")},
         header + QStringLiteral("Uživatel \"psvoboda\": jeho záznam mezitím v databázi smazal někdo jiný."),
         QStringLiteral("Change|psvoboda|")},
        {"a membership the domain does not list removed", usual,
         {QStringLiteral("delete from DB$UZIROLE where UZIID = 24 and ROLEID = 11")},
         QString(),
         QStringLiteral("Change|psvoboda|User=\"psvoboda\"")},
        {"a user the domain no longer has deleted", usual,
         {QStringLiteral("delete from DB$UZIROLE where UZIID = 20"), QStringLiteral("delete from DB$UZI where ID = 20")},
         QString(),
         QStringLiteral("Delete|stary|")},
        {"a row that steps aside in a ring of logins deleted", swapped,
         {QStringLiteral("delete from DB$UZIROLE where UZIID = 23"), QStringLiteral("delete from DB$UZI where ID = 23")},
         header + QStringLiteral("Uživatel \"psvoboda\" (v databázi \"jnovak\"): záznam \"psvoboda\", který drží jeho "
                                 "přihlašovací jméno, mezitím v databázi smazal někdo jiný.\r\n"
                                 "Uživatel \"jnovak\" (v databázi \"psvoboda\"): přihlašovací jméno \"jnovak\" drží v databázi "
                                 "účet \"psvoboda\", který jej nepustil."),
         QStringLiteral("|Login=\"jnovak\"")},
    };
    for (const auto &c : cases) {
        userstest::LocalUsersDb local;
        userstest::UsersDb &db = local.db;
        seedSyncDb(db);
        for (const QString &sql : c.seed)
            db.exec(sql);
        // A second connection to the same database with a transaction of its own, as another user
        // at work would have.
        db::Database other;
        db::Transaction otherTransaction;
        other.setDatabaseName(db.database.databaseName());
        other.setParams(db.database.params());
        other.setDefaultTransaction(&otherTransaction);
        other.open();
        otherTransaction.startTransaction();

        ActWhenRead::act = [&other, &c] {
            for (const QString &sql : c.statements)
                ExecSqlRowsAffected(sql, &other);
            // Committed at once, so that the rows are really gone when the synchronisation comes
            // to write them, while the transaction remains usable.
            other.defaultTransaction()->commitRetaining();
        };
        // Three statements are enough for the rows to have been read, and the next reading of the
        // clock comes before they are written. This is the gap in which the other session steps
        // in.
        ActWhenRead::after = 3;
        ActWhenRead::start = db::Query::statementCounter;
        ActWhenRead::acted = false;
        const bool ok = TActiveDirectory::p_GroupSynchronization(&db.database, false);
        ActWhenRead::after = -1;
        ActWhenRead::act = nullptr;
        ASSERT_TRUE(ActWhenRead::acted) << c.what;
        QStringList texts;
        for (const msgbox::Request &r : boxes.requests())
            texts << r.text;
        boxes.clear();
        // Where the other session only did what the synchronisation was about to do, removing a
        // departed user or a surplus membership, there is nothing to report and the result is
        // true.
        EXPECT_EQ(ok, c.box.isEmpty()) << c.what;
        EXPECT_EQ(texts.join(QStringLiteral("\n----\n")).toStdString(), c.box.toStdString()) << c.what;
        const QString events = db.scalarText(QStringLiteral(
            "select list(TYPEOFCHANGE || '|' || coalesce(USERNAME, '') || '|' || coalesce(OLDVALUE, '') || '|' || "
            "coalesce(NEWVALUE, ''), '\n') from DB$UZILOG"));
        // The change was planned from rows that no longer exist. A log row about it would tell of
        // something this run did not do.
        EXPECT_FALSE(events.contains(c.notLogged)) << c.what << ":\n" << events.toStdString();

        // The next run does what was left, and a repeat changes nothing.
        EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(&db.database, false)) << c.what;
        EXPECT_TRUE(boxes.requests().isEmpty()) << c.what << ": " << boxes.requests().first().text.toStdString();
        boxes.clear();
        EXPECT_EQ(stateOf(db), synced) << c.what;
        // Stored after the second run. The third has nothing left to do and must not add to the
        // log.
        const QString rows = db.scalarText(QStringLiteral("select count(*) from DB$UZILOG"));
        EXPECT_TRUE(TActiveDirectory::p_GroupSynchronization(&db.database, false)) << c.what;
        EXPECT_EQ(db.scalarText(QStringLiteral("select count(*) from DB$UZILOG")), rows) << c.what;
        boxes.clear();
    }
}

// Every character of a stored value comes back through Qt's reader and another conforming
// parser, apart from what XML cannot hold, which is U+FFFD.
TEST_F(UsersChanges, GroupsExportValuesReadBackAsStored)
{
    QStringList stored = testsupport::xmlRoundTripValues();
    // The control character U+0007 can't appear in XML, so this value is expected back with the
    // replacement character, unlike the values before it.
    stored << QStringLiteral("zvonek\x07");
    QStringList expected = testsupport::xmlRoundTripValues();
    expected << QStringLiteral("zvonek\uFFFD");
    for (int i = 0; i < stored.size(); ++i) {
        // Groups and users are numbered from separate starting points, and each value gets one
        // group and one user. The text is thus tested in a description and in a remark.
        u.db.addGroup(20 + i, QStringLiteral("Skupina %1").arg(i), kSid + QString::number(1300 + i));
        u.db.exec(QStringLiteral("update DB$ROLE set POPIS = :P where ID = :ID"), {{QStringLiteral("P"), stored[i]}, {QStringLiteral("ID"), 20 + i}});
        u.db.addUser(40 + i, QStringLiteral("uzivatel%1").arg(i), kSid + QString::number(1400 + i), QStringLiteral("Jan"), QStringLiteral("Novák"));
        u.db.exec(QStringLiteral("update DB$UZI set POZNAMKA = :P where ID = :ID"), {{QStringLiteral("P"), stored[i]}, {QStringLiteral("ID"), 40 + i}});
        u.db.addMember(40 + i, 20 + i);
    }
    const QString file = u.folder.file(QStringLiteral("skupiny.xml"));
    ASSERT_TRUE(DB::p_ExportGroups(pDB, file, true, false));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    // The groups come in the table's order: compared as sets.
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };
    expected.sort();
    EXPECT_EQ(sorted(testsupport::qtXmlValues(xml, QStringLiteral("DESCRIPTION"))), expected);
    EXPECT_EQ(sorted(testsupport::qtXmlValues(xml, QStringLiteral("POZNAMKA"))), expected);
    // A second parser guards against an error that writer and reader share within Qt. Without
    // python3 the test ends here as skipped, after the comparison through Qt has already been
    // made.
    const auto python = testsupport::pythonXmlValues(xml, QStringLiteral("DESCRIPTION"));
    if (!python)
        GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(sorted(*python), expected);
    EXPECT_EQ(sorted(testsupport::pythonXmlValues(xml, QStringLiteral("POZNAMKA")).value_or(QStringList())), expected);
    EXPECT_EQ(boxTexts(), QString());
}

namespace {

// Packs the export for the general tests of file writers: one function writes to a path, the other
// recognises the contents by the group "Účetní". The caller must therefore add that group with a
// SID first, and the database must live as long as the returned object.
testsupport::FileWriter groupsWriter(db::Database *database)
{
    testsupport::FileWriter w;
    w.write = [database](const QString &path) { return DB::p_ExportGroups(database, path, true, true); };
    w.wrote = [](const QByteArray &bytes) { return bytes.contains("<ns0:NAME>Účetní</ns0:NAME>"); };
    return w;
}

} // namespace

TEST_F(UsersChanges, GroupsExportFollowsOnlyTheUsersOwnLinks)
{
    u.db.addGroup(11, QStringLiteral("Účetní"), kSid + QStringLiteral("1201"));
    // The rule itself is tested by the shared helper, which calls the export on paths it prepares.
    // Boxes it causes must carry the heading of the export and name the file.
    testsupport::expectLinkRule(groupsWriter(pDB));
    for (const msgbox::Request &r : boxes.requests())
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("Chyba při exportu rolí!\r\nSoubor \""))) << qPrintable(r.text);
}

// The database is open as root: only root's cases.
TEST_F(UsersChanges, GroupsExportKeepsOwnerGroupAndMode)
{
    u.db.addGroup(11, QStringLiteral("Účetní"), kSid + QStringLiteral("1201"));
    // The flag leaves out the cases that need a user other than root, since the open database
    // belongs to the user who runs the test.
    testsupport::expectOwnershipKept(groupsWriter(pDB), 0644, false);
}
