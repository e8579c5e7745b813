#include "components/GridSettingsStore.h"

#include "platform/data/DataError.h"
#include "platform/data/Database.h"
#include "platform/data/Query.h"

namespace GridSettingsStore {

namespace {

const QString kWhere = QStringLiteral(
    "where (UZIV=:UZIV) and (KOD_PROG=:KOD_PROG) and (SEKCE=:SEKCE) and (NAZEV=:NAZEV) and (DATATYP=:DATATYP)");

// The table refused a row for its key (isc_unique_key_violation).
bool keyViolation(const db::FirebirdError &e)
{
    return e.hasCode(335544665) && e.message().contains(QLatin1String("on table \"KVOR$PARAMS\""));
}

// How long a save waits for another session's save of the same row to end.
constexpr int kLockWaitSeconds = 5;

// Runs one statement with the key's parameters; read receives the open query of a select.
// againOnKeyRace: a save waits for another save of the same row, and an "update or insert" that
// lost the race for a new row to it runs once more, and then updates the row the other committed.
// Without the wait the server refuses the row while the other's is not yet committed, and the
// second run would meet it again.
template <typename Read>
void run(db::Database &database, const Key &key, const QString &sql, const QString &dataType, const QVariant &value,
         Read read, bool againOnKeyRace = false)
{
    db::Transaction tr;
    tr.setDefaultDatabase(&database);
    if (againOnKeyRace)
        tr.setLockTimeout(kLockWaitSeconds);
    db::Query q;
    q.setDatabase(&database);
    q.setTransaction(&tr);
    q.setSQL(sql);
    q.setParamIfPresent(QStringLiteral("UZIV"), key.user);
    q.setParamIfPresent(QStringLiteral("KOD_PROG"), key.program);
    q.setParamIfPresent(QStringLiteral("SEKCE"), QStringLiteral("GRIDCOLUMN"));
    q.setParamIfPresent(QStringLiteral("NAZEV"), key.name);
    q.setParamIfPresent(QStringLiteral("DATATYP"), dataType);
    q.setParamIfPresent(QStringLiteral("VALUE_M"), value);
    q.setParamIfPresent(QStringLiteral("VALUE_I"), value);
    tr.startTransaction();
    try {
        try {
            q.execQuery();
        } catch (const db::FirebirdError &e) {
            if (!againOnKeyRace || !keyViolation(e))
                throw;
            q.execQuery();
        }
        read(q);
        q.close();
        tr.commit();
    } catch (...) {
        try {
            q.close();
            tr.rollback();
        } catch (...) {
        }
        throw;
    }
}

std::optional<QVariant> load(db::Database &database, const Key &key, const QString &column, const QString &dataType)
{
    std::optional<QVariant> out;
    run(database, key, QStringLiteral("select %1 from KVOR$PARAMS\r\n").arg(column) + kWhere, dataType, QVariant(),
        [&out](db::Query &q) {
            if (!q.eof() && !q.field(0)->isNull())
                out = q.field(0)->value();
        });
    return out;
}

void save(db::Database &database, const Key &key, const QString &column, const QString &dataType,
          const QVariant &value)
{
    run(database, key,
        QStringLiteral("update or insert into KVOR$PARAMS (UZIV,KOD_PROG,SEKCE,NAZEV,DATATYP,%1)\r\n"
                       "values (:UZIV,:KOD_PROG,:SEKCE,:NAZEV,:DATATYP,:%1)")
            .arg(column),
        dataType, value, [](db::Query &) {}, true);
}

} // namespace

std::optional<QString> LoadText(db::Database &database, const Key &key)
{
    const auto v = load(database, key, QStringLiteral("VALUE_M"), QStringLiteral("M"));
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

void SaveText(db::Database &database, const Key &key, const QString &text)
{
    save(database, key, QStringLiteral("VALUE_M"), QStringLiteral("M"), text);
}

void DeleteText(db::Database &database, const Key &key)
{
    run(database, key, QStringLiteral("delete from KVOR$PARAMS\r\n") + kWhere, QStringLiteral("M"), QVariant(),
        [](db::Query &) {});
}

std::optional<qint64> LoadInt(db::Database &database, const Key &key)
{
    const auto v = load(database, key, QStringLiteral("VALUE_I"), QStringLiteral("I"));
    return v ? std::optional<qint64>(v->toLongLong()) : std::nullopt;
}

void SaveInt(db::Database &database, const Key &key, qint64 value)
{
    save(database, key, QStringLiteral("VALUE_I"), QStringLiteral("I"), value);
}

} // namespace GridSettingsStore
