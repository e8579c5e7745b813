// Every way the program opens a database gives up at the connect time limit when the server
// accepts the connection and then stays silent, and tells the user which computer did not answer.

#include "runtime/database/fIBServer.h"

#include "components/Components.h"
#include "platform/data/DataError.h"
#include "platform/data/Database.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/registry/Registry.h"
#include "runtime/database/KXdata.h"
#include "runtime/database/KXdbmsg.h"
#include "runtime/registry/KXdpi.h"
#include "runtime/users/uUsersAndGroups.h"
#include "tests/platform/data/FbFixture.h"
#include "tests/runtime/ibserver/ConnectFixtures.h"
#include "tests/runtime/ibserver/DialogDriver.h"
#include "tests/support/FakeSystemctl.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

namespace {

using ibservertest::Listener;
using ibservertest::otherAttachments;
using ibservertest::ScopedConnectTimeLimit;

class ConnectTimeLimit : public ::testing::Test {
public:
    static void SetUpTestSuite() { components::startup(); }
    ConnectTimeLimit() { TDpi::SetPixelsPerInch(96); }
    ~ConnectTimeLimit() override { TDpi::SetPixelsPerInch(0); }

    QStringList takeBoxes()
    {
        QStringList texts;
        for (const msgbox::Request &r : boxes.requests())
            texts << r.text;
        boxes.clear();
        return texts;
    }

protected:
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
    // The reconnection may try to start the machine's Firebird service: there is none.
    testsupport::FakeSystemctl systemctl;
};

void useSettings(db::Database &d, const QString &name)
{
    ApplyDbConnection(&d, name, QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
}

// The server dialog showing the settings of a database of that name.
void showSettings(TfrmIBServer &form, const QString &name)
{
    db::Database d;
    useSettings(d, name);
    form.p_FixFormSetting(&d);
}

using ibservertest::DialogDriver;

// What one way of opening a database gave the user: the boxes shown, or the text of the error
// it raised, or "false" for a routine that answers with a flag.
using Route = std::function<QString(ConnectTimeLimit &, const QString &name)>;

QString errorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        return TranslateDbException(e);
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST_F(ConnectTimeLimit, EveryWayOfOpeningADatabaseGivesUpAndNamesTheSilentHost)
{
    systemctl.set(QStringLiteral("loadstate"), QStringLiteral("not-found"));
    Listener v4;
    Listener v6(Listener::Family::IPv6);
    ASSERT_GT(v4.port, 0);
    ASSERT_GT(v6.port, 0);
    const ScopedConnectTimeLimit limit(1);
    const QString v4Text = QStringLiteral("Chyba při pokusu o připojení k síťovému počítači \"127.0.0.1\" !");
    const QString v6Text = QStringLiteral("Chyba při pokusu o připojení k síťovému počítači \"::1\" !");

    const struct {
        const char *route;
        Route run;
    } routes[] = {
        {"the dialog's Test button",
         [](ConnectTimeLimit &t, const QString &name) {
             TfrmIBServer form;
             showSettings(form, name);
             form.btnTestClick(nullptr);
             EXPECT_FALSE(form.dbMain.connected());
             return t.takeBoxes().join(QLatin1Char('|'));
         }},
        {"the dialog's role list",
         [](ConnectTimeLimit &t, const QString &name) {
             TfrmIBServer form;
             showSettings(form, name);
             form.SwitchToAdvancedMode();
             form.show();
             QApplication::setActiveWindow(&form);
             EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
             form.edtSqlRole->setEditText(QStringLiteral("R_X"));
             form.edtUserName->setFocus();
             form.edtSqlRole->setFocus(); // entering the field fills the list
             EXPECT_TRUE(form.edtSqlRole->currentText().isEmpty());
             return t.takeBoxes().join(QLatin1Char('|'));
         }},
        {"reconnecting after the dialog",
         [](ConnectTimeLimit &t, const QString &name) {
             db::Database d;
             db::Transaction tr;
             d.setDefaultTransaction(&tr);
             useSettings(d, name);
             DialogDriver driver([](TfrmIBServer *f) { f->btnOK->click(); });
             EXPECT_FALSE(ShowDbConnectionDialog(&d, true, false));
             EXPECT_FALSE(d.connected());
             return t.takeBoxes().join(QLatin1Char('|'));
         }},
        {"opening a database",
         [](ConnectTimeLimit &, const QString &name) {
             db::Database d;
             useSettings(d, name);
             return errorOf([&] { d.open(); });
         }},
        {"creating a database",
         [](ConnectTimeLimit &, const QString &name) {
             db::Database d;
             useSettings(d, name);
             return errorOf([&] { d.createDatabase({QStringLiteral("SYSDBA"), QStringLiteral("masterkey")}); });
         }},
        {"the users database beside a data database",
         [](ConnectTimeLimit &t, const QString &name) {
             db::Database data;
             useSettings(data, name);
             bool made = true;
             // Rights are then decided on no database at all.
             EXPECT_EQ(TDBUser::GetDB(&data, made), nullptr);
             EXPECT_FALSE(made);
             return t.takeBoxes().join(QLatin1Char('|'));
         }},
        {"the connection test",
         [](ConnectTimeLimit &t, const QString &name) {
             EXPECT_FALSE(TryConnectDatabase(name, QStringLiteral("SYSDBA"), QStringLiteral("masterkey")));
             return t.takeBoxes().join(QLatin1Char('|'));
         }},
        {"connecting after starting the service",
         [](ConnectTimeLimit &t, const QString &name) {
             db::Database d;
             useSettings(d, name);
             EXPECT_FALSE(EnsureFirebirdConnected(&d));
             return t.takeBoxes().join(QLatin1Char('|'));
         }},
    };
    // The routines that answer with a flag show nothing; the others show or raise the host's text.
    const auto expected = [](const char *route, const QString &text) {
        const QString r = QString::fromLatin1(route);
        return r.startsWith(QLatin1String("the users")) || r.startsWith(QLatin1String("the connection")) ||
                       r.startsWith(QLatin1String("connecting after"))
                   ? QString()
                   : text;
    };
    // A data database on the silent server: the users database beside it is on that server too.
    const QString v4Name = QStringLiteral("127.0.0.1/%1:/data/firma.fdb").arg(v4.port);
    for (const auto &r : routes) {
        const int before = v4.connections.load();
        EXPECT_EQ(r.run(*this, v4Name).toStdString(), expected(r.route, v4Text).toStdString()) << r.route;
        EXPECT_TRUE(QTest::qWaitFor([&] { return v4.connections.load() > before; })) << r.route;
    }
    // IPv6, and a server named with the inet URL form.
    EXPECT_EQ(routes[0].run(*this, QStringLiteral("[::1]/%1:/data/firma.fdb").arg(v6.port)).toStdString(), v6Text.toStdString());
    EXPECT_EQ(routes[3].run(*this, QStringLiteral("inet6://[::1]:%1//data/firma.fdb").arg(v6.port)).toStdString(),
              v6Text.toStdString());
    EXPECT_EQ(routes[3].run(*this, QStringLiteral("inet://127.0.0.1:%1//data/firma.fdb").arg(v4.port)).toStdString(),
              v4Text.toStdString());

    // The database creation from a script tries to connect first, then to create: both give up.
    const int before = v4.connections.load();
    try {
        CreateDatabaseFromScript(QStringLiteral("127.0.0.1/%1:/data/nova.fdb").arg(v4.port), nullptr, KvorParamsScriptPath(),
                                 8192, true);
        ADD_FAILURE() << "no error from a silent server";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Chyba při pokusu o vytvoření databáze: Unable to complete network "
                                                          "request to host \"127.0.0.1\".")))
            << e.message().toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return v4.connections.load() == before + 2; }));
}

