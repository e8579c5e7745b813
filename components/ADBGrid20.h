#pragma once

// The second-generation data grid: its own title row (sort arrow, paperclip, the quick-action
// text), marked and alternate rows, word-wrapped rows up to a number of lines, columns kept
// fitted to the window, sorting by a title click (the ORDER BY of an SQL data set, or an
// index of a memory data set), quick search and filter typed into a column, and finding.

#include "components/ADBGridAddons20.h"
#include "components/AKvorDbGrid.h"
#include "components/GridLayout.h"

#include <QMap>

#include <functional>

class QAction;
class QMenu;
class QToolButton;

namespace db {
class DataSet;
class Database;
class Field;
class MemDataSet;
class SqlDataSet;
}

namespace ADBGrid20 {

extern QColor DefaultAlternateRowColor;
extern bool ThemedSelection;
extern bool ColumnFitSuspended;

// The part of a text that `lines` word-wrapped lines of `width` pixels can show (at most that
// many paragraphs, and a character per pixel of each line).
QString WrappedTextShown(const QString &text, int width, int lines);

class TADBGrid20;

// The grid's columns as a typed collection and as the stored layout text.
class TADBGridColumns {
public:
    explicit TADBGridColumns(TADBGrid20 *grid) : fGrid(grid) {}
    int Count() const;
    ADBGridAddons20::TAColumn &Add();
    ADBGridAddons20::TAColumn &GetColumn(int index);
    void SetColumn(int index, const ADBGridAddons20::TAColumn &column);
    QString SaveToStream() const;
    // Replaces the columns by those of the text, whole or not at all; false with the reason.
    bool LoadFromStream(const QString &text, QString *reason = nullptr);

private:
    TADBGrid20 *fGrid;
};

class TADBGrid20 : public AKvorDbGrid::TAKvorDbGrid {
    Q_OBJECT
public:
    enum TSortAkce { saAsc, saDesc, saInvert };
    enum TRychlaAkce { raZastrel, raFiltr };

    struct TOrderField {
        TOrderField(const QString &pName, bool pDesc) : Name(pName), Desc(pDesc) {}
        // The name compared: upper-case, without double quotes.
        QString Key() const;
        QString Name;
        bool Desc;
    };

    class TOrderFields {
    public:
        explicit TOrderFields(const QString &pText = QString());
        void p_Add(const QString &pField, bool pDesc);
        void p_Uprav(const TOrderFields &pNew, TSortAkce pAkce, bool &pAscending);
        // Names become positions of the statement's result columns; the statement is only
        // prepared, never run.
        // pOwnColumn: the 0-based position of the clicked field, taken over other columns of its name.
        void p_PrevedNaCisla(const QString &pSql, db::Database *pDb, int pOwnColumn = -1);
        QString p_GetSql() const;
        const QList<TOrderField> &List() const { return fvList; }

    private:
        QList<TOrderField> fvList;
    };

    class TAktivColumns {
    public:
        void p_Clear() { fvColumns.clear(); }
        void p_Add(const QString &pFieldName, const QString &pValue);
        void p_Remove(const QString &pFieldName) { fvColumns.remove(pFieldName); }
        bool p_GetValue(const QString &pFieldName, QString &pValue) const;
        bool p_Exists(const QString &pFieldName) const { return fvColumns.contains(pFieldName); }
        bool p_AllIsEmpty() const;
        const QMap<QString, QString> &Items() const { return fvColumns; }

    private:
        QMap<QString, QString> fvColumns;
    };

    using DrawChangeColorEvent = std::function<void(TADBGrid20 *sender, int column, grid::DrawState state)>;
    using DrawTextEvent =
        std::function<void(TADBGrid20 *sender, const QRect &rect, int column, grid::DrawState state, bool &ProvedDefault)>;

    explicit TADBGrid20(QWidget *owner = nullptr);
    ~TADBGrid20() override;

    void Loaded();
    TADBGridColumns &Columns() { return fColumnsCollection; }

    void CreateMenu(QToolButton *pToolButton, QMenu *pMenuItem, QObject *pActionList, int pImageIndex);
    void ShowRecordInfo(db::DataSet *pDataSet);
    int p_SirkaGridu() const;
    int p_GetVisibleColumnsCount() const;
    int p_GetVisibleColumnsWidth() const;
    void p_RoztahniSloupceDoOkna(QObject *Sender = nullptr) { FitToWindow(false); }
    void p_RoztahniSloupcePodleTextu(QObject *Sender = nullptr);
    void p_RoztahniSloupcePodleTextuDoOkna(QObject *Sender = nullptr);
    ADBGridAddons20::TAColumn *p_GetColumn(const QString &pFieldName);
    bool p_GetColumn(const QString &pFieldName, int &pIndex) const;
    void p_SetColumnVisible(const QString &pFieldName, bool pVisible);
    void p_SetColumnTitle(const QString &pFieldName, const QString &pTitle);
    bool p_DrawObarvuj() const;
    void p_DrawText(const QString &pText, const QRect &Rect, int Column);

    bool p_Sort(int pColumn, TSortAkce pAkce, bool pLocate);
    bool p_SortColumn(const ADBGridAddons20::TAColumn *pColumn, TSortAkce pAkce, bool pLocate);
    void p_GetColumnSort(QString &pColumn, bool &pAsc) const;
    bool p_InitTitle(const QString &pFieldName, TSortAkce pSortAkce);
    bool DoFind(bool pJdiNaDalsi);

