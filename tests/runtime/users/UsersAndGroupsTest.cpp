/*
 * Checks the users and groups code at two levels: pure functions and records, which need no
 * database, and lookups against a local database made for the test. Records pass between database
 * form and directory form, so both directions of emptiness, case and SID rules are pinned down
 * first. The database cases share a fixture whose answerer presses OK on message boxes and records
 * them. A lookup therefore reports in two ways, by its result and by the recorded boxes, and a
 * test that provokes boxes must count and clear them before it can claim silence later.
 */
#include "platform/dialogs/MessageBox.h"
#include "runtime/registry/KXcrypt.h"
#include "runtime/users/uUsersAndGroups.h"
#include "tests/runtime/users/UsersDbFixture.h"

using UG = TDBVeskoUsersAndGroups;

TEST(UsersDbName, FindsTheUsersDatabaseBesideOrAboveTheData)
{
    // The folder rule drops a whole folder named ALL, in any case, when the file is dbvesko.idb or
    // carries a year from 1990 to 2030. Otherwise only the file name is replaced:
    // C:\Data\ALL\dbvesko2015.idb gives C:\Data\dbvesko.idb, while /Data/ALL/data.fdb stays in its
    // folder and gives /Data/ALL/dbvesko.idb. A server prefix is carried over unchanged.
    const struct {
        const char *data;
        const char *users;
        // True when the data file is itself the users database. The path then comes back as it was
        // given, so DBVESKO.IDB keeps its capitals.
        bool same;
    } cases[] = {
        {"C:\\Data\\ALL\\dbvesko2015.idb", "C:\\Data\\dbvesko.idb", false},
        {"C:\\Data\\ALL\\DBVESKO.IDB", "C:\\Data\\dbvesko.idb", false},
        {"C:\\Data\\all\\dbvesko1990.idb", "C:\\Data\\dbvesko.idb", false},
        {"C:\\Data\\ALL\\dbvesko2030.idb", "C:\\Data\\dbvesko.idb", false},
        {"/srv/Firma/ALL/dbvesko2015.idb", "/srv/Firma/dbvesko.idb", false},
        {"server/3050:/srv/Firma/All/DbVesko.idb", "server/3050:/srv/Firma/dbvesko.idb", false},
        {"server/3050:D:\\Firma\\data.fdb", "server/3050:D:\\Firma\\dbvesko.idb", false},
        {"C:\\Data\\dbvesko.idb", "C:\\Data\\dbvesko.idb", true},
        {"/srv/Data/DBVESKO.IDB", "/srv/Data/DBVESKO.IDB", true},
        // Years outside 1990..2030 match neither folder rule.
        {"C:\\Data\\ALL\\dbvesko1989.idb", "C:\\Data\\ALL\\dbvesko.idb", false},
        {"C:\\Data\\ALL\\dbvesko2031.idb", "C:\\Data\\ALL\\dbvesko.idb", false},
        // "ALL" only as a whole folder name.
        {"C:\\Data\\INSTALL\\dbvesko2015.idb", "C:\\Data\\INSTALL\\dbvesko.idb", false},
        {"C:\\Data\\INSTALL\\dbvesko.idb", "C:\\Data\\INSTALL\\dbvesko.idb", true},
        {"/home/Ball/dbvesko.idb", "/home/Ball/dbvesko.idb", true},
        // The file-name rule keeps the case of the path.
        {"/Data/Firma/Ucetnictvi.FDB", "/Data/Firma/dbvesko.idb", false},
        {"/Data/ALL/data.fdb", "/Data/ALL/dbvesko.idb", false},
        {"C:\\Data\\dbvesko.idb.bak", "C:\\Data\\dbvesko.idb", false},
        // No folder: the file name is the whole path part.
        {"data.fdb", "dbvesko.idb", false},
        {"server:firma", "server:dbvesko.idb", false},
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected value, so a call that forgets to write its output
        // parameter fails here.
        bool same = !c.same;
        EXPECT_EQ(UG::UsersDbName(QString::fromUtf8(c.data), same), QString::fromUtf8(c.users)) << c.data;
        EXPECT_EQ(same, c.same) << c.data;
    }
}

