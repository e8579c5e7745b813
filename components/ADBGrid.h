/*
 * Extends the base data grid through its drawing, title, resize and data set hooks and keeps the
 * state those hooks share. Options that need no follow-up work are stored by inline setters. The
 * private fields fall into groups for finding, sorting and the column layout; the layout group has
 * flags of its own, so that nothing is saved before a layout was read. A host works with the grid
 * through the properties and the std::function events, which may be left empty.
 */
#pragma once

// The first-generation data grid: stretched columns, sorting on the server by a title click,
// record marking, a stored column layout, finding by typing and the developer key commands.

#include "components/ADBGridAddons.h"
#include "components/AKvorDbGrid.h"
#include "components/GridLayout.h"

#include <QPointer>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QToolButton;

namespace db {
// Nothing in this header needs the size or the members of these types, so forward declarations are
// enough. Code that dereferences the pointers has to include the data set headers itself.
class Database;
class DataSet;
class Field;
class SqlDataSet;
}

namespace ADBGrid {

// These three are variables of the whole process, so setting one sets it for all the grids that
// read it, while setAlternateRowColor() takes a colour for a single grid.
extern QColor DefaultAlternateRowColor;
extern QString GridUserLogin;
extern QString GridProgramCode;

constexpr int kMinColumnWidth = 22;

class TADBGrid : public AKvorDbGrid::TAKvorDbGrid {
    Q_OBJECT
public:
    using DrawColumnCellEvent =
        std::function<void(TADBGrid *sender, const QRect &rect, int dataCol, int column, grid::DrawState state)>;

    explicit TADBGrid(QWidget *owner = nullptr);
    ~TADBGrid() override;

    void Loaded();
    // A constant: the answer is false whatever is marked, so a caller cannot learn about marked
    // records from it.
    bool RowIsMultiSelected() const { return false; }
    void StretchColumns();
    void FitLastColumn();
    void ColorTitle(int AColumn);
    bool SortColumns(int pColumn, int pSortOrder);
    void SortInicialize(int pColumnSort, bool pDesc);
    bool GetFindString(QString &pText, bool &pFullText);
    bool DoFind();
    bool DoHotFind(QChar pKey);
    void DrawCellHighlight_Public(const QRect &ARect, grid::DrawState AState);
    void p_FillRect(const QRect &pRect, int pColumn, grid::DrawState pState);
    void p_DrawFont(const QRect &Rect, int DataCol, int Column, grid::DrawState State);
    // Column is ignored: the highlight depends on the rectangle and the state alone.
    void p_DrawBrush(const QRect &Rect, int Column, grid::DrawState State) { DrawCellHighlight_Public(Rect, State); }
    bool FindColumnWithFieldName(const QString &pFieldName, int &pIndex) const;
    // Sender plays no part, and null is passed in place of a data set, so the same method serves
    // an action's handler and callers that name a data set.
    void ActionOnExecute(QObject *Sender) { ShowRecordInfo(nullptr); }
    void CreateMenu(QToolButton *pToolButton, QMenu *pMenuItem, QObject *pActionList, int pImageIndex);
    void ShowRecordInfo(db::DataSet *pDataSet);
    void p_ColumnVisible(const QString &pFieldName, bool pVisible);
    void LoadOrSaveColumnParams(bool pSave);
    // The column manager and the stored layout are allowed and the host set who and what.
    bool CanPersistLayout() const;
    QString GetIdentifiName();
    void ShowDebugText(const QString &text);
    void AdjustResizedColumn(QObject *sender, int i, int d, int old);
    // Opens the private SortBySelectSql() to callers outside the class. Its bool result is dropped
    // here, so a caller learns nothing of the outcome.
    void SortBySelectSqlPublic(int column, int mode) { SortBySelectSql(column, mode); }
    void SetFind(const QString &field, const QString &origin, const QString &title, int colNum);