    // The title pop-up menu as it would open now (the caller owns it).
    QMenu *CreateTitleMenu();
    // The developer dump of a key with Ctrl+Shift+Alt (I, Q, F, O, P), as shown.
    QString DumpText(int key) const;

    // Properties.
    ADBGridAddons20::TSelectionProperties *KvorSelection() const { return FKvorSelection; }
    void setKvorSelection(const ADBGridAddons20::TSelectionProperties &v) { FKvorSelection->Assign(v); }
    ADBGridAddons20::TColManagerProperties *KvorColManager() const { return FKvorColManager; }
    void setKvorColManager(const ADBGridAddons20::TColManagerProperties &v) { FKvorColManager->Assign(v); }
    ADBGridAddons20::TGridGlobalProperties *KvorGlobal() const { return FKvorGlobal; }
    void setKvorGlobal(const ADBGridAddons20::TGridGlobalProperties &v) { FKvorGlobal->Assign(v); }
    TRychlaAkce RychlaAkce() const { return FRychlaAkce; }
    void setRychlaAkce(TRychlaAkce v);
    QColor AlternateRowColor() const { return FAlternateRowColor; }
    void setAlternateRowColor(const QColor &c);
    int MaxMemoLines() const { return FMaxMemoLines; }
    void setMaxMemoLines(int v);
    bool ColorFocus() const { return FColorFocus; }
    void setColorFocus(bool v);
    bool PrizpusobitSirceOkna() const { return FGridWindowFit; }
    void setPrizpusobitSirceOkna(bool v) { FGridWindowFit = v; }
    bool VzdyGenerovatSloupce() const { return FAlwaysRebuildColumns; }
    void setVzdyGenerovatSloupce(bool v) { FAlwaysRebuildColumns = v; }
    int VisibleColumnsCount() const { return p_GetVisibleColumnsCount(); }
    int VisibleColumnsWidth() const { return p_GetVisibleColumnsWidth(); }
    // Height of a drawn row (for the tests and the host).
    int RowHeight(int row) const;

    bool ColumnsSort = true;
    bool DoLocate = true;
    bool TitlePopupMenu = true;
    DrawChangeColorEvent OnDrawChangeColor;
    DrawTextEvent OnDrawText;
    std::function<void(QObject *)> OnHintFormShow;
    std::function<void(QObject *, int column)> OnTitleClick;

    // State read by the tests and the host.
    QString FAktivColumn;
    TAktivColumns FAktivColumns;
    bool FSortAscending = true;
    bool FDrawSortArrow = false;
    QString FFindString;
    bool FFindFullText = false;

protected:
    void drawColumnCell(const QRect &rect, int col, grid::DrawState state) override;
    void drawTitle(const QRect &rect, int col) override;
    void titleClick(int col) override;
    void columnResizedByUser(int col, int d, int old) override;
    void dataSetChanged() override;
    void columnsFollowedFields(const QList<grid::Column> &former) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class ADBGridAddons20::TColManagerProperties;
    void FitToWindow(bool lastColumnMode);
    void FitLastColumn() { FitToWindow(true); }
    void RebuildColumns();
    void UpdateRowHeights();
    int ActiveRecordHeight(int row);
    // The text a word-wrapped cell is measured for and shows: a memo's whole value, else the
    // display text.
    QString WrappedCellText(int col) const;
    void KeepCurrentVisible();
    bool QuickSearch(QChar key, bool backspace);
    bool QuickFilter(QChar key, bool backspace);
    bool LocateDate(db::DataSet &ds, const QString &text);
    void ResetRychlaAkce(bool zastrel, bool filtr);
    bool RecordFilter(db::DataSet &ds) const;
    bool SortSql(db::SqlDataSet &ds, db::Field &field, TSortAkce pAkce, bool pLocate);
    bool SortMem(db::MemDataSet &ds, const QString &indexField, TSortAkce pAkce);
    void ShowDump(const QString &text);
    void ShowColumnManager();
    bool KeyCommand(QKeyEvent *event);
    void UpdateColor();

    TADBGridColumns fColumnsCollection{this};
    ADBGridAddons20::TSelectionProperties *FKvorSelection;
    ADBGridAddons20::TColManagerProperties *FKvorColManager;
    ADBGridAddons20::TGridGlobalProperties *FKvorGlobal;
    TRychlaAkce FRychlaAkce = raZastrel;
    QColor FAlternateRowColor;
    int FMaxMemoLines = 0;
    bool FColorFocus = false;
    bool FGridWindowFit = true;
    bool FAlwaysRebuildColumns = false;
    bool FRowHeightsUpdateNeeded = true;
    QColor FColorActive;
    QColor FColorInactive;
    bool FTitleClicked = false;
    QString FLastHotText;
    int fvRectMem = -1000;
    int fvRectLeftMem = 0;
    bool fvSelectedMem = false;
    int FWidthMemory = 0;
    bool FInFit = false;
    int fvFittedColumns = 0;
    // Columns shown for fields the data set had before come back as they were left.
    GridLayout::LeftColumns fvLeftColumns;
    bool fvFollowedFields = false;
};

} // namespace ADBGrid20