TEST(TDBUser, FullNameAndDifferingParameters)
{
    // Titles count only beside a first name or a surname: "Ing." and "CSc." alone fall back to the
    // login "novak". Empty parts leave no double blank, as in "MUDr. Eva".
    const struct {
        const char *titulPred, *jmeno, *prijmeni, *titulZa, *login, *full;
    } names[] = {
        {"", "Jan", "Novák", "", "novak", "Jan Novák"},
        {"", "", "", "", "novak", "novak"},
        {"Ing.", "", "", "CSc.", "novak", "novak"},
        {"Ing.", "Jan", "Novák", "CSc.", "novak", "Ing. Jan Novák CSc."},
        {"", "", "Novák", "Ph.D.", "novak", "Novák Ph.D."},
        {"MUDr.", "Eva", "", "", "eva", "MUDr. Eva"},
    };
    for (const auto &n : names) {
        TDBUser u;
        u.TITULPRED = QString::fromUtf8(n.titulPred);
        u.JMENO = QString::fromUtf8(n.jmeno);
        u.PRIJMENI = QString::fromUtf8(n.prijmeni);
        u.TITULZA = QString::fromUtf8(n.titulZa);
        u.LOGIN = QString::fromUtf8(n.login);
        EXPECT_EQ(u.CeleJmeno(), QString::fromUtf8(n.full));
    }

    TDBUser a;
    a.ID = 5;
    a.LOGIN = QStringLiteral("Novak");
    a.SIDUSER = QStringLiteral("S-1-5-21-1");
    a.JMENO = QStringLiteral("Jan");
    a.EMAIL = QStringLiteral("jan@firma.cz");
    a.POZNAMKA = QStringLiteral("účetní");
    TDBUser b = a;
    // The copy differs from the first record in letter case only, including the Czech letters of
    // the remark, and must still count as equal.
    b.LOGIN = QStringLiteral("NOVAK");
    b.SIDUSER = QStringLiteral("s-1-5-21-1");
    b.POZNAMKA = QStringLiteral("ÚČETNÍ");
    EXPECT_EQ(a.p_NestejneParametry(b), QString()) << "case does not count";
    EXPECT_TRUE(a.p_JeStejny(b));
    b.EMAIL = QStringLiteral("jiny@firma.cz");
    b.POZNAMKA = QString();
    // The text names the differing fields with the values of the object the method is called on,
    // here a, and not those of the argument. To log both sides of a change a caller has to ask in
    // both directions.
    EXPECT_EQ(a.p_NestejneParametry(b), QStringLiteral("E-Mail=\"jan@firma.cz\", Poznamka=\"účetní\""));
    // Against an empty record the filled fields of a are listed in a fixed order. The ID also
    // differs, 5 against -1, but is not mentioned, so it takes no part in this comparison.
    b = TDBUser();
    EXPECT_EQ(a.p_NestejneParametry(b),
              QStringLiteral("Login=\"Novak\", SID=\"S-1-5-21-1\", Jmeno=\"Jan\", E-Mail=\"jan@firma.cz\", Poznamka=\"účetní\""));
    EXPECT_FALSE(a.p_JeStejny(b));
    // With the logins equal again the records still differ, because one of them has a SID and the
    // other has none.
    b.LOGIN = a.LOGIN;
    EXPECT_FALSE(a.p_JeStejny(b)) << "an empty and a non-empty SID differ";
}

