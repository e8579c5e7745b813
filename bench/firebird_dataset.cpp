// A data set of 100,000 rows from an embedded Firebird database: opening it and fetching every
// row, and sorting it again by rewriting its ORDER BY; beside each, the same statement run by
// the server's own command-line client (isql-fb) in the same run, as the yardstick.

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"

#include "bench/IsqlRun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kRows = 100000;
const QString kSelect = QStringLiteral("select p.ID, p.NAZEV, p.DATUM, p.CENA from POLOZKA p");

struct Fixture {
    QTemporaryDir dir;
    QString path;
    QString error;

    Fixture()
    {
        path = dir.filePath(QStringLiteral("bench.fdb"));
        try {
            db::Database d;
            d.setDatabaseName(path);
            d.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=bench"), QStringLiteral("lc_ctype=WIN1250")});
            db::Database::CreateOptions o;
            o.user = QStringLiteral("SYSDBA");
            o.password = QStringLiteral("bench");
            d.createDatabase(o);
            db::Transaction t;
            d.setDefaultTransaction(&t);
            t.startTransaction();
            db::Query q;
            q.setDatabase(&d);
            q.setSQL(QStringLiteral("create table POLOZKA (ID integer not null primary key, NAZEV varchar(60), DATUM date, "
                                    "CENA numeric(12,2))"));
            q.execQuery();
            t.commitRetaining();
            q.setSQL(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                                    "insert into POLOZKA values (:i, 'Položka číslo ' || mod(:i * 7919, %1), "
                                    "dateadd(mod(:i, 3650) day to date '2015-01-01'), mod(:i * 31, 100000) / 100.0); "
                                    "i = i + 1; end end")
                         .arg(kRows));
            q.execQuery();
            t.commit();
            d.close();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

struct Connection {
    db::Database database;
    db::Transaction transaction;
    db::SqlDataSet dataSet;
    Connection()
    {
        database.setDatabaseName(fixture().path);
        database.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=bench"), QStringLiteral("lc_ctype=WIN1250")});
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

void runIsql(benchmark::State &state, const QString &orderBy)
{
    if (!fixture().error.isEmpty()) {
        state.SkipWithError(fixture().error.toUtf8().constData());
        return;
    }
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty()) {
        state.SkipWithError("isql-fb not found");
        return;
    }
    const QByteArray input = (QStringLiteral("set heading off;\n") + kSelect + QStringLiteral("\norder by ") + orderBy +
                              QStringLiteral(";\n"))
                                 .toUtf8();
    for (auto _ : state) {
        if (!runIsqlOnce(isql, fixture().path, input))
            state.SkipWithError("isql-fb failed");
    }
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
BENCHMARK(BM_IsqlFetchAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DataSetResortByOrderBy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsqlResortByOrderBy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
