// The stored column layout of the first-generation grid: one KVOR$PARAMS row per user, program
// and grid, written in a short transaction of its own.

#include "components/ADBGrid.h"
#include "components/GridLayout.h"
#include "platform/data/DataSet.h"
#include "platform/data/Query.h"

#include <QDialog>
#include <QWidget>

namespace ADBGrid {

namespace {
const QString kSection = QStringLiteral("GRIDCOLUMN");
const QString kDataType = QStringLiteral("M");
const QString kWhere = QStringLiteral(
    "where (UZIV=:UZIV) and (KOD_PROG=:KOD_PROG) and (SEKCE=:SEKCE) and (NAZEV=:NAZEV) and (DATATYP=:DATATYP)");
} // namespace

bool TADBGrid::CanPersistLayout() const
{
    return FAllowColumnManager && !GridUserLogin.isEmpty() && !GridProgramCode.isEmpty();
}

QString TADBGrid::GetIdentifiName()
{
    if (FIdentifiName.isEmpty()) {
        QString owner;
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (w->isWindow() || w->inherits("QFrame") || w->property("isFrame").toBool()) {
                if (w->isWindow() || w->property("isFrame").toBool()) {
                    owner = w->objectName();
                    break;
                }
            }
        }
        FIdentifiName = owner + QLatin1Char('_') + objectName();
        if (!FGridAddName.isEmpty())
            FIdentifiName += QLatin1Char('_') + FGridAddName;
    }
    return FIdentifiName;
}

void TADBGrid::LoadOrSaveColumnParams(bool pSave)
{
    if (!CanPersistLayout())
        return;
    db::SqlDataSet *ds = sqlDataSet();
    db::Database *database = ds ? ds->database() : nullptr;
    if (!database || !database->connected())
        return;
    try {
        if (!pSave)
            FIdentifiName.clear();
        db::Transaction tr;
        tr.setDefaultDatabase(database);
        db::Query q;
        q.setDatabase(database);
        q.setTransaction(&tr);
        if (pSave && FDefaultColumn)
            q.setSQL(QStringLiteral("delete from KVOR$PARAMS\r\n") + kWhere);
        else if (pSave)
            q.setSQL(QStringLiteral("update or insert into KVOR$PARAMS (UZIV,KOD_PROG,SEKCE,NAZEV,DATATYP,VALUE_M)\r\n"
                                    "values (:UZIV,:KOD_PROG,:SEKCE,:NAZEV,:DATATYP,:VALUE_M)"));
        else
            q.setSQL(QStringLiteral("select VALUE_M from KVOR$PARAMS\r\n") + kWhere);
        q.setParamIfPresent(QStringLiteral("UZIV"), GridUserLogin);
        q.setParamIfPresent(QStringLiteral("KOD_PROG"), GridProgramCode);
        q.setParamIfPresent(QStringLiteral("SEKCE"), kSection);
        q.setParamIfPresent(QStringLiteral("NAZEV"), GetIdentifiName());
        q.setParamIfPresent(QStringLiteral("DATATYP"), kDataType);
        if (pSave && !FDefaultColumn)
            q.setParamIfPresent(QStringLiteral("VALUE_M"), GridLayout::WriteLayout(columns()));
        tr.startTransaction();
        q.execQuery();
        QVariant stored;
        if (!pSave && !q.eof())
            stored = q.field(0)->value();
        q.close();
        tr.commit();
        if (!pSave && stored.isValid() && !stored.isNull()) {
            const auto layout = GridLayout::ReadLayout(stored.toString());
            if (!layout) {
                qWarning("Stored column layout of %s is not readable; the designed columns stay",
                         qPrintable(GetIdentifiName()));
                return;
            }
            setColumns(*layout);
        }
    } catch (...) {
        // The designed columns stay.
    }
}

} // namespace ADBGrid
