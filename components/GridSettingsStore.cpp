#include "components/GridSettingsStore.h"

#include "platform/data/Database.h"
#include "platform/data/Query.h"

namespace GridSettingsStore {

namespace {

const QString kWhere = QStringLiteral(
    "where (UZIV=:UZIV) and (KOD_PROG=:KOD_PROG) and (SEKCE=:SEKCE) and (NAZEV=:NAZEV) and (DATATYP=:DATATYP)");

// Runs one statement with the key's parameters; read receives the open query of a select.
template <typename Read>
void run(db::Database &database, const Key &key, const QString &sql, const QString &dataType, const QVariant &value,
         Read read)
{
    db::Transaction tr;
    tr.setDefaultDatabase(&database);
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
        q.execQuery();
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
        dataType, value, [](db::Query &) {});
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