    // Properties.
    bool ColumnsResize() const { return FColumnsResize; }
    void setColumnsResize(bool v);
    bool ColumnsSort() const { return FColumnsSort; }
    void setColumnsSort(bool v) { FColumnsSort = v; }
    bool DblClickOnTitle() const { return FDblClickOnTitle; }
    void setDblClickOnTitle(bool v) { FDblClickOnTitle = v; }
    bool DoLocate() const { return FDoLocate; }
    void setDoLocate(bool v) { FDoLocate = v; }
    bool ColumnsWidthChanging() const { return FColumnsWidthChanging; }
    void setColumnsWidthChanging(bool v) { FColumnsWidthChanging = v; }
    bool HotFind() const { return FHotFind; }
    void setHotFind(bool v) { FHotFind = v; }
    bool Find() const { return FFind; }
    void setFind(bool v) { FFind = v; }
    bool ColorFocus() const { return FColorFocus; }
    void setColorFocus(bool v);
    bool FetchAllAfterSort() const { return FFetchAllAS; }
    void setFetchAllAfterSort(bool v) { FFetchAllAS = v; }
    bool AutoAlignTitle() const { return FAutoAlignTitle; }
    void setAutoAlignTitle(bool v);
    bool AllowShortCutF() const { return FAllowShortCutF; }
    void setAllowShortCutF(bool v) { FAllowShortCutF = v; }
    QColor AlternateRowColor() const { return FAlternateRowColor; }
    void setAlternateRowColor(const QColor &c);
    bool AllowColumnManager() const { return FAllowColumnManager; }
    void setAllowColumnManager(bool v) { FAllowColumnManager = v; }
    QString GridAddName() const { return FGridAddName; }
    void setGridAddName(const QString &v) { FGridAddName = v; }
    bool FastSort() const { return FFastSort; }
    void setFastSort(bool v) { FFastSort = v; }
    bool AllowAutosizeShortcut() const { return FAllowAutosizeShortcut; }
    void setAllowAutosizeShortcut(bool v) { FAllowAutosizeShortcut = v; }
    ADBGridAddons::TSelectionProperties *SelectionProperties() const { return FSelectionProperties; }
    // The values go through Assign() into the object the grid already holds, so a pointer taken
    // earlier from SelectionProperties() remains the current one.
    void setSelectionProperties(const ADBGridAddons::TSelectionProperties &v) { FSelectionProperties->Assign(v); }
    QString HotText() const { return FHotText; }
    QString FindField() const { return FFindField; }
    QString FindString() const { return FFindString; }
    int ColNum() const { return FColNum; }
    bool FullText() const { return FFullText; }
    bool DefaultColumn() const { return FDefaultColumn; }
    void setDefaultColumn(bool v) { FDefaultColumn = v; }
    // The bound 1000 is the length FColMaxWidths is created with. Index 999 reads the last entry,
    // while 1000 and negative indexes give 0; an entry nobody has written yet gives 1.
    int ColMaxWidth(int index) const { return index >= 0 && index < 1000 ? FColMaxWidths[size_t(index)] : 0; }
    // Title text shown (with the sort indicator's shortening or the hot text).
    QString TitleCaption(int col) const { return col >= 0 && col < columnCount() ? column(col).title : QString(); }

    // Events.
    std::function<void(QObject *)> OnHintFormShow;
    // The events of this group are empty until a host sets them. Calling an empty std::function
    // throws std::bad_function_call, so test each one before the call.
    DrawColumnCellEvent OnDrawColumnCell;
    DrawColumnCellEvent AfterDrawColumnCell;
    std::function<void(QObject *, int column)> OnTitleClick;
    std::function<void(QObject *)> OnDblClick;
    std::function<void(TADBGrid *)> AfterSort;

    // Public fields.
    int FSortIndex = -1;
    // These are plain public fields without setters, so writing one does not repaint the grid by
    // itself.
    bool FDrawArrow = false;
    bool FSortAZ = true;
    bool ColumnWidthChangedByUser = false;
    QColor ColorActive;
    QColor ColorInactive;

protected:
    // The hooks below are called by the base grid and by Qt, not by hosts. An override that does
    // not call the base version replaces the base behaviour for that event.
    void drawColumnCell(const QRect &rect, int col, grid::DrawState state) override;
    void drawTitle(const QRect &rect, int col) override;
    void titleClick(int col) override;
    void columnResizedByUser(int col, int d, int old) override;
    void dataSetChanged() override;
    void dataSetDestroying() override;
    void columnsFollowedFields(const QList<grid::Column> &former) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

