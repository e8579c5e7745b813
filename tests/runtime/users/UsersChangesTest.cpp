// Changes of users, groups and memberships with their log rows, the groups export, and the
// synchronisation with the test slapd.

#include "components/Components.h"
#include "platform/dialogs/FileDialog.h"
#include "platform/dialogs/MessageBox.h"
#include "runtime/users/KXActiveDirectory.h"
#include "runtime/users/uUsersAndGroups.h"
#include "runtime/windows/fKXWait.h"
#include "tests/runtime/users/DirectoryFixture.h"
#include "tests/runtime/users/UsersDbFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using DB = TDBVeskoUsersAndGroups;

namespace {

const QString kSid = QStringLiteral("S-1-5-21-7-8-9-");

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

class UsersChanges : public ::testing::Test {
protected:
    userstest::LocalUsersDb u;
    db::Database *pDB = &u.db.database;
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};

    QString log() { return u.db.scalarText(QStringLiteral("select list(TYPEOFCHANGE || '|' || coalesce(USERNAME, '') || '|' || coalesce(OLDVALUE, '') || '|' || coalesce(NEWVALUE, ''), '\n') from (select * from DB$UZILOG order by LOGTIME)")); }
    int logRows() { return u.db.scalarText(QStringLiteral("select count(*) from DB$UZILOG")).toInt(); }
    void clearLog() { u.db.exec(QStringLiteral("delete from DB$UZILOG")); }
    QString users() { return u.db.scalarText(QStringLiteral("select list(ID || ':' || LOGIN || ':' || coalesce(SIDUSER, '-'), ' ') from (select * from DB$UZI order by ID)")); }
    QString members() { return u.db.scalarText(QStringLiteral("select coalesce(list(UZIID || '/' || ROLEID, ' '), '') from (select * from DB$UZIROLE order by UZIID, ROLEID)")); }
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
    EXPECT_EQ(DB::p_InsertUser(pDB, &renamed, true, true), id);
    EXPECT_EQ(users(), QStringLiteral("%1:jan.novak:%2").arg(id).arg(jan.SID));
    EXPECT_EQ(log(), QStringLiteral("Change|jnovak|Login=\"jnovak\", Login=\"jnovak\", E-Mail=\"jnovak@kvor.test\"|"
                                    "Login=\"jan.novak\", Login=\"jan.novak\", E-Mail=\"jan@kvor.test\""));
    EXPECT_EQ(boxTexts(), QString());

    // Text the WIN1250 database cannot hold is refused, and nothing is written.
    clearLog();
    TADUser foreign = adUser(QStringLiteral("ohansen"), 1107, QStringLiteral("Ørjan"), QStringLiteral("Hansen"));
    EXPECT_EQ(DB::p_InsertUser(pDB, &foreign, true, false), -1);
    EXPECT_EQ(boxTexts(), QStringLiteral("Uživatele \"ohansen\" se do databáze nepodařilo vložit!"));
    EXPECT_EQ(logRows(), 0);
    // Another SID with a login already taken fails the same way.
    TADUser clash = adUser(QStringLiteral("JAN.NOVAK"), 1199);
    EXPECT_EQ(DB::p_InsertUser(pDB, &clash, true, true), -1);
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select count(*) from DB$UZI")), QStringLiteral("1"));
}

