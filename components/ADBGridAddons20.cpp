/*
 * Links the second-generation grid to the marking engine of the first generation and to the stored
 * column settings. TGridGlobalProperties answers which database, user and program apply, falling
 * back to module defaults; the marking class and the column manager class both ask it through the
 * grid. A load of the column layout first remembers the designed columns, then reads the stored
 * text and fits it to them. Saving and deleting need such a load before them, because it sets the
 * name they work under. Layout failures are handed to the grid for display.
 */
#include "components/ADBGridAddons20.h"

#include "components/ADBGrid20.h"
#include "components/GridLayout.h"
#include "components/GridSettingsStore.h"
#include "components/fColumnManager.h"
#include "platform/core/Exception.h"
#include "platform/data/DataSet.h"
#include "platform/data/ErrorText.h"
#include "platform/data/Query.h"
#include "platform/dialogs/MessageBox.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace ADBGridAddons20 {

// These are references to the first generation's variables, so a change made through either
// namespace is seen by both grids.
bool &SelectionEnabled = ADBGridAddons::SelectionEnabled;
QColor &SelectedRowColor = ADBGridAddons::SelectedRowColor;
int &ToggleMarkImageIndex = ADBGridAddons::ToggleMarkImageIndex;
int &MarkAllImageIndex = ADBGridAddons::MarkAllImageIndex;
int &UnmarkAllImageIndex = ADBGridAddons::UnmarkAllImageIndex;
bool ColManagerEnabled = true;
QString DefaultUserLogin;
QString DefaultKodProg;
QPointer<db::Database> DefaultDatabase;

// Afterwards a grid without its own login or program gets empty texts, which also turns its column
// manager off.
void Finalize()
{
    DefaultUserLogin.clear();
    DefaultKodProg.clear();
}

// ---------------------------------------------------------------------------------------------

TSelectionProperties::TSelectionProperties(ADBGrid20::TADBGrid20 *AOwner)
    : ADBGridAddons::TSelectionProperties(AOwner), fvGrid(AOwner)
{
    // The lambda asks the grid at each use, so a login changed later is followed and KvorGlobal()
    // is not needed during construction. With this source set, the base class does not read
    // SelectionUserLogin.
    UserLoginSource = [AOwner] { return AOwner->KvorGlobal()->p_UserLogin(); };
}

bool TSelectionProperties::IsSelected(const TAColumn *pColumn) const
{
    db::DataSet *ds = fvGrid->dataSet();
    if (!pColumn || !ds)
        return false;
    return ADBGridAddons::TSelectionProperties::IsSelected(ds->findField(pColumn->fieldName));
}

// The tool bar is not passed in: it is the parent widget of ToolButton, so that button must
// already sit on a bar.
bool TSelectionProperties::AddMenuControls(bool pToolBar, bool pMainMenu)
{
    QToolBar *bar = ToolButton ? qobject_cast<QToolBar *>(ToolButton->parentWidget()) : nullptr;
    // Only a request for the tool bar alone fails here; when the menu is wanted too, the call goes
    // on with a null bar.
    if (pToolBar && !bar && !pMainMenu)
        return false;
    return ADBGridAddons::TSelectionProperties::AddMenuControls(pToolBar ? bar : nullptr,
                                                                pMainMenu ? PolozkaMenu.data() : nullptr);
}

// ---------------------------------------------------------------------------------------------

TGridGlobalProperties::TGridGlobalProperties(ADBGrid20::TADBGrid20 *AOwner) : QObject(AOwner), fvOwner(AOwner) {}

// Copies the raw values, empty ones included, so the copy keeps falling back to the defaults. The
// owner stays: p_Database() still asks this object's own grid first.
void TGridGlobalProperties::Assign(const TGridGlobalProperties &source)
{
    UserLogin = source.UserLogin;
    KodProg = source.KodProg;
    Database = source.Database;
}

