#pragma once

// Small pieces the users modules share.

#include <QString>

#include <exception>

namespace db {
class Database;
}

namespace users {

// The message of an exception as the boxes show it.
QString messageOf(const std::exception &e);

// Two texts equal without regard to case (two empty texts too).
inline bool sameText(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Given, connected, with an active default transaction.
bool dbReady(db::Database *pDB);

} // namespace users
