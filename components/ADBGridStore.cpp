// The stored column layout of the first-generation grid: one KVOR$PARAMS row per user, program
// and grid, through the store both grid generations share.

#include "components/ADBGrid.h"
#include "components/GridLayout.h"
#include "components/GridSettingsStore.h"
#include "platform/data/DataSet.h"

namespace ADBGrid {

bool TADBGrid::CanPersistLayout() const
{
    return FAllowColumnManager && !GridUserLogin.isEmpty() && !GridProgramCode.isEmpty();
}

QString TADBGrid::GetIdentifiName()
{
    if (FIdentifiName.isEmpty())
        FIdentifiName = SettingsName(FGridAddName);
    return FIdentifiName;
}

void TADBGrid::SaveColumnParamsNow()
{
    // Store failures are ignored, and nothing may leave a destructor or a signal.
    try {
        LoadOrSaveColumnParams(true);
    } catch (...) {
    }
}

void TADBGrid::LoadOrSaveColumnParams(bool pSave)
{
    // A grid that never read its stored layout has nothing of the user's to save: its designed
    // columns would overwrite what the user stored.
    if (!CanPersistLayout() || (pSave && !fvLayoutRead))
        return;
    db::SqlDataSet *ds = sqlDataSet();
    db::Database *database = ds ? ds->database() : nullptr;
    if (!database || !database->connected())
        return;
    try {
        if (pSave) {
            const GridSettingsStore::Key key{GridUserLogin, GridProgramCode, GetIdentifiName()};
            if (FDefaultColumn)
                GridSettingsStore::DeleteText(*database, key);
            else
                GridSettingsStore::SaveText(*database, key,
                                            GridLayout::WriteLayout(GridLayout::WithDesignedHidden(columns(), fvDesignedColumns)));
            return;
        }
        FIdentifiName.clear();
        const GridSettingsStore::Key key{GridUserLogin, GridProgramCode, GetIdentifiName()};
        const auto stored = GridSettingsStore::LoadText(*database, key);
        if (!fvLayoutRead)
            fvDesignedColumns = columns().isEmpty() ? defaultColumns() : columns();
        fvLayoutRead = true;
        // From now on the layout is saved whenever it can last be: before the connection
        // closes (a host may close it, or destroy it, before the window's children go).
        if (fvLayoutDatabase != database) {
            if (fvLayoutDatabase)
                disconnect(fvLayoutDatabase, &db::Database::aboutToClose, this, &TADBGrid::SaveColumnParamsNow);
            fvLayoutDatabase = database;
            connect(database, &db::Database::aboutToClose, this, &TADBGrid::SaveColumnParamsNow);
        }
        if (!stored)
            return;
        const auto layout = GridLayout::ReadLayout(*stored);
        const auto fitted = layout ? GridLayout::FitLayout(*layout, fvDesignedColumns, ds) : std::nullopt;
        if (!fitted) {
            qWarning("Stored column layout of %s is not readable or shows none of the fields; the designed columns stay",
                     qPrintable(GetIdentifiName()));
            return;
        }
        setColumns(*fitted);
    } catch (...) {
        // The designed columns stay.
    }
}

} // namespace ADBGrid