// The client's own connect timeout bounds only its wait for the server's first answer: a server
// that answers once and then falls silent is bounded by the limit too.
TEST_F(ConnectTimeLimit, AServerThatFallsSilentAfterItsFirstAnswerIsGivenUpToo)
{
    KVOR_REQUIRE_FB_SERVER(s);
    const QString file = QDir(s.dataDir).filePath(fbtest::uniqueName(QStringLiteral("limit")));
    {
        db::Database d;
        ApplyDbConnection(&d, s.name(QFileInfo(file).fileName()), s.user, s.password);
        d.createDatabase({s.user, s.password});
        d.close();
    }
    for (const bool answerAll : {false, true}) {
        // A whole connection through the relay gets the shipped limit, whatever the load.
        std::optional<ScopedConnectTimeLimit> limit;
        if (!answerAll)
            limit.emplace(1);
        Listener relay(Listener::Family::IPv4, s.port.toInt(), answerAll ? Listener::Pass::All : Listener::Pass::FirstAnswer);
        ASSERT_GT(relay.port, 0);
        db::Database d;
        ApplyDbConnection(&d, QStringLiteral("127.0.0.1/%1:%2").arg(relay.port).arg(file), s.user, s.password);
        const QString error = errorOf([&] { d.open(); });
        if (answerAll) {
            // The relay itself passes a whole connection.
            EXPECT_EQ(error, QStringLiteral("(no error)"));
            EXPECT_TRUE(d.connected());
            d.dropDatabase();
        } else {
            EXPECT_EQ(error, QStringLiteral("Chyba při pokusu o připojení k síťovému počítači \"127.0.0.1\" !"));
            EXPECT_FALSE(d.connected());
        }
    }
}

