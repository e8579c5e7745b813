#pragma once

// Companions of the second-generation grid: its column settings, record marking, the stored
// column layout and the settings' owner (database, user, program). Marking and the layout
// store are the ones of the first generation behind thin front ends.

#include "components/ADBGridAddons.h"
#include "platform/grid/DataGrid.h"

#include <QPointer>

namespace db {
class Database;
class Query;
}

namespace ADBGrid20 {
class TADBGrid20;
}

namespace ADBGridAddons20 {

// Marking is one engine for both generations, so these settings are shared with it.
extern bool &SelectionEnabled;
extern QColor &SelectedRowColor;
extern int &ToggleMarkImageIndex;
extern int &MarkAllImageIndex;
extern int &UnmarkAllImageIndex;
extern bool ColManagerEnabled;
extern QString DefaultUserLogin;
extern QString DefaultKodProg;
extern QPointer<db::Database> DefaultDatabase;

// Clears the module's texts (at shutdown).
void Finalize();

// The grid's column: the platform column carries AllowResize, WordWrap, UserVisible and
// DefaultVisible, so every copy of a column (the column manager's too) keeps them.
using TAColumn = grid::Column;
// The width may change: visible and AllowResize.
inline bool p_JeMozneZmenitSirku(const TAColumn &c)
{
    return c.visible && c.allowResize;
}

using TSloupecAHodnota = ADBGridAddons::TSloupecAHodnota;

class TSelectionProperties : public ADBGridAddons::TSelectionProperties {
    Q_OBJECT
public:
    explicit TSelectionProperties(ADBGrid20::TADBGrid20 *AOwner);
    // The marked state of the drawn (or current) record, read through the column's data set.
    bool IsSelected(const TAColumn *pColumn) const;
    bool AddMenuControls(bool pToolBar, bool pMainMenu);

private:
    ADBGrid20::TADBGrid20 *fvGrid;
};

class TGridGlobalProperties : public QObject {
    Q_OBJECT
public:
    explicit TGridGlobalProperties(ADBGrid20::TADBGrid20 *AOwner);
    void Assign(const TGridGlobalProperties &source);

    // The database of the grid's settings: the data set's, else Database, else DefaultDatabase.
    db::Database *p_Database() const;
    // A new query on that database, owned by the grid; none without a database.
    db::Query *p_CreateQuery() const;
    QString p_KodProg() const { return KodProg.isEmpty() ? DefaultKodProg : KodProg; }
    QString p_UserLogin() const { return UserLogin.isEmpty() ? DefaultUserLogin : UserLogin; }

    QString UserLogin;
    QString KodProg;
    QPointer<db::Database> Database;

private:
    ADBGrid20::TADBGrid20 *fvOwner;
};

class TColManagerProperties : public QObject {
    Q_OBJECT
public:
    explicit TColManagerProperties(ADBGrid20::TADBGrid20 *AOwner);
    void Assign(const TColManagerProperties &source) { Pouzij = source.Pouzij; }

    bool p_PouzijColumnManager() const;
    void p_LoadOrSaveColumnParams(bool pSave, const QString &pExpansionName = QString());
    void p_MemoryColumnStream();
    // Shows the column manager; its result (OK, or Cancel also after a default-layout request).
    int p_ZobrazColumnManager();
    // The grid's settings name with the suffix.
    QString p_SettingsName(const QString &pExpansionName) const;
    const QString &MemoryNazev() const { return fvMemoryNazev; }
    const QString &DefaultStream() const { return fvDefaultStream; }
    // The grid's undesigned columns were made again for other fields: what the user set on the
    // former ones is kept for the save.
    void p_ColumnsFollowedFields(const QList<grid::Column> &former);

    bool Pouzij = true;

private:
    enum class Store { Load, Save, Delete };
    void p_Store(Store what);
    // The layout the grid had before its first load (fvDefaultStream), as columns.
    QList<grid::Column> designedColumns() const;
    void LoadWindowSize(QWidget *window);
    void SaveWindowSize(QWidget *window);

    ADBGrid20::TADBGrid20 *fvOwner;
    QString fvMemoryNazev;
    QString fvDefaultStream;
    QList<grid::Column> fvFormerColumns;
};

} // namespace ADBGridAddons20