    QString FKeyFields;
    QVariantList FKeyValues;

private:
    bool SortBySelectSql(int column, int mode);
    bool SortFast(int column, int mode);
    void StoreKeyValues();
    void PrepareSortIndicator(int col);
    bool IsRowMarkedCached(int row);
    void DrawSelectedCell(const QRect &rect, int col, grid::DrawState state);
    bool HotLocateDate(db::DataSet &ds, const QString &fieldName, const QString &text);
    void ResetHotText();
    void VerifyFindField();
    void RestoreFindTitle();
    void ShowFindTitle(const QString &text);
    bool KeyCommand(QKeyEvent *event);
    QString FieldDump(bool idsOnly, bool all) const;
    void AutosizeColumns();
    void ApplyDefaultAlternateColor();
    db::SqlDataSet *sqlDataSet() const;
    void SaveColumnParamsNow();
    QList<grid::Column> OwnColumns() const;
    QList<grid::Column> OwnColumnsOf(QList<grid::Column> columns) const;
    void SetUpFollowedColumns();
    bool LayoutAsLoaded() const;

    bool FColumnsResize = true;
    bool FColumnsSort = true;
    bool FDblClickOnTitle = true;
    bool FDoLocate = true;
    bool FColumnsWidthChanging = true;
    int FColSizIndex = -1;
    int FColSizOfs = 0;
    bool FHotFind = true;
    QString FHotText;
    bool FFullText = false;
    bool FFullTextNext = false;
    bool FFind = true;
    QString FFindString;
    QString FFindField;
    QString FFindOrigin;
    QString FFindTitle;
    // Sixteen bits wide although ColNum() returns int, so the column numbers kept here have to
    // stay within 32767.
    qint16 FColNum = 0;
    bool FColorFocus = false;
    int FOldSortIndex = -1;
    QString FOldSelSql;
    Qt::Alignment FOldAlignment = Qt::AlignLeft;
    QString fOldTitle;
    bool FFetchAllAS = false;
    bool FAutoAlignTitle = false;
    bool FAllowShortCutF = true;
    bool FDoFirstAutoAlign = true;
    bool FDoStretchColumns = true;
    bool FDefaultColumn = false;
    // A default QColor is invalid, which differs from every real colour, so an unset colour can be
    // told from black with isValid().
    QColor FAlternateRowColor;
    bool FUseDefaultAlternateColor = true;
    bool FAllowColumnManager = true;
    QString FGridAddName;
    QString FIdentifiName;
    // The stored layout was read (a save writes nothing before), the columns it was read over,
    // and the connection whose closing saves it.
    bool fvLayoutRead = false;
    QList<grid::Column> fvDesignedColumns;
    // A QPointer turns null by itself when the Database object is destroyed, so test it before
    // each use.
    QPointer<db::Database> fvLayoutDatabase;
    // The columns as the layout was loaded or last saved (unchanged ones are not saved on the
    // way out), and what the user set on fields the data set no longer has.
    std::optional<QList<grid::Column>> fvLoadedColumns;
    QList<grid::Column> fvFormerColumns;
    // Columns made afresh for other fields: those shown for fields the data set had before come
    // back as they were left, others are set up as at loading (the stored layout as read where
    // it fits them). A change the user made before stays one (saved) whatever shows now.
    GridLayout::LeftColumns fvLeftColumns;
    // No value is different from an empty list here: the first means that no stored layout is
    // held, the second would be a layout without columns.
    std::optional<QList<grid::Column>> fvStoredLayout;
    bool fvChangedOnFormerFields = false;
    bool fvFollowedFields = false;
    int fvRectMem = -1000;
    bool fvSelectedMem = false;
    bool FFastSort = false;
    // Starts as 1000 entries of 1. ColMaxWidth() relies on this length and does not ask the vector
    // for its size, so the two numbers have to change together; a shorter vector would be read
    // past its end.
    std::vector<int> FColMaxWidths = std::vector<int>(1000, 1);
    bool FAllowAutosizeShortcut = false;
    int FScrolledDistance = 0;
    QString FLastHotText;
    // Has no default value, unlike the fields around it. The constructor has to set it before
    // setSelectionProperties() can run, because that setter dereferences it without a test.
    ADBGridAddons::TSelectionProperties *FSelectionProperties;
    bool fvLayoutLoaded = false;
    bool fvLoaded = false;
    bool fvInStretch = false;
};

} // namespace ADBGrid