// Without a setting the limit is the shipped 30 s; a setting below one second keeps it.
TEST(ConnectTimeLimitSetting, ShippedValueAndTheUsersOwn)
{
    EXPECT_EQ(db::connectTimeLimitSeconds(), 30);
    {
        const ScopedConnectTimeLimit limit(7);
        EXPECT_EQ(db::connectTimeLimitSeconds(), 7);
    }
    {
        const ScopedConnectTimeLimit limit(0);
        EXPECT_EQ(db::connectTimeLimitSeconds(), 30);
    }
    EXPECT_EQ(db::connectTimeLimitSeconds(), 30);
}

// Whatever the user set as the limit, a server that answers is opened: a number that is no
// limit keeps the shipped one, and the longest one is still a wait the client can count.
TEST_F(ConnectTimeLimit, EverySettingOfTheLimitOpensAServerThatAnswers)
{
    KVOR_REQUIRE_FB_SERVER(s);
    const QString file = QDir(s.dataDir).filePath(fbtest::uniqueName(QStringLiteral("setting")));
    {
        db::Database d;
        ApplyDbConnection(&d, s.name(QFileInfo(file).fileName()), s.user, s.password);
        d.createDatabase({s.user, s.password});
        d.close();
    }
    const struct {
        std::optional<int> number;
        QString text;
        int seconds;
    } settings[] = {
        {7, {}, 7},
        {0, {}, 30},
        {-5, {}, 30},
        {std::nullopt, QStringLiteral("10"), 30},
        {std::numeric_limits<int>::max() / 1000, {}, std::numeric_limits<int>::max() / 1000},
        {std::numeric_limits<int>::max(), {}, std::numeric_limits<int>::max()},
    };
    for (const auto &setting : settings) {
        const QString shown = setting.number ? QString::number(*setting.number) : QLatin1Char('"') + setting.text + QLatin1Char('"');
        const ScopedConnectTimeLimit limit = setting.number ? ScopedConnectTimeLimit(*setting.number) : ScopedConnectTimeLimit(setting.text);
        EXPECT_EQ(db::connectTimeLimitSeconds(), setting.seconds) << shown.toStdString();
        db::Database d;
        ApplyDbConnection(&d, s.name(QFileInfo(file).fileName()), s.user, s.password);
        EXPECT_EQ(errorOf([&] { d.open(); }), QStringLiteral("(no error)")) << shown.toStdString();
        EXPECT_TRUE(d.connected()) << shown.toStdString();
    }
    db::Database d;
    ApplyDbConnection(&d, s.name(QFileInfo(file).fileName()), s.user, s.password);
    d.open();
    d.dropDatabase();
}