TEST(TDBUser, RecordsAndConversions)
{
    TDBUser u;
    // The ID -1 marks a record that holds no row. Such a record counts as empty and converts to a
    // null pointer rather than to an object with blank fields.
    EXPECT_EQ(u.ID, -1);
    EXPECT_TRUE(u.p_IsEmpty());
    EXPECT_EQ(u.p_ToADUser(), nullptr);
    u.ID = 1;
    u.LOGIN = QStringLiteral("admin");
    // A SID made of blanks counts as no SID, which matters for rows where the column holds blanks
    // instead of null.
    u.SIDUSER = QStringLiteral("  ");
    EXPECT_TRUE(u.p_IsAdmin());
    EXPECT_TRUE(u.p_EmptySID());
    u.SIDUSER = QStringLiteral("S-1-5-21-7");
    u.JMENO = QStringLiteral("Petr");
    u.PRIJMENI = QStringLiteral("Šťastný");
    u.EMAIL = QStringLiteral("p@f.cz");
    u.WEB = QStringLiteral("f.cz");
    u.POZNAMKA = QStringLiteral("pozn");
    const auto ad = u.p_ToADUser();
    ASSERT_NE(ad, nullptr);
    // Comparing the fields as one list shows every difference at once, and the full name proves
    // that it is put together from first name and surname during the conversion.
    EXPECT_EQ(QStringList({ad->SID, ad->UserName, ad->FullName, ad->FirstName, ad->LastName, ad->Email, ad->Web, ad->Description}),
              QStringList({QStringLiteral("S-1-5-21-7"), QStringLiteral("admin"), QStringLiteral("Petr Šťastný"), QStringLiteral("Petr"),
                           QStringLiteral("Šťastný"), QStringLiteral("p@f.cz"), QStringLiteral("f.cz"), QStringLiteral("pozn")}));
    // The conversion gets no database, so the groups stay unset. Unset means "not known" here and
    // is kept apart from a list without entries.
    EXPECT_FALSE(ad->Groups.has_value());
    // Init makes the record empty again. The list conversion further down relies on this, as it
    // passes u as one of its empty records.
    u.Init();
    EXPECT_EQ(u.ID, -1);
    EXPECT_EQ(u.LOGIN, QString());

    TDBGroup g;
    EXPECT_EQ(g.p_ToADGroup(), nullptr);
    g.ID = 3;
    g.SIDGROUP = QStringLiteral("S-1-5-32-544");
    g.NAZEV = QStringLiteral("Správci");
    g.POPIS = QStringLiteral("Popis");
    const auto adg = g.p_ToADGroup();
    ASSERT_NE(adg, nullptr);
    EXPECT_EQ(QStringList({adg->SID, adg->Name, adg->Description, adg->Typ}),
              QStringList({QStringLiteral("S-1-5-32-544"), QStringLiteral("Správci"), QStringLiteral("Popis"), QString()}));

    // No list, an empty list and lists with empty records stay apart.
    EXPECT_FALSE(UG::p_DBUsersToADUsers(std::nullopt).has_value());
    // Empty records are skipped, and when nothing remains the result has no value instead of being
    // an empty list.
    EXPECT_FALSE(UG::p_DBUsersToADUsers(TDBUserList{TDBUser()}).has_value());
    TDBUser x;
    x.ID = 7;
    x.LOGIN = QStringLiteral("x");
    // Of the three records only x survives: the first is new and u was reset by Init above, so
    // both carry the ID -1.
    const auto users = UG::p_DBUsersToADUsers(TDBUserList{TDBUser(), u, x});
    ASSERT_TRUE(users.has_value());
    ASSERT_EQ(users->size(), 1u);
    EXPECT_EQ(users->front()->UserName, QStringLiteral("x"));
    const auto groups = UG::p_DBGroupsToADGroups(TDBGroupList{g, TDBGroup()});
    ASSERT_TRUE(groups.has_value());
    EXPECT_EQ(groups->size(), 1u);
    EXPECT_FALSE(UG::p_DBGroupsToADGroups(TDBGroupList{}).has_value());

    // The separator stands only between names, so one group gives its bare name and no list gives
    // an empty string.
    EXPECT_EQ(UG::p_GroupsSeparatedString(std::nullopt, QStringLiteral(", ")), QString());
    EXPECT_EQ(UG::p_GroupsSeparatedString(TDBGroupList{g}, QStringLiteral(", ")), QStringLiteral("Správci"));
    TDBGroup h = g;
    h.NAZEV = QStringLiteral("Účetní");
    EXPECT_EQ(UG::p_GroupsSeparatedString(TDBGroupList{g, h}, QStringLiteral("; ")), QStringLiteral("Správci; Účetní"));

    // Only the word "povol", trimmed and in any case, allows. Whatever else is stored denies, even
    // "povoleno", which merely begins with it, so an unknown or missing value never grants a
    // right.
    EXPECT_EQ(UG::p_RightTypeFromString(QStringLiteral("POVOL")), rtAllow);
    EXPECT_EQ(UG::p_RightTypeFromString(QStringLiteral(" povol ")), rtAllow);
    EXPECT_EQ(UG::p_RightTypeFromString(QStringLiteral("zakaz")), rtDeny);
    EXPECT_EQ(UG::p_RightTypeFromString(QStringLiteral("povoleno")), rtDeny);
    EXPECT_EQ(UG::p_RightTypeFromString(QString()), rtDeny);
    EXPECT_EQ(UG::p_RightTypeToString(rtDeny), QStringLiteral("Zákaz"));
    EXPECT_EQ(UG::p_RightTypeToString(rtAllow), QStringLiteral("Povolení"));
}

