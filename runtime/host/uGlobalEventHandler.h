#pragma once

// The host handler: a host program registers its program code and the callbacks through which
// library code asks for the current user, the database and the required-field colour, and may
// give two subject pickers. Library code asks TGeh instead of knowing its host.

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

namespace db {
class Database;
class SqlDataSet;
class Query;
} // namespace db

using TGehGetString = std::function<void(QString &pString)>;
using TGehGetColor = std::function<void(QColor &pColor)>;
using TGehGetDatabase = std::function<void(db::Database *&pDb)>;
using TGehLovSubjekt = std::function<void(qint64 &pIdSub, const QString &pFiltr)>;
// Fills the list with the picked subjects; an empty list means nothing was picked.
using TGehLovSubjektList = std::function<void(QList<qint64> &pIdSub, const QString &pFiltr)>;

class TGeh {
public:
    TGeh() = delete;

    // Raises Exception for a missing code or callback, in the order code, colour, user, database.
    static void p_Inicialization(const QString &pKodProg, TGehGetDatabase pGetDb, TGehGetString pGetUserLogin,
                                 TGehGetColor pGetColorRequired);

    static QString KodProg(bool pException);
    static QString UserLogin(bool pException);
    static db::Database *Database(bool pException);
    // A new data set or query with its own transaction, both owned by the host's database.
    static db::SqlDataSet *DataSet(bool pException);
    static db::Query *Query(bool pException);
    static bool LovSubjekt(qint64 &pIdSub, const QString &pFiltr, bool pException);
    static bool LovSubjektList(QList<qint64> &pIdSub, const QString &pFiltr, bool pException);
    static bool IsLovSubjektList();
    static bool ProgIsMavet8();

    // The host assigns the pickers directly; an empty function clears one.
    static void SetLovSubjekt(TGehLovSubjekt picker);
    static void SetLovSubjektList(TGehLovSubjektList picker);

    // Module start-up: an empty registration.
    static void Initialize();
};