// A program that ends while an attach it gave up at the limit is still under way (its server
// answering a byte at a time) ends at once with its own exit code, and without a crash.
TEST_F(ConnectTimeLimit, AProgramEndsAtOnceWhileAnAttachItGaveUpIsUnderWay)
{
    KVOR_REQUIRE_FB_SERVER(s);
    const QString file = QDir(s.dataDir).filePath(fbtest::uniqueName(QStringLiteral("behind")));
    {
        db::Database d;
        ApplyDbConnection(&d, s.name(QFileInfo(file).fileName()), s.user, s.password);
        d.createDatabase({s.user, s.password});
        d.close();
    }
    const ScopedConnectTimeLimit limit(1);
    const struct {
        const char *work;
        const char *end;
        QString file;
    } cases[] = {
        {"open", "return", file},
        {"open", "exit", file},
        {"create", "return", QDir(s.dataDir).filePath(fbtest::uniqueName(QStringLiteral("behind_new")))},
    };
    for (const auto &c : cases) {
        const std::string what = std::string(c.work) + " / " + c.end;
        Listener relay(Listener::Family::IPv4, s.port.toInt(), Listener::Pass::Trickle);
        ASSERT_GT(relay.port, 0);
        QProcess probe;
        probe.start(QStringLiteral(KVOR_ATTACH_PROBE),
                    {QString::fromLatin1(c.work), QStringLiteral("127.0.0.1/%1:%2").arg(relay.port).arg(c.file), s.user,
                     s.password, QString::fromLatin1(c.end)});
        // The server's answers take minutes at this pace: a program that waits for its attach
        // at the end is still running long after it gave up.
        const bool ended = probe.waitForFinished(60000);
        if (!ended) {
            probe.kill();
            probe.waitForFinished();
        }
        ASSERT_TRUE(ended) << what << ": the program did not end";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(probe.exitCode(), 3) << what << ": " << probe.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
                  QStringLiteral("Chyba při pokusu o připojení k síťovému počítači \"127.0.0.1\" !"))
            << what;
        // The attach was still under way when the program ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return relay.connections.load() == 1 && relay.held.load() > 0; })) << what;
    }
    db::Database d;
    ApplyDbConnection(&d, s.name(QFileInfo(file).fileName()), s.user, s.password);
    d.open();
    d.dropDatabase();
}


// An attach the program gave up at the limit and the server then completes leaves nothing
// behind: an opened database is let go, and a created one goes again. The user was told that it
// could not be made, and a database that is there passes for a finished one: the creation from a
// script would take it for made and run no script.
TEST_F(ConnectTimeLimit, AnAttachTheServerCompletesAfterTheLimitLeavesNothingBehind)
{
    KVOR_REQUIRE_FB_SERVER(s);
    const QString existing = QDir(s.dataDir).filePath(fbtest::uniqueName(QStringLiteral("late")));
    const QString fresh = QDir(s.dataDir).filePath(fbtest::uniqueName(QStringLiteral("late_new")));
    db::Database watcher;
    ApplyDbConnection(&watcher, s.name(QFileInfo(existing).fileName()), s.user, s.password);
    watcher.createDatabase({s.user, s.password});
    const ScopedConnectTimeLimit limit(2);
    for (const bool create : {false, true}) {
        const char *what = create ? "creating" : "opening";
        Listener relay(Listener::Family::IPv4, s.port.toInt(), Listener::Pass::Held);
        ASSERT_GT(relay.port, 0);
        db::Database d;
        ApplyDbConnection(&d, QStringLiteral("127.0.0.1/%1:%2").arg(relay.port).arg(create ? fresh : existing), s.user, s.password);
        EXPECT_EQ(errorOf([&] { create ? d.createDatabase({s.user, s.password}) : d.open(); }),
                  QStringLiteral("Chyba při pokusu o připojení k síťovému počítači \"127.0.0.1\" !"))
            << what;
        EXPECT_FALSE(d.connected()) << what;
        // The server answers after all; the attach goes on to its end.
        relay.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return relay.connections.load() == 1 && relay.closed.load() == 1; }, 60000)) << what;
        if (create)
            EXPECT_FALSE(QFileInfo::exists(fresh)) << "the database made after the limit is still there";
        else
            EXPECT_TRUE(QTest::qWaitFor([&] { return otherAttachments(watcher) == 0; })) << "the attachment made after the limit is kept";
    }
    // Made from its script now, the database has the script's tables.
    db::Database templ;
    ApplyDbConnection(&templ, s.name(QFileInfo(fresh).fileName()), s.user, s.password);
    EXPECT_TRUE(CreateDatabaseFromScript(templ.databaseName(), &templ, KvorParamsScriptPath(), 8192, true));
    db::Database made;
    db::Transaction t;
    ApplyDbConnection(&made, templ.databaseName(), s.user, s.password);
    made.setDefaultTransaction(&t);
    made.open();
    t.startTransaction();
    EXPECT_TRUE(TableExists(&made, QStringLiteral("KVOR$PARAMS")));
    t.commit();
    made.dropDatabase();
    watcher.dropDatabase();
}
