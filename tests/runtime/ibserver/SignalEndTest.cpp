// A program that has used a database (the client loaded, through the embedded engine or a
// server) still ends on SIGTERM and SIGINT as it did before, and what it handles itself stays
// its own: a desktop session's logout or `kill PID` ends it.

#include "platform/data/Database.h"
#include "runtime/database/KXdata.h"
#include "tests/platform/data/FbFixture.h"
#include "tests/runtime/ibserver/ConnectFixtures.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

// Guards that only turn a hang into a failure.
constexpr int kReadyGuardMs = 90000;
constexpr int kEndGuardMs = 30000;

struct Place {
    const char *where;
    QString name; // the database
    QString user;
    QString password;
};

// The probe program (probe/SignalEnd.cpp) with its arguments, run until it says it waits.
class Probe {
public:
    explicit Probe(const QStringList &args)
    {
        fProcess.start(QStringLiteral(KVOR_SIGNAL_PROBE), args);
        while (!fProcess.canReadLine() && fProcess.waitForReadyRead(kReadyGuardMs)) {
        }
        readyLine = QString::fromUtf8(fProcess.readLine()).trimmed();
    }
    ~Probe()
    {
        if (fProcess.state() != QProcess::NotRunning) {
            fProcess.kill();
            fProcess.waitForFinished();
        }
    }

    void send(int signal) { ASSERT_EQ(::kill(pid_t(fProcess.processId()), signal), 0); }

    // Whether it ended (else it is killed).
    bool ends()
    {
        if (fProcess.waitForFinished(kEndGuardMs))
            return true;
        fProcess.kill();
        fProcess.waitForFinished();
        return false;
    }

    bool killedBy(int signal) const
    {
        // A program a signal ended reports the signal as its code.
        return fProcess.exitStatus() == QProcess::CrashExit && fProcess.exitCode() == signal;
    }
    int exitCode() const { return fProcess.exitStatus() == QProcess::NormalExit ? fProcess.exitCode() : -1; }
    QString rest() { return QString::fromUtf8(fProcess.readAllStandardOutput()).trimmed(); }
    std::string errors() { return fProcess.readAllStandardError().toStdString(); }

    QString readyLine;

private:
    QProcess fProcess;
};

QStringList probeArgs(const char *work, const Place &place, const char *state, const char *handling)
{
    return {QString::fromLatin1(work), place.name, place.user, place.password, QString::fromLatin1(state),
            QString::fromLatin1(handling)};
}

void useSettings(db::Database &d, const Place &place)
{
    d.setDatabaseName(place.name);
    d.setParams({QStringLiteral("user_name=") + place.user, QStringLiteral("password=") + place.password});
}

// The database opens again once the program is gone (no lock of the engine left behind) and
// goes; a server lets go of the ended program's connection on its own. Rows the program wrote
// and did not commit are not there, the table it committed is.
void openAndDrop(const Place &place, const char *state, const std::string &what)
{
    db::Database d;
    useSettings(d, place);
    try {
        d.open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ibservertest::otherAttachments(d) == 0; }, 60000)) << what;
        if (std::string(state) == "statement") {
            db::Transaction t;
            t.setDefaultDatabase(&d);
            t.startTransaction();
            EXPECT_EQ(SqlScalarAsInt64(QStringLiteral("select count(*) from SIGNAL_ROWS"), &d, &t, -1), 0) << what;
            t.commit();
        }
        d.dropDatabase();
    } catch (const std::exception &e) {
        ADD_FAILURE() << what << ": " << e.what();
    }
}

const struct {
    int signal;
    const char *name;
} kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};

const char *const kStates[] = {"attached", "detached", "statement"};


Place placeFor(bool server, const fbtest::ServerInfo &s, const testsupport::TempFolder &folder, const QString &name)
{
    if (server)
        return {"server", s.name(fbtest::uniqueName(name)), s.user, s.password};
    return {"embedded", folder.file(name + QStringLiteral(".fdb")), QStringLiteral("SYSDBA"), QStringLiteral("masterkey")};
}

// Runs the probe to the point where it waits, sends it `signal` and sees it end by it.
void endsBy(const Place &place, const char *state, int signal, const std::string &what)
{
    Probe probe(probeArgs("create", place, state, "default"));
    ASSERT_TRUE(probe.readyLine.startsWith(QLatin1String("ready ")))
        << what << ": " << probe.readyLine.toStdString() << probe.rest().toStdString() << probe.errors();
    EXPECT_EQ(probe.readyLine.toStdString(), "ready SIGINT default, SIGTERM default") << what;
    probe.send(signal);
    ASSERT_TRUE(probe.ends()) << what << ": the program carried on after the signal";
    EXPECT_TRUE(probe.killedBy(signal)) << what << ": exit code " << probe.exitCode() << "\n" << probe.errors();
}

} // namespace