TEST(TADObjects, SidComparisonsAndFullName)
{
    TADUser a, b;
    EXPECT_FALSE(a.p_SameBySID(nullptr));
    EXPECT_TRUE(a.p_SameBySID(&b)) << "two empty SIDs are equal";
    a.SID = QStringLiteral("S-1-5-21-9");
    EXPECT_FALSE(a.p_SameBySID(&b));
    b.SID = QStringLiteral("s-1-5-21-9");
    EXPECT_TRUE(a.p_SameBySID(&b));
    EXPECT_TRUE(TADUser().p_EmptySID());

    a.FirstName = QStringLiteral("Jan");
    a.p_SetFullName();
    // The two parts are joined by a blank without trimming, hence "Jan " when the surname is
    // missing. With both parts empty the result is empty and replaces the old full name.
    EXPECT_EQ(a.FullName, QStringLiteral("Jan "));
    a.FirstName.clear();
    a.FullName = QStringLiteral("old");
    a.p_SetFullName();
    EXPECT_EQ(a.FullName, QString());
    a.FirstName = QStringLiteral("Jan");
    a.LastName = QStringLiteral("Novák");
    a.p_SetFullName();
    EXPECT_EQ(a.FullName, QStringLiteral("Jan Novák"));

    TADGroup g1, g2, g3;
    g1.SID = QStringLiteral("S-1-5-32-544");
    g2.SID = QStringLiteral("S-1-5-32-545");
    g3.SID = QStringLiteral("s-1-5-32-545");
    // The same test exists for a list of plain pointers, for shared references and for an owning
    // list. Membership goes by SID without regard to case, and a null or unset list contains
    // nothing.
    const QList<TADGroup *> refs{&g1, &g2};
    EXPECT_TRUE(g3.p_IsInList(&refs));
    EXPECT_FALSE(g3.p_IsInList(static_cast<const QList<TADGroup *> *>(nullptr)));
    // The list holds a copy of g1, so finding g1 in it shows that the SID is compared and not the
    // address.
    a.Groups = TADGroupRefs{std::make_shared<TADGroup>(g1)};
    EXPECT_FALSE(g3.p_IsInList(a.Groups));
    EXPECT_TRUE(g1.p_IsInList(a.Groups));
    b.Groups.reset();
    EXPECT_FALSE(g1.p_IsInList(b.Groups));
    TADGroupList owned;
    owned.push_back(std::make_unique<TADGroup>(g2));
    EXPECT_TRUE(g3.p_IsInList(&owned));
}

