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

QList<grid::Column> TADBGrid::OwnColumns() const
{
    return OwnColumnsOf(columns());
}

QList<grid::Column> TADBGrid::OwnColumnsOf(QList<grid::Column> out) const
{
    // The sort arrow and the typed search show in a title for a while; the title is the column's.
    if (FColNum >= 0 && FColNum < out.size() && !FFindTitle.isEmpty())
        out[FColNum].title = FFindTitle;
    if (FOldSortIndex >= 0 && FOldSortIndex < out.size() && !fOldTitle.isNull()) {
        out[FOldSortIndex].title = fOldTitle;
        out[FOldSortIndex].titleAlignment = FOldAlignment;
    }
    return out;
}

bool TADBGrid::LayoutAsLoaded() const
{
    return fvLoadedColumns && !FDefaultColumn && !fvChangedOnFormerFields
           && GridLayout::SameLayout(OwnColumns(), *fvLoadedColumns);
}

void TADBGrid::columnsFollowedFields(const QList<grid::Column> &former)
{
    const QList<grid::Column> own = OwnColumnsOf(former);
    if (fvLoadedColumns && !GridLayout::SameLayout(own, *fvLoadedColumns))
        fvChangedOnFormerFields = true;
    // What the user set on the former fields is kept for the save.
    if (fvLayoutRead)
        fvFormerColumns = GridLayout::Merged(own, fvFormerColumns, [](const grid::Column &) { return true; });
    fvLeftColumns.Remember(own);
    // The data set is not done opening yet; the columns are set up once it is (dataSetChanged).
    fvFollowedFields = true;
}

void TADBGrid::SetUpFollowedColumns()
{
    fvFollowedFields = false;
    if (columnsDesigned())
        return;
    auto setUp = fvLeftColumns.For(columns());
    if (!setUp && fvStoredLayout) {
        // At loading the stored layout is fitted over columns the showing had stretched.
        if (fvLayoutLoaded)
            StretchColumns();
        setUp = GridLayout::FitLayout(*fvStoredLayout, columns(), dataSet(), GridLayout::MaxColumnWidth(this));
    }
    if (setUp)
        setFollowingColumns(*setUp);
    // The titles the sort arrow and the typed search altered were the former columns'; the
    // columns at their places now show their own.
    FOldSortIndex = -1;
    fOldTitle = QString();
    FHotText.clear();
    if (FColNum >= 0 && FColNum < columnCount() && !FFindTitle.isEmpty())
        FFindTitle = column(FColNum).title;
    // What the grid set up itself is as loaded: a window the user left alone writes nothing.
    if (fvLoadedColumns && !fvChangedOnFormerFields)
        fvLoadedColumns = OwnColumns();
    // Stretched as at the first showing (which stretches a grid not shown yet).
    if (fvLayoutLoaded)
        StretchColumns();
}

void TADBGrid::SaveColumnParamsNow()
{
    // A grid left as its layout was loaded writes nothing on its way out: another window of the
    // same form may have stored a change since.
    if (LayoutAsLoaded())
        return;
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
            if (FDefaultColumn) {
                GridSettingsStore::DeleteText(*database, key);
                return;
            }
            // The columns of fields this data set lacks keep what is stored for them now.
            const auto text = GridSettingsStore::LoadText(*database, key);
            const auto stored = text ? GridLayout::ReadLayout(*text) : std::nullopt;
            const QList<grid::Column> own = OwnColumns();
            const QList<grid::Column> kept = GridLayout::Merged(fvFormerColumns, stored.value_or(QList<grid::Column>()),
                                                                [](const grid::Column &) { return true; });
            GridSettingsStore::SaveText(*database, key,
                                        GridLayout::WriteLayout(GridLayout::ForSaving(own, fvDesignedColumns, kept, ds)));
            fvLoadedColumns = own;
            fvChangedOnFormerFields = false;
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
        const auto layout = stored ? GridLayout::ReadLayout(*stored) : std::nullopt;
        fvStoredLayout = layout;
        const auto fitted =
            layout ? GridLayout::FitLayout(*layout, fvDesignedColumns, ds, GridLayout::MaxColumnWidth(this)) : std::nullopt;
        if (stored && !fitted)
            qWarning("Stored column layout of %s is not readable or shows none of the fields; the designed columns stay",
                     qPrintable(GetIdentifiName()));
        if (fitted)
            setColumns(*fitted);
        fvLoadedColumns = OwnColumns();
        fvChangedOnFormerFields = false;
    } catch (...) {
        // The designed columns stay; a load that lost the connection (and the grid's data with
        // it) is told.
        if (!pSave)
            ReportIfConnectionLost();
    }
}

} // namespace ADBGrid