TEST(SignalEnd, EmbeddedAndServerProgramsEndOnTheSignal)
{
    KVOR_REQUIRE_FB_SERVER(s);
    testsupport::TempFolder folder;
    int n = 0;
    for (const bool server : {false, true}) {
        for (const char *state : kStates) {
            for (const auto &sig : kSignals) {
                const Place place = placeFor(server, s, folder, QStringLiteral("signal_%1").arg(++n));
                const std::string what = std::string(place.where) + " / " + state + " / " + sig.name;
                endsBy(place, state, sig.signal, what);
                openAndDrop(place, state, what);
            }
        }
    }
}

// A program that ignores SIGINT and handles SIGTERM itself keeps both: SIGINT does nothing, and
// after its own SIGTERM handler its database still works.
TEST(SignalEnd, TheProgramsOwnHandlingStaysItsOwn)
{
    KVOR_REQUIRE_FB_SERVER(s);
    testsupport::TempFolder folder;
    int n = 0;
    for (const bool server : {false, true}) {
        for (const char *state : kStates) {
            const Place place = placeFor(server, s, folder, QStringLiteral("signal_own_%1").arg(++n));
            const std::string what = std::string(place.where) + " / " + state;
            [&] {
                Probe probe(probeArgs("create", place, state, "own"));
                ASSERT_TRUE(probe.readyLine.startsWith(QLatin1String("ready ")))
                    << what << ": " << probe.readyLine.toStdString() << probe.rest().toStdString() << probe.errors();
                EXPECT_EQ(probe.readyLine.toStdString(), "ready SIGINT ignored, SIGTERM own") << what;
                probe.send(SIGINT);
                probe.send(SIGTERM);
                ASSERT_TRUE(probe.ends()) << what << ": the program's own handler did not end it";
                EXPECT_EQ(probe.exitCode(), 4) << what << "\n" << probe.errors();
                EXPECT_EQ(probe.rest().toStdString(), "used: ok") << what;
            }();
            openAndDrop(place, state, what);
        }
    }
}

// An attach the program gave up at the connect time limit and that is still under way (its
// server fell silent after its first answer) keeps neither signal from ending the program.
TEST(SignalEnd, AProgramWithAnAttachItGaveUpEndsOnTheSignal)
{
    KVOR_REQUIRE_FB_SERVER(s);
    const QString file = fbtest::uniqueName(QStringLiteral("signal_givenup"));
    const Place made{"server", s.name(file), s.user, s.password};
    {
        db::Database d;
        useSettings(d, made);
        d.createDatabase({s.user, s.password});
    }
    const ibservertest::ScopedConnectTimeLimit limit(1);
    for (const auto &sig : kSignals) {
        const std::string what = std::string("given-up attach / ") + sig.name;
        ibservertest::Listener relay(ibservertest::Listener::Family::IPv4, s.port.toInt(),
                                     ibservertest::Listener::Pass::FirstAnswer);
        ASSERT_GT(relay.port, 0);
        Place place = made;
        place.name = QStringLiteral("127.0.0.1/%1:%2").arg(relay.port).arg(QDir(s.dataDir).filePath(file));
        Probe probe(probeArgs("open", place, "givenup", "default"));
        ASSERT_TRUE(probe.readyLine.startsWith(QLatin1String("ready ")))
            << what << ": " << probe.readyLine.toStdString() << probe.rest().toStdString() << probe.errors();
        EXPECT_EQ(probe.readyLine.toStdString(), "ready SIGINT default, SIGTERM default") << what;
        // The attach is still under way.
        EXPECT_EQ(relay.connections.load(), 1) << what;
        EXPECT_EQ(relay.closed.load(), 0) << what;
        probe.send(sig.signal);
        ASSERT_TRUE(probe.ends()) << what << ": the program carried on after the signal";
        EXPECT_TRUE(probe.killedBy(sig.signal)) << what << ": exit code " << probe.exitCode() << "\n" << probe.errors();
        EXPECT_TRUE(QTest::qWaitFor([&] { return relay.closed.load() == 1; }, 60000)) << what;
    }
    openAndDrop(made, "givenup", "given-up attach");
}