TEST_F(UsersChanges, MembershipsAreLoggedWithGroupListsAndTakeWideIds)
{
    const qint64 big = 5000000000LL;
    u.db.addUser(big, QStringLiteral("jnovak"), kSid + QStringLiteral("1101"));
    u.db.addUser(7, QStringLiteral("mistni"));
    u.db.addGroup(big + 1, QStringLiteral("Účetní"), kSid + QStringLiteral("1201"));
    u.db.addGroup(big + 2, QStringLiteral("Lokální"), kSid + QStringLiteral("1202"));

    EXPECT_TRUE(DB::p_RelationCreate(pDB, big, big + 1));
    EXPECT_TRUE(DB::p_RelationCreate(pDB, big, big + 2));
    EXPECT_EQ(log(), QStringLiteral("Change|jnovak|User=\"jnovak\" Groups=\"\"|User=\"jnovak\" Groups=\"Účetní\"\n"
                                    "Change|jnovak|User=\"jnovak\" Groups=\"Účetní\"|User=\"jnovak\" Groups=\"Účetní, Lokální\""));
    clearLog();
    EXPECT_TRUE(DB::p_RelationCreate(pDB, big, big + 1)); // exists: nothing logged
    EXPECT_TRUE(DB::p_RelationCreate(pDB, 7, big + 1));   // a user without SID: not logged
    EXPECT_FALSE(DB::p_RelationCreate(pDB, qint64(0), big + 1));
    EXPECT_FALSE(DB::p_RelationCreate(pDB, big, 999));    // no such group
    EXPECT_EQ(logRows(), 0);
    EXPECT_EQ(members(), QStringLiteral("7/%1 %2/%1 %2/%3").arg(big + 1).arg(big).arg(big + 2));

    EXPECT_TRUE(DB::p_RelationDelete(pDB, big, big + 1));
    EXPECT_TRUE(DB::p_RelationDelete(pDB, 7, big + 1));
    EXPECT_EQ(log(), QStringLiteral("Change|jnovak|User=\"jnovak\" Groups=\"Účetní, Lokální\"|User=\"jnovak\" Groups=\"Lokální\"\n"
                                    "Change|mistni|User=\"mistni\" Groups=\"Účetní\"|User=\"mistni\" Groups=\"\""));

    // The list forms find users by ID or login.
    clearLog();
    const TADUserRefs byLogin{std::make_shared<TADUser>(adUser(QStringLiteral("JNOVAK"), 1101)),
                              std::make_shared<TADUser>(adUser(QStringLiteral("nikdo"), 1300))};
    EXPECT_FALSE(DB::p_RelationCreate(pDB, &byLogin, big + 1));
    EXPECT_TRUE(DB::p_RelationExists(pDB, big, big + 1));
    EXPECT_EQ(logRows(), 1);
}

TEST_F(UsersChanges, DeletionsTakeMembershipsAndSpareAdminAndUsersWithoutSid)
{
    u.db.addUser(1, QStringLiteral("ADMIN"), kSid + QStringLiteral("500"));
    u.db.addUser(2, QStringLiteral("jnovak"), kSid + QStringLiteral("1101"));
    u.db.addUser(3, QStringLiteral("mistni"));
    u.db.addUser(4, QStringLiteral("prazdny"), QStringLiteral("  "));
    u.db.addUser(5, QStringLiteral("bezskupiny"), kSid + QStringLiteral("1105"));
    u.db.addUser(6, QStringLiteral("clen"), kSid + QStringLiteral("1106"));
    u.db.addGroup(10, QStringLiteral("Účetní"), kSid + QStringLiteral("1201"));
    u.db.addMember(2, 10);
    u.db.addMember(6, 10);

    TADUser noSid;
    noSid.UserName = QStringLiteral("mistni");
    EXPECT_FALSE(DB::p_DeleteUser(pDB, &noSid));
    const auto admin = DB::p_GetUserByID(pDB, 1).p_ToADUser();
    EXPECT_FALSE(DB::p_DeleteUser(pDB, admin.get()));

    EXPECT_TRUE(DB::p_ExistsUserHavingOneGroup(pDB, kSid + QStringLiteral("1201")));
    const auto jan = DB::p_GetUserByID(pDB, 2).p_ToADUser();
    EXPECT_TRUE(DB::p_DeleteUser(pDB, jan.get()));
    EXPECT_EQ(members(), QStringLiteral("6/10"));
    EXPECT_EQ(log(), QStringLiteral("Delete|jnovak|jnovak|"));

    clearLog();
    EXPECT_TRUE(DB::p_DeleteADUsersWithNoGroup(pDB));
    EXPECT_EQ(users(), QStringLiteral("1:ADMIN:") + kSid + QStringLiteral("500 3:mistni:- 4:prazdny:   6:clen:") + kSid +
                           QStringLiteral("1106"));
    EXPECT_EQ(log(), QStringLiteral("Delete|bezskupiny|bezskupiny|"));

    EXPECT_EQ(DB::p_DeleteUsersHavingOneGroup(pDB, kSid + QStringLiteral("1201")), 1);
    EXPECT_FALSE(DB::p_ExistsUserHavingOneGroup(pDB, kSid + QStringLiteral("1201")));
    EXPECT_EQ(members(), QString());
}