TEST(TDBUser, PasswordKeySetting)
{
    // The shipped key is fixed for good: passwords stored with it must stay readable.
    EXPECT_EQ(UG::kShippedUserPasswordKey, 27183);
    TDBUser u;
    u.HESLO = QStringLiteral("034140122234052143181028018");
    {
        testsupport::ScopedEnv env("KVOR_USER_PASSWORD_KEY", QString());
        EXPECT_EQ(UG::UserPasswordKey(), 27183);
        EXPECT_EQ(u.p_HesloDecrypted(), QStringLiteral("Heslo-123"));
    }
    {
        testsupport::ScopedEnv env("KVOR_USER_PASSWORD_KEY", QStringLiteral("4242"));
        EXPECT_EQ(UG::UserPasswordKey(), 4242);
        EXPECT_NE(u.p_HesloDecrypted(), QStringLiteral("Heslo-123"));
        u.HESLO = ScrambleToDigits(QStringLiteral("jiné"), 4242);
        EXPECT_EQ(u.p_HesloDecrypted(), QStringLiteral("jiné"));
        // A key set by the program goes before the one from the environment, and setting nullopt
        // uncovers the environment's key again.
        UG::SetUserPasswordKey(quint16(1));
        EXPECT_EQ(UG::UserPasswordKey(), 1);
        UG::SetUserPasswordKey(std::nullopt);
        EXPECT_EQ(UG::UserPasswordKey(), 4242);
    }
    {
        // 70000 is above 65535, the largest 16-bit value. It is dropped as a whole and the shipped
        // key applies, rather than the remainder 4464 that a plain cast would leave.
        testsupport::ScopedEnv env("KVOR_USER_PASSWORD_KEY", QStringLiteral("70000"));
        EXPECT_EQ(UG::UserPasswordKey(), 27183) << "not a 16-bit value";
    }
}

namespace {

// Gives each test its own users database. The answerer is declared before the database and is
// therefore destroyed after it, so it is still in place while the database closes.
class UsersDbTest : public ::testing::Test {
protected:
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
    userstest::LocalUsersDb u;
    db::Database *d = &u.db.database;
};

// 2147483653, just above the largest signed 32-bit number 2147483647, so an ID that passes through
// a 32-bit integer anywhere is damaged visibly.
constexpr qint64 kBig = (qint64(1) << 31) + 5;

} // namespace

