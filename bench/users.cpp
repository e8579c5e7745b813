// Users and the user-event log.
//
// Rights checks: p_MaZakaz and p_MaPovoleno against a users database on the loopback server
// (100 groups, 1,000 rights), beside the same count statement run on one open connection (the
// floor); the ratio of the two is reported as a counter of the checks. Needs the server of
// scripts/services/firebird (KVOR_FB_* variables). The same checks on a local file, where each
// check opens and releases the users database, are reported for comparison.
//
// Export: 100,000 events to XML, beside isql-fb selecting them; the peak resident memory the
// export adds is reported for 10,000 and 100,000 events, so growth with the rows shows.

#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/data/Script.h"
#include "runtime/database/KXdata.h"
#include "runtime/users/uKXEventLog.h"
#include "runtime/users/uUsersAndGroups.h"

#include "bench/IsqlRun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <charconv>
#include <chrono>
#include <memory>

namespace {

constexpr int kGroups = 100;
constexpr int kRights = 1000;
constexpr int kEvents = 100000;
constexpr int kEventsPerDay = 1000;
const QString kDdl = QStringLiteral(KVOR_TESTS_SOURCE_DIR "/runtime/users/UsersDb.sql");

QStringList params(const QString &user, const QString &password)
{
    return {QStringLiteral("user_name=") + user, QStringLiteral("password=") + password, QStringLiteral("lc_ctype=Win1250")};
}

// Creates a database with the users tables and runs `fill` on it; an error text or empty.
QString createUsersDb(const QString &name, const QString &user, const QString &password, const QString &fill)
{
    try {
        db::Database d;
        d.setDatabaseName(name);
        d.setParams(params(user, password));
        db::Database::CreateOptions o;
        o.user = user;
        o.password = password;
        d.createDatabase(o);
        db::Transaction t;
        d.setDefaultTransaction(&t);
        t.startTransaction();
        db::Script(&d, &t).executeFile(kDdl);
        if (!fill.isEmpty()) {
            db::Query q;
            q.setDatabase(&d);
            q.setSQL(fill);
            q.execQuery();
        }
        t.commit();
        d.close();
        return QString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// User 1 in every group; ten rights per group, the first of each group allowed, the rest denied.
const QString kFillRights = QStringLiteral(
    "execute block as declare i integer = 1; begin "
    "insert into DB$UZI (ID, LOGIN) values (1, 'novak'); "
    "while (i <= %1) do begin insert into DB$ROLE (ID, NAZEV) values (:i, 'Skupina ' || :i); "
    "insert into DB$UZIROLE (UZIID, ROLEID) values (1, :i); i = i + 1; end "
    "i = 1; while (i <= %2) do begin "
    "insert into DB$PRAVO (ID, KOD, NAZEV, MODUL, TYP) values (:i, 'PRAVO' || :i, 'Právo ' || :i, 'M', "
    "iif(mod(:i, 10) = 1, 'povol', 'zakaz')); "
    "insert into DB$ROLEPRAVO (ROLEID, PRAVOID) values (mod(:i - 1, %1) + 1, :i); i = i + 1; end end")
                                 .arg(kGroups)
                                 .arg(kRights);

struct RightsFixture {
    QString dataName;
    QStringList dataParams;
    QString usersName;
    QString error;
};

// Users database beside an ALL folder that holds the data database; on the server when `server`.
RightsFixture makeRightsFixture(bool server)
{
    RightsFixture f;
    static QTemporaryDir localDir;
    QString folder, prefix, user = QStringLiteral("SYSDBA"), password = QStringLiteral("bench");
    if (server) {
        const QString host = qEnvironmentVariable("KVOR_FB_HOST"), port = qEnvironmentVariable("KVOR_FB_PORT");
        const QString dataDir = qEnvironmentVariable("KVOR_FB_DATA_DIR");
        if (host.isEmpty() || port.isEmpty() || dataDir.isEmpty()) {
            f.error = QStringLiteral("KVOR_FB_* not set: start scripts/services/firebird first");
            return f;
        }
        user = qEnvironmentVariable("KVOR_FB_USER");
        password = qEnvironmentVariable("KVOR_FB_PASSWORD");
        folder = QDir(dataDir).filePath(QStringLiteral("bench_users_%1").arg(QCoreApplication::applicationPid()));
        prefix = host + QLatin1Char('/') + port + QLatin1Char(':') + folder;
    } else {
        folder = localDir.filePath(QStringLiteral("firma"));
        prefix = folder;
    }
    QDir().mkpath(folder + QStringLiteral("/ALL"));
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    QFile::setPermissions(folder + QStringLiteral("/ALL"), QFileDevice::Permissions(0x7777));
    f.usersName = prefix + QStringLiteral("/dbvesko.idb");
    f.dataName = prefix + QStringLiteral("/ALL/dbvesko2020.idb");
    f.dataParams = params(user, password);
    f.error = createUsersDb(f.usersName, user, password, kFillRights);
    if (f.error.isEmpty())
        f.error = createUsersDb(f.dataName, user, password, QString());
    return f;
}

RightsFixture &rightsFixture(bool server)
{
    static RightsFixture onServer = makeRightsFixture(true);
    static RightsFixture local = makeRightsFixture(false);
    return server ? onServer : local;
}

void runRightsChecks(benchmark::State &state, bool server)
{
    const RightsFixture &f = rightsFixture(server);
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    db::Database data;
    data.setDatabaseName(f.dataName);
    data.setParams(f.dataParams);
    TDBUser user;
    user.ID = 1;
    int i = 0;
    for (auto _ : state) {
        const QString kod = QStringLiteral("PRAVO%1").arg(i % kRights + 1);
        const bool allowed = i % 10 == 0;
        // Alternately the deny and the allow check.
        const bool answer = (i % 2 == 0) ? !user.p_MaZakaz(&data, kod) : user.p_MaPovoleno(&data, kod);
        if (answer != allowed) {
            state.SkipWithError("wrong answer");
            break;
        }
        ++i;
    }
    TDBVeskoUsersAndGroups::ReleaseRightsConnections();
    state.SetItemsProcessed(state.iterations());
}

// The count statement of the checks on one open connection and transaction: the floor.
void runCountFloor(benchmark::State &state)
{
    const RightsFixture &f = rightsFixture(true);
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    db::Database users;
    users.setDatabaseName(f.usersName);
    users.setParams(f.dataParams);
    db::Transaction t;
    t.setReadOnly(true);
    users.setDefaultTransaction(&t);
    users.open();
    t.startTransaction();
    db::Query q;
    q.setDatabase(&users);
    q.setSQL(QStringLiteral("select count(*) from DB$UZIROLE UR join DB$ROLEPRAVO RP on RP.ROLEID = UR.ROLEID "
                            "join DB$PRAVO P on P.ID = RP.PRAVOID where UR.UZIID = :UZIID and upper(trim(P.KOD)) = "
                            "upper(trim(cast(:KOD as varchar(2000) character set WIN1250))) and lower(trim(P.TYP)) = 'povol'"));
    int i = 0;
    for (auto _ : state) {
        q.paramByName(QStringLiteral("UZIID")).setAsInt64(1);
        q.paramByName(QStringLiteral("KOD")).setAsString(QStringLiteral("PRAVO%1").arg(i % kRights + 1));
        q.execQuery();
        benchmark::DoNotOptimize(q.field(0)->asInt64());
        q.close();
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RightsChecksOnServer(benchmark::State &state)
{
    runRightsChecks(state, true);
}

void BM_CountOnOneConnection(benchmark::State &state)
{
    runCountFloor(state);
}

void BM_RightsChecksOnLocalFile(benchmark::State &state)
{
    runRightsChecks(state, false);
}

// ---- Export ----

struct ExportFixture {
    QTemporaryDir dir;
    QString path;
    QString error;
    ExportFixture()
    {
        path = dir.filePath(QStringLiteral("log.fdb"));
        error = createUsersDb(
            path, QStringLiteral("SYSDBA"), QStringLiteral("bench"),
            QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                           "insert into DB$UZILOG values (dateadd(:i * 86 second to timestamp '2024-01-01 00:00:00'), "
                           "iif(mod(:i, 3) = 0, 'Add', iif(mod(:i, 3) = 1, 'Delete', 'Change')), 'uživatel' || mod(:i, 500), "
                           "iif(mod(:i, 4) = 0, null, 'Skupina stará ' || :i), 'Skupina nová ' || :i); i = i + 1; end end")
                .arg(kEvents));
    }
};

ExportFixture &exportFixture()
{
    static ExportFixture f;
    return f;
}

qint64 statusKb(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(name)) {
            const QByteArray digits = line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').first();
            qint64 value = -1;
            std::from_chars(digits.constData(), digits.constData() + digits.size(), value);
            return value;
        }
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void BM_ExportToXML(benchmark::State &state)
{
    ExportFixture &f = exportFixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toUtf8().constData());
        return;
    }
    const int events = int(state.range(0));
    db::Database d;
    db::Transaction t;
    d.setDatabaseName(f.path);
    d.setParams(params(QStringLiteral("SYSDBA"), QStringLiteral("bench")));
    d.setDefaultTransaction(&t);
    d.open();
    t.startTransaction();
    const QString out = f.dir.filePath(QStringLiteral("log.xml"));
    // 1,000 events a day from 1 January 2024: the period that holds `events` of them.
    const TDateTime from = datetime::encodeDate(2024, 1, 1);
    const TDateTime to = from + events / kEventsPerDay - 1;
    // One untimed export of everything first: the engine's page cache (bounded by its settings)
    // is then warm, so what remains is the export's own memory.
    TKXUziLog::p_ExportToXML(&d, out, 0, 0);
    qint64 peakGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        const qint64 before = statusKb("VmRSS:");
        state.ResumeTiming();
        if (TKXUziLog::p_ExportToXML(&d, out, events == kEvents ? 0 : from, events == kEvents ? 0 : to) != out) {
            state.SkipWithError("export failed");
            break;
        }
        peakGrowth = std::max(peakGrowth, statusKb("VmHWM:") - before);
    }
    state.counters["peak_rss_growth_kB"] = double(peakGrowth);
    state.counters["file_kB"] = double(QFileInfo(out).size() / 1024);
    state.SetItemsProcessed(state.iterations() * events);
}

void BM_IsqlSelectEvents(benchmark::State &state)
{
    ExportFixture &f = exportFixture();
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (!f.error.isEmpty() || isql.isEmpty()) {
        state.SkipWithError("no database or isql-fb");
        return;
    }
    const QByteArray input = "set heading off;\nselect * from DB$UZILOG order by LOGTIME;\n";
    for (auto _ : state) {
        if (!runIsqlOnce(isql, f.path, input))
            state.SkipWithError("isql-fb failed");
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

BENCHMARK(BM_RightsChecksOnServer)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CountOnOneConnection)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RightsChecksOnLocalFile)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExportToXML)->Arg(10000)->Arg(kEvents)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsqlSelectEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TDBVeskoUsersAndGroups::ReleaseRightsConnections();
    return 0;
}