TEST_F(UsersChanges, GroupsExport)
{
    const QString file = u.folder.file(QStringLiteral("groups.xml"));
    u.db.addGroup(10, QStringLiteral("Místní"));
    EXPECT_FALSE(DB::p_ExportGroups(pDB, file, true, true)); // no domain group
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(boxTexts(), QString());

    u.db.addGroup(11, QStringLiteral("Účetní"), kSid + QStringLiteral("1201"));
    u.db.addGroup(12, QStringLiteral("Prázdná"), kSid + QStringLiteral("1202"));
    u.db.addUser(2, QStringLiteral("jnovak"), kSid + QStringLiteral("1101"), QStringLiteral("Jan"), QStringLiteral("Novák"));
    u.db.addUser(3, QStringLiteral("mistni"));
    u.db.addMember(2, 11);
    u.db.addMember(3, 11);
    u.db.addMember(3, 10);
    u.db.addRight(100, QStringLiteral("TISK"), QStringLiteral("povol"), 11);
    ASSERT_TRUE(DB::p_ExportGroups(pDB, file, true, true));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<ns0:GROUPS xmlns:ns0=\"urn:korvel:ns:pelkan9_mavet9:schemas:groups:v1.0\">")));
    EXPECT_FALSE(xml.contains(QStringLiteral("Místní")));
    EXPECT_EQ(xml.count(QStringLiteral("<ns0:USER>")), 2);
    EXPECT_TRUE(xml.contains(QStringLiteral("<ns0:FULL_NAME>Jan Novák</ns0:FULL_NAME>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<ns0:TYP>Povolení</ns0:TYP>")));
    EXPECT_EQ(xml.count(QStringLiteral("<ns0:USERS/>")) + xml.count(QStringLiteral("<ns0:USERS></ns0:USERS>")), 1);
    EXPECT_EQ(xml.count(QStringLiteral("<ns0:RIGHTS/>")) + xml.count(QStringLiteral("<ns0:RIGHTS></ns0:RIGHTS>")), 1);

    // Without users and rights; through the dialog; a folder in the file's place.
    ASSERT_TRUE(DB::p_ExportGroups(pDB, file, false, false));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("USERS"));
    {
        filedlg::ScopedAnswerer cancel([](const filedlg::Request &) { return QString(); });
        EXPECT_FALSE(DB::p_ExportGroups(pDB, true, true, QStringLiteral("skupiny.xml")));
    }
    const QString folder = u.folder.file(QStringLiteral("slozka.xml"));
    QDir().mkpath(folder);
    EXPECT_FALSE(DB::p_ExportGroups(pDB, folder, true, true));
    EXPECT_TRUE(boxTexts().startsWith(QStringLiteral("Chyba při exportu rolí!\r\n")));
}

// ---- Synchronisation ----