TEST_F(UsersDbTest, LookupsWithIdsPast32BitsAndCzechAndApostropheLogins)
{
    // The first ID drawn is one above the restart value. Groups start 100 higher, so a user ID
    // can't be mistaken for a group ID.
    u.db.exec(QStringLiteral("alter sequence SEQ_DBUZI restart with %1").arg(kBig));
    u.db.exec(QStringLiteral("alter sequence SEQ_DBROLE restart with %1").arg(kBig + 100));
    const qint64 id1 = UG::p_UsrNewID(d);
    const qint64 id2 = UG::p_UsrNewID(d);
    EXPECT_EQ(id1, kBig + 1);
    EXPECT_EQ(id2, kBig + 2);
    const qint64 gid = UG::p_GrpNewID(d);
    EXPECT_EQ(gid, kBig + 101);
    u.db.addUser(id1, QStringLiteral("Šťastný"), QStringLiteral("S-1-5-21-1001"), QStringLiteral("Petr"), QStringLiteral("Šťastný"));
    u.db.addUser(id2, QStringLiteral("o'brien"));
    u.db.addUser(3, QStringLiteral("ADMIN"));
    u.db.addGroup(gid, QStringLiteral("Účetní"), QStringLiteral("S-1-5-21-2001"));
    u.db.addGroup(7, QStringLiteral("Místní"));
    u.db.addMember(id1, gid);
    u.db.addMember(id1, 7);
    u.db.addMember(id2, 7);
    // The server stores the 64-bit value itself.
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select cast(ID as varchar(30)) from DB$UZI where LOGIN = 'o''brien'")),
              QString::number(kBig + 2));

    const TDBUser byId = UG::p_GetUserByID(d, id1);
    EXPECT_EQ(byId.ID, id1);
    EXPECT_EQ(byId.LOGIN, QStringLiteral("Šťastný"));
    EXPECT_EQ(byId.CeleJmeno(), QStringLiteral("Petr Šťastný"));
    // Subtracting 2^32 turns 2147483654 into -2147483642, which has the same low 32 bits. A lookup
    // that cut its parameter to 32 bits would find the user under both numbers.
    EXPECT_TRUE(UG::p_GetUserByID(d, id1 - (qint64(1) << 32)).p_IsEmpty()) << "no truncation to 32 bits";

    EXPECT_EQ(UG::p_GetUserByLogin(d, QStringLiteral("šťastný")).ID, id1) << "Czech letters compared without case";
    EXPECT_EQ(UG::p_GetUserByLogin(d, QStringLiteral("ŠŤASTNÝ")).ID, id1);
    EXPECT_EQ(UG::p_GetUserByLogin(d, QStringLiteral("O'Brien")).ID, id2);
    // The login is handled as a value: this text is compared whole and matches no row. The next
    // lookup shows that ignoring case does not mean ignoring accents.
    EXPECT_TRUE(UG::p_GetUserByLogin(d, QStringLiteral("o' or 1=1 --")).p_IsEmpty());
    EXPECT_TRUE(UG::p_GetUserByLogin(d, QStringLiteral("stastny")).p_IsEmpty());
    EXPECT_TRUE(boxes.requests().isEmpty());
    // A huge login and one the character set cannot hold: no user, the error in the box.
    EXPECT_TRUE(UG::p_GetUserByLogin(d, QString(100000, QLatin1Char('a'))).p_IsEmpty());
    EXPECT_TRUE(UG::p_GetUserByLogin(d, QStringLiteral("日本")).p_IsEmpty());
    // One box for each of the two lookups above. They are cleared so that the check at the end
    // covers only the calls after this point.
    EXPECT_EQ(boxes.requests().size(), 2);
    boxes.clear();
    EXPECT_EQ(UG::p_GetUserBySID(d, QStringLiteral("S-1-5-21-1001")).ID, id1);
    EXPECT_TRUE(UG::p_GetUserBySID(d, QStringLiteral("S-1-5-21-9999")).p_IsEmpty());
    EXPECT_EQ(UG::p_GetGroupByID(d, gid).NAZEV, QStringLiteral("Účetní"));
    EXPECT_EQ(UG::p_GetGroupBySID(d, QStringLiteral("S-1-5-21-2001")).ID, gid);
    EXPECT_EQ(UG::p_GetDBIdOfADUser(d, QStringLiteral("S-1-5-21-1001")), id1);
    EXPECT_EQ(UG::p_GetDBIdOfADUser(d, QStringLiteral("  ")), -1);
    EXPECT_EQ(UG::p_GetDBIdOfADUser(d, QStringLiteral("S-1-5-21-9")), -1);
    EXPECT_EQ(UG::p_GetDBIdOfADGroup(d, QStringLiteral("S-1-5-21-2001")), gid);
    EXPECT_TRUE(UG::p_UserIsADUser(d, id1));
    EXPECT_FALSE(UG::p_UserIsADUser(d, id2));

    TDBUser admin;
    EXPECT_FALSE(admin.p_SetADMIN(nullptr));
    // Loads the row with the login ADMIN into the record, whatever its ID, here 3. Without a
    // database it reports false.
    EXPECT_TRUE(admin.p_SetADMIN(d));
    EXPECT_EQ(admin.ID, 3);

    const auto groups = UG::p_GetUserGroups(d, id1);
    ASSERT_TRUE(groups.has_value());
    QStringList names;
    for (const TDBGroup &g : *groups)
        names.append(g.NAZEV);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Místní"), QStringLiteral("Účetní")}));
    // The form that takes a login trims it and ignores its case, then gives the same groups as the
    // form that takes an ID.
    EXPECT_EQ(UG::p_GroupsSeparatedString(UG::p_GetUserGroups(d, QStringLiteral(" O'BRIEN ")), QStringLiteral(",")), QStringLiteral("Místní"));
    EXPECT_FALSE(UG::p_GetUserGroups(d, qint64(3)).has_value()) << "a user without groups has no list";
    EXPECT_FALSE(UG::p_GetUserGroups(d, QStringLiteral("   ")).has_value());
    EXPECT_FALSE(UG::p_GetUserGroups(d, QStringLiteral("nikdo")).has_value());

    TADUser adUser;
    adUser.SID = QStringLiteral("S-1-5-21-1001");
    adUser.UserName = QStringLiteral("ŠŤASTNÝ");
    TADGroup adGroup;
    adGroup.SID = QStringLiteral("S-1-5-21-2001");
    qint64 found = 0;
    EXPECT_TRUE(UG::p_UserExistsInDb(d, &adUser, found));
    EXPECT_EQ(found, id1);
    // The SID still matches but the login does not, so the user does not count as present and the
    // output ID is reset to -1. Both must agree.
    adUser.UserName = QStringLiteral("jiny");
    EXPECT_FALSE(UG::p_UserExistsInDb(d, &adUser, found));
    EXPECT_EQ(found, -1);
    EXPECT_FALSE(UG::p_UserExistsInDb(d, nullptr, found));
    EXPECT_TRUE(UG::p_GroupExistsInDb(d, &adGroup, found));
    EXPECT_EQ(found, gid);
    EXPECT_TRUE(UG::p_RelationExists(d, id1, gid));
    EXPECT_FALSE(UG::p_RelationExists(d, id2, gid));
    // The login of adUser is still the wrong one from above, yet the relation is found, so this
    // form goes by the SIDs of user and group.
    EXPECT_TRUE(UG::p_RelationExists(d, &adUser, &adGroup));
    EXPECT_FALSE(UG::p_RelationExists(d, &adUser, nullptr));
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(UsersDbTest, ListsAreAbsentWhenNothingIsFoundAndErrorsFollowTheOperation)
{
    EXPECT_FALSE(UG::p_UsersInDB(d, false).has_value());
    EXPECT_FALSE(UG::p_GroupsInDB(d, false).has_value());
    u.db.addUser(1, QStringLiteral("novak"));
    u.db.addUser(2, QStringLiteral("dom"), QStringLiteral("S-1-5-21-5"));
    u.db.addGroup(1, QStringLiteral("Místní"));
    EXPECT_EQ(UG::p_UsersInDB(d, false)->size(), 2);
    // The flag limits the list to rows with a SID, that is to users and groups of the domain. The
    // only group here is local, so the limited group list has no value.
    ASSERT_EQ(UG::p_UsersInDB(d, true)->size(), 1);
    EXPECT_EQ(UG::p_UsersInDB(d, true)->first().LOGIN, QStringLiteral("dom"));
    EXPECT_EQ(UG::p_GroupsInDB(d, false)->size(), 1);
    EXPECT_FALSE(UG::p_GroupsInDB(d, true).has_value());

    u.db.addRight(10, QStringLiteral("TISK"), QStringLiteral("povol"), 1);
    u.db.addRight(11, QStringLiteral("MAZANI"), QStringLiteral("zakaz"), 1);
    // A type that is neither of the two known words is read as a denial.
    u.db.addRight(12, QStringLiteral("JINE"), QStringLiteral("něco"), 1);
    TDBGroup g = UG::p_GetGroupByID(d, 1);
    const auto rights = UG::p_RightsOfGroup(d, g);
    ASSERT_TRUE(rights.has_value());
    ASSERT_EQ(rights->size(), 3);
    QStringList seen;
    for (const TDBRight &r : *rights)
        seen.append(r.KOD + QLatin1Char('=') + UG::p_RightTypeToString(r.TYP));
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("JINE=Zákaz"), QStringLiteral("MAZANI=Zákaz"), QStringLiteral("TISK=Povolení")}));
    EXPECT_FALSE(UG::p_RightsOfGroup(d, TDBGroup()).has_value());
    EXPECT_FALSE(UG::p_RightsOfGroup(nullptr, g).has_value());

    // Without a database: empty records, no lists, -1, false.
    EXPECT_TRUE(UG::p_GetUserByID(nullptr, 1).p_IsEmpty());
    EXPECT_TRUE(UG::p_GetUserByLogin(nullptr, QStringLiteral("novak")).p_IsEmpty());
    EXPECT_FALSE(UG::p_UsersInDB(nullptr, false).has_value());
    EXPECT_EQ(UG::p_UsrNewID(nullptr), -1);
    EXPECT_EQ(UG::p_GetDBIdOfADGroup(nullptr, QStringLiteral("S")), -1);
    EXPECT_FALSE(UG::p_RelationExists(nullptr, 1, 1));
    EXPECT_FALSE(UG::p_DbOk(nullptr));
    EXPECT_TRUE(UG::p_DbOk(d));
    EXPECT_TRUE(boxes.requests().isEmpty());

    // A database without the tables.
    fbtest::EmbeddedDb bare;
    // Without tables the calls fail in three ways that callers must tell apart. Lookups by SID and
    // of a group show a box and return an empty record, the lists of groups and rights return no
    // value silently, and the user by ID, the user list, new IDs and the relation test throw.
    db::Database *b = &bare.database;
    EXPECT_TRUE(UG::p_GetUserBySID(b, QStringLiteral("S")).p_IsEmpty());
    EXPECT_TRUE(UG::p_GetGroupByID(b, 1).p_IsEmpty());
    ASSERT_EQ(boxes.requests().size(), 2) << "lookups show the error in the plain box";
    EXPECT_TRUE(boxes.requests()[0].text.contains(QStringLiteral("DB$UZI"))) << qPrintable(boxes.requests()[0].text);
    EXPECT_EQ(boxes.requests()[0].flags, msgbox::kOk);
    EXPECT_FALSE(UG::p_GroupsInDB(b, false).has_value());
    EXPECT_FALSE(UG::p_GetUserGroups(b, qint64(1)).has_value());
    EXPECT_FALSE(UG::p_RightsOfGroup(b, g).has_value());
    EXPECT_EQ(boxes.requests().size(), 2);
    EXPECT_ANY_THROW(UG::p_GetUserByID(b, 1));
    EXPECT_ANY_THROW(UG::p_UsersInDB(b, false));
    EXPECT_ANY_THROW(UG::p_UsrNewID(b));
    EXPECT_ANY_THROW(UG::p_RelationExists(b, 1, 1));
}