db::Database *TGridGlobalProperties::p_Database() const
{
    if (auto *ds = qobject_cast<db::SqlDataSet *>(fvOwner->dataSet()); ds && ds->database())
        return ds->database();
    // Both remaining candidates are QPointers, so a database already destroyed reads as null and
    // is never returned dangling.
    if (Database)
        return Database;
    return DefaultDatabase;
}

db::Query *TGridGlobalProperties::p_CreateQuery() const
{
    db::Database *database = p_Database();
    if (!database)
        return nullptr;
    auto *query = new db::Query(fvOwner);
    query->setDatabase(database);
    return query;
}

// ---------------------------------------------------------------------------------------------

TColManagerProperties::TColManagerProperties(ADBGrid20::TADBGrid20 *AOwner) : QObject(AOwner), fvOwner(AOwner) {}

// Login and program are parts of the store key, so no layout is kept while either is empty. An
// open connection is not required here; p_Store tests that itself.
bool TColManagerProperties::p_PouzijColumnManager() const
{
    const TGridGlobalProperties *g = fvOwner->KvorGlobal();
    return Pouzij && ColManagerEnabled && g->p_Database() && !g->p_UserLogin().isEmpty() && !g->p_KodProg().isEmpty();
}

QString TColManagerProperties::p_SettingsName(const QString &pExpansionName) const
{
    return fvOwner->SettingsName(pExpansionName);
}

void TColManagerProperties::p_MemoryColumnStream()
{
    fvDefaultStream = fvOwner->Columns().SaveToStream();
}

// The designed layout is remembered only when a load brings a new name. Loading "A" twice takes
// one snapshot: at the second load the columns may already carry the user's layout, which must not
// become the designed one.
void TColManagerProperties::p_LoadOrSaveColumnParams(bool pSave, const QString &pExpansionName)
{
    const QString name = p_SettingsName(pExpansionName);
    if (!pSave && name != fvMemoryNazev) {
        fvMemoryNazev = name;
        p_MemoryColumnStream();
    }
    p_Store(pSave ? Store::Save : Store::Load);
}

void TColManagerProperties::p_Store(Store what)
{
    // Before the first load there is no name to store under, nor a user's layout to keep.
    if (!p_PouzijColumnManager() || fvMemoryNazev.isEmpty())
        return;
    db::Database *database = fvOwner->KvorGlobal()->p_Database();
    // A closed database is passed over quietly, without a failure message.
    if (!database || !database->connected())
        return;
    const GridSettingsStore::Key key{fvOwner->KvorGlobal()->p_UserLogin(), fvOwner->KvorGlobal()->p_KodProg(),
                                     fvMemoryNazev};
    const char *verb = what == Store::Load ? "načítání" : what == Store::Save ? "ukládání" : "mazání";
    try {
        switch (what) {
        case Store::Load:
            if (const auto text = GridSettingsStore::LoadText(*database, key)) {
                // Another grid's layout, or one from before a program update, is fitted to this
                // grid: no designed column is lost.
                const auto stored = GridLayout::ReadLayout(*text);
                // Text that ReadLayout cannot read is not fitted; it goes to LoadFromStream as it
                // is, which then accepts it or gives the reason. With no stored entry the columns
                // stay untouched.
                const auto fitted = stored ? GridLayout::FitLayout(*stored, designedColumns(), fvOwner->dataSet(),
                                                                   GridLayout::MaxColumnWidth(fvOwner))
                                           : std::nullopt;
                QString reason;
                if (!fvOwner->Columns().LoadFromStream(fitted ? GridLayout::WriteLayout(*fitted, true) : *text, &reason))
                    throw Exception(reason);
            }
            break;
        case Store::Save: {
            // The columns of fields this data set lacks keep what is stored for them now.
            const auto text = GridSettingsStore::LoadText(*database, key);
            // A missing or unreadable entry counts as an empty list, so a first save takes the
            // same path as later ones.
            const auto stored = text ? GridLayout::ReadLayout(*text) : std::nullopt;
            const QList<grid::Column> kept = GridLayout::Merged(
                fvFormerColumns, stored.value_or(QList<grid::Column>()), [](const grid::Column &) { return true; });
            GridSettingsStore::SaveText(*database, key,
                                        GridLayout::WriteLayout(GridLayout::ForSaving(fvOwner->columns(), designedColumns(),
                                                                                      kept, fvOwner->dataSet()),
                                                                true));
            break;
        }
        case Store::Delete: GridSettingsStore::DeleteText(*database, key); break;
        }
    } catch (const std::exception &) {
        fvOwner->ShowDataFailure(QStringLiteral("Chyba při %1 nastavení gridu!").arg(QString::fromUtf8(verb)),
                                 std::current_exception());
    }
}

