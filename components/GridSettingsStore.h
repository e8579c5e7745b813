#pragma once

// The per-user grid settings in KVOR$PARAMS (section "GRIDCOLUMN"): a layout text in VALUE_M
// under the grid's settings name, and integers in VALUE_I. Every call runs in a short
// transaction of its own, so a host's pending work in the shared transactions is untouched.
// Failures are thrown.

#include <QString>

#include <optional>

namespace db {
class Database;
}

namespace GridSettingsStore {

struct Key {
    QString user;
    QString program;
    QString name;
};

std::optional<QString> LoadText(db::Database &database, const Key &key);
void SaveText(db::Database &database, const Key &key, const QString &text);
void DeleteText(db::Database &database, const Key &key);
std::optional<qint64> LoadInt(db::Database &database, const Key &key);
void SaveInt(db::Database &database, const Key &key, qint64 value);

} // namespace GridSettingsStore