TEST_F(UsersDbTest, AnExactLoginWinsOverOneDifferingInCase)
{
    // Databases made by older tools may lack the unique index on upper(LOGIN).
    u.db.exec(QStringLiteral("drop index DB$UZI_LOGIN"));
    u.db.addUser(1, QStringLiteral("Admin"));
    u.db.addUser(2, QStringLiteral("ADMIN"));
    u.db.addUser(3, QStringLiteral("admin"));
    // All three rows match when case is ignored, so the exact spelling has to decide before the ID
    // does.
    EXPECT_EQ(UG::p_GetUserByLogin(d, QStringLiteral("ADMIN")).ID, 2);
    EXPECT_EQ(UG::p_GetUserByLogin(d, QStringLiteral("admin")).ID, 3);
    EXPECT_EQ(UG::p_GetUserByLogin(d, QStringLiteral("aDMIN")).ID, 1) << "without an exact match the lowest ID";
}

TEST(UsersDbDdl, ConstraintsOfTheTables)
{
    userstest::LocalUsersDb u;
    u.db.addUser(1, QStringLiteral("Žofie"), QStringLiteral("S-1"));
    // The index compares upper-cased logins, and the Czech letters are folded too, so "Žofie" and
    // "ŽOFIE" collide.
    EXPECT_ANY_THROW(u.db.addUser(2, QStringLiteral("ŽOFIE"))) << "unique upper(LOGIN)";
    EXPECT_ANY_THROW(u.db.addUser(3, QStringLiteral("jiná"), QStringLiteral("S-1"))) << "unique SIDUSER";
    u.db.addGroup(1, QStringLiteral("G"), QStringLiteral("S-2"));
    EXPECT_ANY_THROW(u.db.addGroup(2, QStringLiteral("H"), QStringLiteral("S-2")));
    u.db.addMember(1, 1);
    EXPECT_ANY_THROW(u.db.addMember(1, 1)) << "primary key of the link";
    EXPECT_ANY_THROW(u.db.addMember(1, 99)) << "foreign key";
    // The link added above still refers to group 1, so the delete is refused. Code that removes a
    // group or a user must remove its memberships first.
    EXPECT_ANY_THROW(u.db.exec(QStringLiteral("delete from DB$ROLE where ID = 1"))) << "no cascade";
}