// Called again and again, this gathers columns over several changes of fields, passing the newest
// ones first. Before the first load nothing is gathered, since the columns hold no loaded user
// layout yet.
void TColManagerProperties::p_ColumnsFollowedFields(const QList<grid::Column> &former)
{
    if (!fvMemoryNazev.isEmpty())
        fvFormerColumns = GridLayout::Merged(former, fvFormerColumns, [](const grid::Column &) { return true; });
}

QList<grid::Column> TColManagerProperties::designedColumns() const
{
    return GridLayout::ReadLayout(fvDefaultStream).value_or(QList<grid::Column>());
}

// The key holds user, program and a fixed name but no grid name, so column managers of one program
// share one size.
void TColManagerProperties::LoadWindowSize(QWidget *window)
{
    db::Database *database = fvOwner->KvorGlobal()->p_Database();
    if (!database)
        return;
    const QString user = fvOwner->KvorGlobal()->p_UserLogin(), prog = fvOwner->KvorGlobal()->p_KodProg();
    try {
        const auto h = GridSettingsStore::LoadInt(*database, {user, prog, QStringLiteral("Height")});
        const auto w = GridSettingsStore::LoadInt(*database, {user, prog, QStringLiteral("Width")});
        // Height and width are judged separately: 600 is applied, while 0, 100000 or a missing
        // value leaves that side as designed. The limit also keeps the cast to int in range.
        if (h && *h > 0 && *h < 100000)
            window->resize(window->width(), int(*h));
        if (w && *w > 0 && *w < 100000)
            window->resize(int(*w), window->height());
    } catch (...) {
        // The window keeps its designed size; a lost connection (the grid's data close with it)
        // is told.
        fvOwner->ReportConnectionLoss(std::current_exception());
    }
}

// Failures are dropped here, so a size that cannot be stored does not stop the caller from storing
// or deleting the layout next.
void TColManagerProperties::SaveWindowSize(QWidget *window)
{
    db::Database *database = fvOwner->KvorGlobal()->p_Database();
    if (!database)
        return;
    const QString user = fvOwner->KvorGlobal()->p_UserLogin(), prog = fvOwner->KvorGlobal()->p_KodProg();
    try {
        GridSettingsStore::SaveInt(*database, {user, prog, QStringLiteral("Height")}, window->height());
        GridSettingsStore::SaveInt(*database, {user, prog, QStringLiteral("Width")}, window->width());
    } catch (...) {
    }
}

int TColManagerProperties::p_ZobrazColumnManager()
{
    TfrmColumnManager manager(fvOwner, fvOwner);
    if (QWidget *b = manager.findChild<QWidget *>(QStringLiteral("btnDefault")))
        b->setVisible(!fvDefaultStream.isEmpty());
    LoadWindowSize(&manager);
    const int result = manager.showModal();
    // p_Store saves the grid's own columns, so the manager must have applied the user's changes to
    // the grid before closing with OK. A plain Cancel stores neither size nor layout.
    if (result == forms::mrOk) {
        SaveWindowSize(&manager);
        p_Store(Store::Save);
    } else if (manager.fvDefault) {
        // The manager asks for the designed layout by closing with Cancel and its flag set.
        QString reason;
        fvOwner->Columns().LoadFromStream(fvDefaultStream, &reason);
        SaveWindowSize(&manager);
        // The entry is deleted rather than overwritten, so the next load finds nothing and leaves
        // the columns as they stand.
        p_Store(Store::Delete);
    }
    return result;
}

} // namespace ADBGridAddons20