namespace {

class Sync : public UsersChanges {
protected:
    static void SetUpTestSuite() { components::startup(); }
    void SetUp() override
    {
        ASSERT_TRUE(adtest::haveServer()) << "the test slapd is not running (scripts/services/slapd)";
        domain.emplace();
        ASSERT_TRUE(domain->error.isEmpty()) << domain->error.toStdString();
        scoped.emplace(domain->settings());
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
    QString snapshot() { return users() + QLatin1Char('#') + members() + QLatin1Char('#') + log(); }

    std::optional<adtest::Domain> domain;
    std::optional<directory::ScopedSettings> scoped;
};

QString idOf(userstest::UsersDb &db, const QString &login)
{
    return db.scalarText(QStringLiteral("select ID from DB$UZI where LOGIN = :L"), {{QStringLiteral("L"), login}});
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

    EXPECT_EQ(idOf(u.db, QStringLiteral("jnovak")), QStringLiteral("23"));
    const QString members10 = u.db.scalarText(
        QStringLiteral("select list(LOGIN, ',') from (select U.LOGIN from DB$UZIROLE R join DB$UZI U on U.ID = R.UZIID where R.ROLEID = 10 order by U.LOGIN)"));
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
    EXPECT_TRUE(events.contains(QStringLiteral("Change|u11|User=\"u11\" Groups=\"Správci\"|User=\"u11\" Groups=\"\"")));

    // An unchanged repeat changes and logs nothing.
    const QString before = snapshot();
    ASSERT_TRUE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Sync, BadReadsAndFailedWritesDeleteNothing)
{
    const QString before = snapshot();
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
        s.uri = QStringLiteral("ldap://127.0.0.1:1");
        directory::ScopedSettings scope(s);
        expectRefused("no server");
    }
    {
        adtest::Domain empty({}, {});
        ASSERT_TRUE(empty.error.isEmpty());
        directory::ScopedSettings scope(empty.settings());
        expectRefused("no user at all");
    }
    {
        auto users = adtest::standardUsers();
        users[1].rawSid = QByteArray("\x01\x05\x00", 3);
        adtest::Domain bad(users, adtest::standardGroups());
        ASSERT_TRUE(bad.error.isEmpty());
        directory::ScopedSettings scope(bad.settings());
        EXPECT_TRUE(expectRefused("unreadable SID").contains(QStringLiteral("pdvorak")));
    }
    // A user the WIN1250 database cannot hold: named, and nothing deleted.
    u.db.addGroup(14, QStringLiteral("Univerzální"), adtest::sidOf(1203));
    EXPECT_FALSE(TActiveDirectory::p_GroupSynchronization(pDB, false));
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("\"ohansen\"")));
    EXPECT_EQ(idOf(u.db, QStringLiteral("stary")), QStringLiteral("20"));
    EXPECT_EQ(idOf(u.db, QStringLiteral("u11")), QStringLiteral("21"));
}

TEST_F(Sync, CurrentUserOnlyAndTheCurrentUserTests)
{
    testsupport::TempFolder folder;
    const QString accounts = adtest::localAccountFile(folder);
    {
        // Not in the directory: nothing changes and it is no error.
        ScopedCurrentUser nobody(QStringLiteral("nikdo"), accounts);
        const QString before = snapshot();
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
        EXPECT_FALSE(DB::p_IsCurrentUserInAdminsGroup(pDB));
    }
    {
        // u08 of the directory is in "Správci", ADMIN's group; the local u08 is not that user.
        ScopedCurrentUser directoryU08(QStringLiteral("u08"), folder.file(QStringLiteral("none")));
        EXPECT_TRUE(DB::p_IsCurrentUserInAdminsGroup(pDB));
        ScopedCurrentUser localU08(QStringLiteral("u08"), accounts);
        EXPECT_FALSE(DB::p_IsCurrentUserInAdminsGroup(pDB));
        u.db.addUser(30, QStringLiteral("u08"), adtest::sidOf(1108));
        TDBUser me;
        EXPECT_FALSE(DB::p_IsCurrentUserDomainUserInDB(pDB, me));
        EXPECT_TRUE(me.p_IsEmpty());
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
    server.addUser(1, QStringLiteral("ADMIN"));
    server.addGroup(10, QStringLiteral("Účetní"), adtest::sidOf(1201));
    server.addGroup(11, QStringLiteral("Lokální"), adtest::sidOf(1202));
    server.addUser(20, QStringLiteral("stary"), adtest::sidOf(1999));
    server.addMember(20, 11);
    server.exec(QStringLiteral("set generator SEQ_DBUZI to 1000"));

    ASSERT_TRUE(TActiveDirectory::p_GroupSynchronization(&server.database, false))
        << (boxes.requests().isEmpty() ? std::string() : boxes.requests().first().text.toStdString());
    EXPECT_EQ(server.scalarText(QStringLiteral("select count(*) from DB$UZIROLE where ROLEID = 10")), QStringLiteral("4"));
    EXPECT_EQ(server.scalarText(QStringLiteral("select list(U.LOGIN) from DB$UZIROLE R join DB$UZI U on U.ID = R.UZIID where R.ROLEID = 11 and U.LOGIN = 'hvezda*()\\'")),
              QStringLiteral("hvezda*()\\"));
    EXPECT_EQ(server.scalarText(QStringLiteral("select count(*) from DB$UZI where LOGIN = 'stary'")), QStringLiteral("0"));
    EXPECT_EQ(server.scalarText(QStringLiteral("select count(*) from DB$UZILOG where TYPEOFCHANGE = 'Delete' and USERNAME = 'stary'")),
              QStringLiteral("1"));
    DomainData.p_Init();
}
