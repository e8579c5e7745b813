// A data set of 100,000 rows from an embedded Firebird database: opening it and fetching every
// row, and sorting it again by rewriting its ORDER BY; beside each, the same statement run by
// the server's own command-line client (isql-fb) over the same character set, as the yardstick:
// the cost of one more statement in an open isql-fb session, as the data set's runs share one
// connection, and beside it the time of a whole session of one statement.

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"

#include <benchmark/benchmark.h>

#include "bench/BenchDb.h"
#include "bench/IsqlRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kRows = 100000;
const QString kSelect = QStringLiteral("select p.ID, p.NAZEV, p.DATUM, p.CENA from POLOZKA p");

BenchDb &fixture()
{
    static BenchDb f(QStringLiteral("bench.fdb"),
                     {QStringLiteral("create table POLOZKA (ID integer not null primary key, NAZEV varchar(60), "
                                     "DATUM date, CENA numeric(12,2))"),
                      QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                                     "insert into POLOZKA values (:i, 'Položka číslo ' || mod(:i * 7919, %1), "
                                     "dateadd(mod(:i, 3650) day to date '2015-01-01'), mod(:i * 31, 100000) / 100.0); "
                                     "i = i + 1; end end")
                          .arg(kRows)});
    return f;
}

struct Connection {
    db::Database database;
    db::Transaction transaction;
    db::SqlDataSet dataSet;
    Connection()
    {
        fixture().connect(database);
        database.setDefaultTransaction(&transaction);
        database.open();
        dataSet.setDatabase(&database);
        dataSet.setSelectSQL(kSelect + QStringLiteral("\norder by p.ID"));
    }
};

void runDataSet(benchmark::State &state, bool resort)
{
    if (!fixture().error.isEmpty()) {
        state.SkipWithError(fixture().error.toUtf8().constData());
        return;
    }
    Connection c;
    bool descending = false;
    for (auto _ : state) {
        if (resort) {
            descending = !descending;
            c.dataSet.setOrderClause(descending ? QStringLiteral("p.NAZEV desc, p.ID") : QStringLiteral("p.NAZEV, p.ID"));
        }
        c.dataSet.open();
        c.dataSet.fetchAll();
        if (c.dataSet.recordCount() != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(c.dataSet.fieldByName(QStringLiteral("NAZEV"))->asString());
        c.dataSet.close();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Seconds of one isql-fb session that runs the statement `times` times.
double isqlSeconds(const QString &isql, const QByteArray &statement, int times, bool &ok)
{
    QByteArray input = "set heading off;\n";
    for (int i = 0; i < times; ++i)
        input += statement;
    QElapsedTimer timer;
    timer.start();
    // The data set's connection character set, so both convert the same text.
    ok = runIsqlOnce(isql, fixture().path, input, QStringLiteral("WIN1250"));
    return double(timer.nsecsElapsed()) / 1e9;
}

// The yardstick without the cost of starting a process and attaching: one session runs the
// statement once and another runs it 1 + kExtra times; the time of each iteration is the cost
// of one more statement in a session. The session of a single statement is reported beside it.
void runIsql(benchmark::State &state, const QString &orderBy)
{
    constexpr int kExtra = 4;
    if (!fixture().error.isEmpty()) {
        state.SkipWithError(fixture().error.toUtf8().constData());
        return;
    }
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty()) {
        state.SkipWithError("isql-fb not found");
        return;
    }
    const QByteArray statement = (kSelect + QStringLiteral("\norder by ") + orderBy + QStringLiteral(";\n")).toUtf8();
    double oneStatementSessions = 0;
    for (auto _ : state) {
        bool ok1 = false, ok2 = false;
        const double one = isqlSeconds(isql, statement, 1, ok1);
        const double many = isqlSeconds(isql, statement, 1 + kExtra, ok2);
        if (!ok1 || !ok2) {
            state.SkipWithError("isql-fb failed");
            break;
        }
        oneStatementSessions += one;
        state.SetIterationTime(qMax(0.0, (many - one) / kExtra));
    }
    if (state.iterations() > 0)
        state.counters["session_of_one_ms"] = oneStatementSessions * 1000.0 / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_DataSetOpenFetchAll(benchmark::State &state)
{
    runDataSet(state, false);
}

void BM_DataSetResortByOrderBy(benchmark::State &state)
{
    runDataSet(state, true);
}

void BM_IsqlFetchAll(benchmark::State &state)
{
    runIsql(state, QStringLiteral("p.ID"));
}

void BM_IsqlResortByOrderBy(benchmark::State &state)
{
    runIsql(state, QStringLiteral("p.NAZEV desc, p.ID"));
}

BENCHMARK(BM_DataSetOpenFetchAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsqlFetchAll)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DataSetResortByOrderBy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsqlResortByOrderBy)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
