// The stored column layout of the first-generation grid: one KVOR$PARAMS row per user, program
// and grid, through the store both grid generations share.

#include "components/ADBGrid.h"
#include "components/GridLayout.h"
#include "components/GridSettingsStore.h"
#include "platform/data/DataSet.h"

#include <QDialog>
#include <QWidget>

namespace ADBGrid {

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
        const GridSettingsStore::Key key{GridUserLogin, GridProgramCode, GetIdentifiName()};
        if (pSave && FDefaultColumn) {
            GridSettingsStore::DeleteText(*database, key);
        } else if (pSave) {
            GridSettingsStore::SaveText(*database, key, GridLayout::WriteLayout(columns()));
        } else if (const auto stored = GridSettingsStore::LoadText(*database, key)) {
            const auto layout = GridLayout::ReadLayout(*stored);
            if (!layout || !GridLayout::FitsDataSet(*layout, ds)) {
                qWarning("Stored column layout of %s is not readable or shows none of the fields; the designed columns stay",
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
