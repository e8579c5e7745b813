/*
 * Draws a data grid in which the user works by column: a title click picks the active column and
 * sorts by it, typed characters then search or filter in it, and F3 finds text in it. FAktivColumn
 * links these parts, and FAktivColumns holds the typed text, which the title shows in place of its
 * caption. Sorting rewrites the order clause of an SQL data set and reopens it, or picks an index
 * on a memory data set. Other methods spread column widths over the viewport and measure the rows
 * of wrapped text just before painting, when FRowHeightsUpdateNeeded asks for it.
 */
#include "components/ADBGrid20.h"

#include "components/FindDialog.h"
#include "components/GridLayout.h"
#include "components/GridSortRules.h"
#include "components/fDebugWnd.h"
#include "components/fRecordInfo.h"
#include "platform/core/Exception.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetRows.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/forms/Application.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace ADBGrid20 {

QColor DefaultAlternateRowColor;
bool ThemedSelection = true;
// Shared by all grids: while it is true, FitToWindow() returns at once. Constructing a grid sets
// it back to false, so set it only after the grids concerned exist.
bool ColumnFitSuspended = false;

using ADBGridAddons20::TAColumn;

namespace {

// Two different lower limits in pixels: 22 holds for a column the user drags, 20 for a column that
// fitting narrows or that has no width yet.
constexpr int kMinDragWidth = 22;
constexpr int kMinFitWidth = 20;
const QString kAttachments = QStringLiteral("c_Prilohy");

// Text outside double quotes upper-cased; quoted names stay as written.
QString upperOutsideQuotes(const QString &text)
{
    // Each double quote flips the state, so a doubled quote inside a name flips it twice and the
    // name goes on unchanged. For example, t."Cena" desc becomes T."Cena" DESC.
    QString out;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        out += quoted ? c : c.toUpper();
    }
    return out;
}

// Shows the busy cursor for the life of the object. Qt keeps override cursors on a stack, so each
// set needs one restore; the destructor pairs them on an exception as well. The sort methods put
// the object in a block of its own, so the cursor is restored before the controls are enabled
// again.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

bool isDateField(const db::Field *f)
{
    return f->dataType() == db::FieldType::Date || f->dataType() == db::FieldType::DateTime;
}

QString dumpLine(const QString &name, const QString &value)
{
    // The tabs depend on the name's length: three below 7 characters, two from 7 to 14 and one
    // from 15. The arg() call with several arguments replaces all markers in one pass, so a "%1"
    // inside a value is printed as it is.
    const qsizetype n = name.size();
    const QString tabs = n >= 15 ? QStringLiteral("\t") : n < 7 ? QStringLiteral("\t\t\t") : QStringLiteral("\t\t");
    return QStringLiteral("%1: %2%3").arg(name, tabs, value);
}

// A typed date the way the quick search compares it: no leading zeros of day, month or time.
QString normalDate(QString t)
{
    // Takes off one leading zero only, then the zero after each "." and ":". So "05.03.2024"
    // becomes "5.3.2024", and a lone "0" becomes an empty text, which LocateDate() tests for.
    if (t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    t.replace(QLatin1String(".0"), QLatin1String("."));
    t.replace(QLatin1String(":0"), QLatin1String(":"));
    return t;
}

// Whether normalDate(text) begins with typed (normalised already), without making that text:
// the leading "0" and every "0" after a "." or ":" are skipped as normalDate drops them.
bool normalDateStartsWith(const QString &text, const QString &typed)
{
    // k counts the matched characters of typed. For "05.03.2024" and "5.3" the first 0 is skipped,
    // "5" and "." match, the next 0 is skipped and "3" completes the match. A text that ends
    // before typed is used up gives false. Keep the skipping in step with normalDate(), or typed
    // and stored dates stop matching.
    qsizetype k = 0;
    for (qsizetype i = 0; i < text.size() && k < typed.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('0') && (i == 0 || text[i - 1] == QLatin1Char('.') || text[i - 1] == QLatin1Char(':')))
            continue;
        if (c != typed[k])
            return false;
        ++k;
    }
    return k == typed.size();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Columns

int TADBGridColumns::Count() const
{
    return fGrid->columnCount();
}

// The reference leads into the grid's own column list. Fill it in at once and do not keep it:
// SetColumn(), a loaded layout and rebuilt columns replace the whole list.
TAColumn &TADBGridColumns::Add()
{
    fGrid->addColumn(TAColumn());
    return fGrid->column(fGrid->columnCount() - 1);
}

TAColumn &TADBGridColumns::GetColumn(int index)
{
    return fGrid->column(index);
}

// Passes a changed copy of the list through setColumns(), so the grid takes the change as it takes
// any new set of columns. The index is not checked and must lie between 0 and Count() - 1.
void TADBGridColumns::SetColumn(int index, const TAColumn &column)
{
    QList<grid::Column> columns = fGrid->columns();
    columns[index] = column;
    fGrid->setColumns(columns);
}

QString TADBGridColumns::SaveToStream() const
{
    return GridLayout::WriteLayout(fGrid->columns(), true);
}

// Both checks come before the grid is touched, so a text that cannot be read or that shows none of
// the data set's columns leaves the present columns as they are. The result is then false, with
// the message in reason if the caller passed one.
bool TADBGridColumns::LoadFromStream(const QString &text, QString *reason)
{
    auto columns = GridLayout::ReadLayout(text);
    if (!columns) {
        if (reason)
            *reason = QStringLiteral("Uložené rozvržení sloupců není čitelné.");
        return false;
    }
    if (!GridLayout::FitsDataSet(*columns, fGrid->dataSet())) {
        if (reason)
            *reason = QStringLiteral("Uložené rozvržení sloupců nezobrazuje žádný sloupec dat gridu.");
        return false;
    }
    // The visibility that was loaded becomes the default one. p_SetColumnVisible() shows only
    // columns whose defaultVisible is set, so without this step it would go by whatever default
    // the layout text carried.
    for (grid::Column &c : *columns)
        c.defaultVisible = c.visible;
    fGrid->setColumns(*columns);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sort clause model

QString TADBGrid20::TOrderField::Key() const
{
    // Names as the engine reads them: "nazev" and NAZEV are two columns, "NAZEV" and nazev one.
    return GridSortRules::KeyText(Name);
}

// Splits the clause at its top-level commas into names with a direction. "x desc nulls last, y"
// gives "X NULLS LAST" marked descending and "Y" ascending: DESC is cut out of the middle, and
// p_GetSql() puts it back there. In a piece without quotes nameEnd is 0, so the whole piece is
// searched for DESC. Blank text and blank pieces add nothing.
TADBGrid20::TOrderFields::TOrderFields(const QString &pText)
{
    static const QRegularExpression desc(QStringLiteral("\\s+DESC\\b"), QRegularExpression::CaseInsensitiveOption);
    if (pText.trimmed().isEmpty())
        return;
    for (QString piece : GridSortRules::SplitTopLevel(pText)) {
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        // " DESC" inside a quoted name is the name's own.
        const qsizetype nameEnd = piece.lastIndexOf(QLatin1Char('"')) + 1;
        QString tail = piece.mid(nameEnd);
        bool isDesc = false;
        if (tail.contains(desc)) {
            tail.remove(desc);
            isDesc = true;
        }
        p_Add(upperOutsideQuotes((piece.left(nameEnd) + tail).trimmed()), isDesc);
    }
}

void TADBGrid20::TOrderFields::p_Add(const QString &pField, bool pDesc)
{
    fvList.append(TOrderField(pField, pDesc));
}

// Puts the new keys in front of the present ones and gives all of them one direction; older keys
// stay behind them as secondary order. pAscending returns the direction chosen, which the title
// arrow then shows.
void TADBGrid20::TOrderFields::p_Uprav(const TOrderFields &pNew, TSortAkce pAkce, bool &pAscending)
{
    bool ascending = pAkce != saDesc;
    if (pAkce == saInvert) {
        bool same = !pNew.fvList.isEmpty() && pNew.fvList.size() <= fvList.size();
        for (qsizetype i = 0; same && i < pNew.fvList.size(); ++i)
            same = pNew.fvList[i].Key() == fvList[i].Key();
        // Inverting depends on whether the new keys already lead the list. With "A, B DESC", a
        // click on B finds A in front and sorts B ascending, which gives "B, A". The next click
        // finds B leading and ascending, so it becomes "B DESC, A", and the one after that turns
        // it back to ascending.
        ascending = same ? fvList[pNew.fvList.size() - 1].Desc : true;
    }
    // The old entries go first, or a key would stand in the clause twice. Key() is compared rather
    // than Name, so two spellings of one column count as the same.
    for (const TOrderField &n : pNew.fvList)
        fvList.removeIf([&n](const TOrderField &o) { return o.Key() == n.Key(); });
    // Prepending from the last key to the first keeps the new keys in their own order at the head
    // of the list.
    for (qsizetype i = pNew.fvList.size() - 1; i >= 0; --i)
        fvList.prepend(TOrderField(pNew.fvList[i].Name, !ascending));
    pAscending = ascending;
}

// Replaces names by positions in the result, because the ORDER BY of a UNION cannot refer to the
// columns of its single selects. The statement is only prepared, to learn its result columns, and
// is not run. A name without a position stays as it was, and without a database nothing changes.
void TADBGrid20::TOrderFields::p_PrevedNaCisla(const QString &pSql, db::Database *pDb, int pOwnColumn)
{
    if (!pDb)
        return;
    db::Transaction tr;
    tr.setDefaultDatabase(pDb);
    db::Query q;
    q.setDatabase(pDb);
    q.setTransaction(&tr);
    q.setSQL(pSql);
    tr.startTransaction();
    std::vector<db::FieldDef> defs;
    try {
        q.prepare();
        defs = q.fieldDefs();
        q.unprepare();
        tr.rollback();
    } catch (...) {
        // The rollback has its own try block so that a second failure in it cannot replace the
        // first one, which is what the caller needs to see.
        try {
            tr.rollback();
        } catch (...) {
        }
        throw;
    }
    const QList<GridSortRules::ResultColumn> columns = GridSortRules::ResultColumns(defs);
    for (TOrderField &f : fvList)
        if (const int position = GridSortRules::ResultPosition(columns, f.Name, pOwnColumn); position > 0)
            f.Name = QString::number(position);
}

QString TADBGrid20::TOrderFields::p_GetSql() const
{
    QStringList out;
    for (const TOrderField &f : fvList) {
        QString n = f.Name;
        // DESC has to stand before NULLS FIRST or NULLS LAST, so it is put in there and not at the
        // end: "X NULLS LAST" becomes "X DESC NULLS LAST". The counts 11 and 12 are the lengths of
        // the texts searched for, with their leading blank.
        if (f.Desc) {
            const qsizetype last = n.indexOf(QLatin1String(" NULLS LAST"), 0, Qt::CaseInsensitive);
            const qsizetype first = n.indexOf(QLatin1String(" NULLS FIRST"), 0, Qt::CaseInsensitive);
            if (last >= 0)
                n.replace(last, 11, QStringLiteral(" DESC NULLS LAST"));
            else if (first >= 0)
                n.replace(first, 12, QStringLiteral(" DESC NULLS FIRST"));
            else
                n += QLatin1String(" DESC");
        }
        out << n;
    }
    return out.join(QLatin1String(", "));
}

void TADBGrid20::TAktivColumns::p_Add(const QString &pFieldName, const QString &pValue)
{
    // Insert replaces the value of a name already in the map, so this serves for setting as well
    // as adding. An empty name is ignored, which lets ResetRychlaAkce() call it while no column is
    // active.
    if (!pFieldName.isEmpty())
        fvColumns.insert(pFieldName, pValue);
}

bool TADBGrid20::TAktivColumns::p_GetValue(const QString &pFieldName, QString &pValue) const
{
    const auto it = fvColumns.constFind(pFieldName);
    if (it == fvColumns.cend())
        return false;
    pValue = *it;
    return true;
}

// Also true when the map holds no column at all. QuickFilter() uses it to notice that the last
// typed character was taken back.
bool TADBGrid20::TAktivColumns::p_AllIsEmpty() const
{
    for (const QString &v : fvColumns)
        if (!v.isEmpty())
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The grid

TADBGrid20::TADBGrid20(QWidget *owner) : AKvorDbGrid::TAKvorDbGrid(owner)
{
    FKvorSelection = new ADBGridAddons20::TSelectionProperties(this);
    FKvorColManager = new ADBGridAddons20::TColManagerProperties(this);
    FKvorGlobal = new ADBGridAddons20::TGridGlobalProperties(this);
    ColumnFitSuspended = false;
    FColorActive = palette().color(QPalette::Base);
    FColorInactive = palette().color(QPalette::Button);
    setIndicator(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Both filters end in eventFilter(): the header's viewport reports presses on titles, and the
    // scroll bar reports when it appears or goes away and so changes the width left for columns.
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);
    ResetRychlaAkce(true, true);
}

TADBGrid20::~TADBGrid20() = default;

void TADBGrid20::columnsFollowedFields(const QList<grid::Column> &former)
{
    // Only remembers the former columns and raises a flag. The new ones are arranged in
    // dataSetChanged(), which tests and clears that flag.
    FKvorColManager->p_ColumnsFollowedFields(former);
    fvLeftColumns.Remember(former);
    // Set up once the data set is done opening (dataSetChanged).
    fvFollowedFields = true;
}

void TADBGrid20::Loaded()
{
    // The order matters: columns are first made from the fields if there are none, then the column
    // manager is told, and the visibility at that moment becomes each column's default. A column
    // hidden at this point cannot be shown later by p_SetColumnVisible().
    if (columnCount() == 0 && dataLinkActive())
        setColumns(defaultColumns());
    FKvorColManager->p_MemoryColumnStream();
    for (int i = 0; i < columnCount(); ++i)
        column(i).defaultVisible = column(i).visible;
}

void TADBGrid20::dataSetChanged()
{
    FRowHeightsUpdateNeeded = true;
    // A fit is due when the number of columns differs from the last fitted one or when the columns
    // were made afresh. Other data changes leave the widths alone, so the user's own widths
    // survive them.
    bool fit = columnCount() != fvFittedColumns;
    if (fvFollowedFields) {
        fvFollowedFields = false;
        // Designed columns are kept as they are. For the others, the layout remembered for this
        // set of fields is used if there is one, and otherwise the fresh columns stay.
        if (!columnsDesigned())
            if (const auto left = fvLeftColumns.For(columns()))
                setFollowingColumns(*left);
        fit = true;
    }
    // Columns made afresh from the fields are fitted once they are laid out.
    if (FGridWindowFit && fit) {
        fvFittedColumns = columnCount();
        QMetaObject::invokeMethod(this, [this] { FitToWindow(false); }, Qt::QueuedConnection);
    }
}

void TADBGrid20::setRychlaAkce(TRychlaAkce v)
{
    FRychlaAkce = v;
    ResetRychlaAkce(true, true);
}

void TADBGrid20::setAlternateRowColor(const QColor &c)
{
    FAlternateRowColor = c;
    viewport()->update();
}

void TADBGrid20::setMaxMemoLines(int v)
{
    // Nothing is measured here. The flag makes the next paintEvent() do it, when the viewport has
    // its final size.
    FMaxMemoLines = v;
    FRowHeightsUpdateNeeded = true;
    viewport()->update();
}

void TADBGrid20::setColorFocus(bool v)
{
    FColorFocus = v;
    UpdateColor();
}

void TADBGrid20::UpdateColor()
{
    // The inactive colour is used only when colouring by focus is on and the grid has no focus. As
    // paintEvent() calls this too, a change of focus or of the option is taken up by the next
    // paint at the latest.
    setColor(!FColorFocus || hasFocus() ? FColorActive : FColorInactive);
}

bool TADBGrid20::p_DrawObarvuj() const
{
    return !FColorFocus || hasFocus();
}

int TADBGrid20::RowHeight(int row) const
{
    return rowHeight(row);
}

// ---- painting

void TADBGrid20::paintEvent(QPaintEvent *event)
{
    UpdateColor();
    // Heights are measured before the base class paints, so the rows are drawn at their new size.
    // While controls are disabled the flag stays set and the work waits for a later paint. It is
    // cleared before the measuring, so a request raised meanwhile, as by a scroll, is not lost.
    if (FMaxMemoLines > 1 && FRowHeightsUpdateNeeded && dataLinkActive() && !dataSet()->controlsDisabled()) {
        FRowHeightsUpdateNeeded = false;
        UpdateRowHeights();
    }
    TAKvorDbGrid::paintEvent(event);
}

// As every character takes at least a pixel, `lines` lines hold at most lines * width of them: a
// huge value is so neither laid out nor drawn whole.
QString WrappedTextShown(const QString &text, int width, int lines)
{
    lines = qMax(1, lines);
    // Two cuts: first by length, so that width 50 and 3 lines leave at most 150 characters, then
    // at the line break that ends the last wanted line. "a\nb\nc" with 2 lines finds breaks at 1
    // and 3 and gives "a\nb". Text that needs no cut is returned itself, without a new string.
    QStringView shown = QStringView(text).left(qMin(text.size(), qsizetype(lines) * qMax(1, width)));
    qsizetype newline = -1;
    for (int i = 0; i < lines; ++i) {
        newline = shown.indexOf(u'\n', newline + 1);
        if (newline < 0)
            break;
    }
    if (newline >= 0)
        shown = shown.left(newline);
    return shown.size() == text.size() ? text : shown.toString();
}

QString TADBGrid20::WrappedCellText(int col) const
{
    db::Field *f = columnField(col);
    if (!f)
        return {};
    // A memo gives its full text and the other types their display text. Measuring and drawing of
    // wrapped cells both come through here, so a row is as high as its drawn text needs.
    return f->dataType() == db::FieldType::Memo ? f->asString() : f->displayText();
}

int TADBGrid20::ActiveRecordHeight(int row)
{
    const QFontMetrics fm(font());
    int h = verticalHeader()->defaultSectionSize();
    db::DataSet *ds = dataSet();
    // The scope makes the data set give the values of the wanted row while the fields are read. If
    // that row cannot be had, the default height is the answer.
    db::DrawnRecordScope scope(*ds, row);
    if (!scope.valid())
        return h;
    for (int i = 0; i < columnCount(); ++i) {
        const TAColumn &c = column(i);
        if (!c.wordWrap || !c.visible || !columnField(i))
            continue;
        // The 4 pixels are the margins of 2 on each side that p_DrawText() leaves. Measuring at
        // another width would wrap the text elsewhere and give the row a wrong height.
        const int width = qMax(1, c.width - 4);
        const QString text = WrappedTextShown(WrappedCellText(i), width, FMaxMemoLines);
        const int measured = fm.boundingRect(QRect(0, 0, width, 1000000), Qt::TextWordWrap, text).height();
        if (measured > h)
            h = measured + 4;
    }
    // Caps the row at FMaxMemoLines lines plus the margins. With a line of 16 pixels and 3 lines
    // that is 52, so a text measured at 80 still gives a row of 52.
    return qMin(h, fm.boundingRect(QStringLiteral("Wg")).height() * FMaxMemoLines + 4);
}

void TADBGrid20::UpdateRowHeights()
{
    db::DataSet *ds = dataSet();
    if (FMaxMemoLines <= 1 || !ds || !ds->active())
        return;
    // Only the rows that show: one pass down the viewport, each row at least one pixel high,
    // so a record taller than the grid ends the pass.
    const int rows = model()->rowCount();
    const int space = viewport()->height();
    int y = 0;
    for (int row = qMax(0, topRow()); row < rows && y < space; ++row) {
        const int h = qMax(1, ActiveRecordHeight(row));
        // Only a height that differs is set, which spares the view a new layout for rows that
        // already fit.
        if (verticalHeader()->sectionSize(row) != h)
            verticalHeader()->resizeSection(row, h);
        y += h;
    }
}

void TADBGrid20::scrollContentsBy(int dx, int dy)
{
    // Rows coming into view may not have been measured yet, so a vertical scroll asks for it and
    // repaints the whole viewport, not just the strip that was uncovered.
    if (dy != 0)
        FRowHeightsUpdateNeeded = true;
    TAKvorDbGrid::scrollContentsBy(dx, dy);
    if (dy != 0)
        viewport()->update();
}

// Rows grow only once they are measured, after the grid scrolled to the current record: the rows
// from the current one up are measured now, and the grid starts at the first of them that still
// leaves the current record whole in view.
void TADBGrid20::KeepCurrentVisible()
{
    const int current = currentRow();
    if (FMaxMemoLines <= 1 || current < 0 || !dataLinkActive())
        return;
    const int space = viewport()->height();
    // Walks upwards and adds heights while they fit. With a space of 100, a current row of 40 and
    // rows of 40 and 30 above it, the sum goes 40, 80, 110: the last one does not fit, so the grid
    // starts one row above the current. The current row is exempt from the test, so one taller
    // than the viewport becomes the top row itself.
    int top = current, used = 0;
    for (int row = current; row >= 0; --row) {
        const int h = qMax(1, ActiveRecordHeight(row));
        if (verticalHeader()->sectionSize(row) != h)
            verticalHeader()->resizeSection(row, h);
        if (row != current && used + h > space)
            break;
        used += h;
        top = row;
    }
    // The scroll range follows grown rows only later (the view lays them out on a timer): it is
    // brought up to date first, or a short list cannot scroll as far as its grown rows need.
    updateGeometries();
    // Scrolls only if the current record would otherwise be cut off or lie above the view; a grid
    // that already shows it whole does not move.
    if (topRow() < top || current < topRow())
        scrollTo(model()->index(top, qMax(0, currentIndex().column())), QAbstractItemView::PositionAtTop);
    FRowHeightsUpdateNeeded = true;
}

void TADBGrid20::drawTitle(const QRect &rect, int col)
{
    QPainter *p = canvas();
    if (!p || col < 0 || col >= columnCount())
        return;
    TAColumn &c = column(col);
    c.titleAlignment = c.alignment;
    // The arrow needs FDrawSortArrow as well as the active column. p_SortColumn() clears that flag
    // before it sorts, and it is set again only after success, so a failed sort shows no arrow.
    const bool arrow = !c.fieldName.isEmpty() && c.fieldName == FAktivColumn && FDrawSortArrow;
    p->fillRect(rect, palette().color(QPalette::Mid));
    p->fillRect(rect.adjusted(1, 1, -1, -1), palette().color(QPalette::Button));
    const int arrowWidth = AKvorDbGrid::SortArrowWidth;
    const int arrowY = rect.top() + rect.height() / 2 - 4;
    // This column shows an icon in place of any text. The icon stands in the middle, or moves to
    // the right edge when the arrow needs the left one.
    if (c.fieldName == kAttachments) {
        if (arrow) {
            IconDraw(FSortAscending ? icoSipkaAZ : icoSipkaZA, rect.left() + 2, arrowY);
            IconDraw(icoSponka, rect.right() + 1 - arrowWidth - 2, rect.top());
        } else {
            IconDraw(icoSponka, rect.left() + rect.width() / 2 - 8, rect.top());
        }
        return;
    }
    QString text;
    QColor color;
    // Text typed for the column replaces its caption, violet when filtering and blue when
    // searching. Without typed text, color is still invalid, and the next test picks blue for the
    // active column or the normal text colour for the rest.
    if (FAktivColumns.p_GetValue(c.fieldName, text) && !text.isEmpty())
        color = FRychlaAkce == raFiltr ? QColor(148, 0, 211) : QColor(Qt::blue);
    if (!color.isValid())
        color = c.fieldName == FAktivColumn && !c.fieldName.isEmpty() ? QColor(Qt::blue)
                                                                       : palette().color(QPalette::WindowText);
    if (text.isEmpty())
        text = c.title;
    QRect textRect = rect.adjusted(4, 0, -2, 0);
    const Qt::Alignment align = c.titleAlignment & Qt::AlignHorizontal_Mask;
    if (arrow) {
        // The arrow goes to the side opposite the text: left for a right-aligned title, right for
        // the others. The text rectangle gives up the arrow's width plus 3 pixels there, so the
        // two do not overlap.
        if (align & Qt::AlignRight) {
            IconDraw(FSortAscending ? icoSipkaAZ : icoSipkaZA, rect.left() + 2, arrowY);
            textRect.setLeft(textRect.left() + arrowWidth + 3);
        } else {
            IconDraw(FSortAscending ? icoSipkaAZ : icoSipkaZA, rect.right() + 1 - arrowWidth - 2, arrowY);
            textRect.setRight(textRect.right() - arrowWidth - 3);
        }
    }
    p->setFont(font());
    p->setPen(color);
    p->drawText(textRect, int(align | Qt::AlignVCenter | Qt::TextSingleLine), text);
}

void TADBGrid20::drawColumnCell(const QRect &rect, int col, grid::DrawState state)
{
    QPainter *p = canvas();
    if (!p)
        return;
    const QColor remembered = p->brush().color();
    TAColumn &c = column(col);
    // Whether the record is marked is asked once for a row and kept for its other cells. A new top
    // edge means another row; a left edge further left than the last means that painting of the
    // same row has begun again, when the mark may have changed.
    if (rect.top() != fvRectMem || rect.left() < fvRectLeftMem) {
        fvSelectedMem = ADBGridAddons20::SelectionEnabled && FKvorSelection->Pouzij && FKvorSelection->IsSelected(&c);
        fvRectMem = rect.top();
    }
    fvRectLeftMem = rect.left();
    const bool marked = fvSelectedMem;
    const bool colours = p_DrawObarvuj();
    if (state.testFlag(grid::gdSelected)) {
        if (colours && marked)
            p->setPen(ADBGridAddons20::SelectedRowColor);
        if (OnDrawChangeColor)
            OnDrawChangeColor(this, col, state);
        if (ThemedSelection)
            drawCellHighlight(rect, state);
        else
            p->fillRect(rect, palette().color(QPalette::Highlight));
    } else {
        // The brush is settled in steps: the mark's colour wins over the alternate one, which
        // falls on every second row (indexes 1, 3, 5) and comes from the grid or else from the
        // shared default. OnDrawChangeColor runs last and can override both.
        if (colours) {
            if (marked) {
                p->setBrush(ADBGridAddons20::SelectedRowColor);
            } else {
                const QColor alt = FAlternateRowColor.isValid() ? FAlternateRowColor : DefaultAlternateRowColor;
                if (alt.isValid() && (drawRow() + 1) % 2 == 0)
                    p->setBrush(alt);
            }
            if (OnDrawChangeColor)
                OnDrawChangeColor(this, col, state);
        } else {
            if (OnDrawChangeColor)
                OnDrawChangeColor(this, col, state);
            // Without focus colouring the handler is still called, but its brush is put back, so
            // only its other changes, such as the pen, reach the cell.
            p->setBrush(remembered);
        }
        p->fillRect(rect, p->brush());
    }
    // The handler can clear this flag to say that it has drawn the text itself; the grid then adds
    // nothing over the background.
    bool provedDefault = true;
    if (OnDrawText)
        OnDrawText(this, rect, col, state, provedDefault);
    if (!provedDefault)
        return;
    // A word-wrapped cell shows the text its row was measured for.
    p_DrawText(c.wordWrap ? WrappedCellText(col) : cellText(col), rect, col);
}

void TADBGrid20::p_DrawText(const QString &pText, const QRect &Rect, int Column)
{
    QPainter *p = canvas();
    if (!p || Column < 0 || Column >= columnCount())
        return;
    const TAColumn &c = column(Column);
    const int align = int(c.alignment & Qt::AlignHorizontal_Mask);
    if (c.wordWrap) {
        const QRect inner = Rect.adjusted(2, 2, -2, -2);
        // One line more than fits whole, so that a line cut by the lower edge is still drawn: 50
        // pixels at 16 a line give 3 + 1 = 4.
        const int lines = inner.height() / qMax(1, p->fontMetrics().lineSpacing()) + 1;
        p->drawText(inner, align | Qt::AlignTop | Qt::TextWordWrap, WrappedTextShown(pText, inner.width(), lines));
    } else {
        p->drawText(Rect.adjusted(2, 2, -2, -2), align | Qt::AlignVCenter | Qt::TextSingleLine, pText);
    }
}

// ---- widths

int TADBGrid20::p_SirkaGridu() const
{
    return viewport()->width();
}

int TADBGrid20::p_GetVisibleColumnsCount() const
{
    int n = 0;
    for (const grid::Column &c : columns())
        n += c.visible ? 1 : 0;
    // Returns one less than the number of visible columns, so 0 means one visible column and -1
    // means none.
    return n - 1;
}

int TADBGrid20::p_GetVisibleColumnsWidth() const
{
    if (columnCount() == 0)
        return -1;
    int w = 0;
    for (const grid::Column &c : columns())
        w += c.visible ? c.width : 0;
    return w - 1;
}

void TADBGrid20::RebuildColumns()
{
    // Setting the default columns discards widths, titles and order set before, which is why it
    // happens only with an active data link.
    if (dataLinkActive())
        setColumns(defaultColumns());
}

void TADBGrid20::FitToWindow(bool lastColumnMode)
{
    db::DataSet *ds = dataSet();
    // Setting widths can lead back here through resize events, so FInFit stops a nested run. Each
    // way out below has to clear it again, or the grid would not fit itself any more.
    if (ColumnFitSuspended || !ds || FInFit)
        return;
    FInFit = true;
    try {
        if (FAlwaysRebuildColumns)
            RebuildColumns();
        QList<int> widths;
        int sum = 0, visible = 0;
        for (const grid::Column &c : columns()) {
            const int w = c.width <= 0 ? kMinFitWidth : c.width;
            widths << w;
            if (c.visible) {
                sum += w;
                ++visible;
            }
        }
        if (visible == 0) {
            FInFit = false;
            return;
        }
        const int target = p_SirkaGridu();
        const auto changeable = [this](int i) { return ADBGridAddons20::p_JeMozneZmenitSirku(column(i)); };
        // In this mode one column takes all the spare width, the last that may change. If the
        // columns are too wide, they are cut from the right, each down to 20 at most: 100, 60 and
        // 50 for a target of 150 become 100, 30 and 20.
        if (lastColumnMode) {
            if (sum < target) {
                for (int i = columnCount() - 1; i >= 0; --i)
                    if (changeable(i)) {
                        widths[i] += target - sum;
                        break;
                    }
            } else {
                for (int i = columnCount() - 1; i >= 0 && sum > target; --i) {
                    if (!changeable(i))
                        continue;
                    const int cut = qMin(sum - target, qMax(0, widths[i] - kMinFitWidth));
                    widths[i] -= cut;
                    sum -= cut;
                }
            }
        } else {
            // Spreads the difference one pixel at a time from the left, so columns gain or lose
            // evenly: three columns of 100 for a target of 305 become 102, 102 and 101. A pass
            // that changes nothing ends the loop, as when the columns are all fixed or already at
            // 20, and the sum then misses the target.
            while (sum != target) {
                bool changed = false;
                const int step = sum < target ? 1 : -1;
                for (int i = 0; i < columnCount() && sum != target; ++i) {
                    if (!changeable(i) || (step < 0 && widths[i] <= kMinFitWidth))
                        continue;
                    widths[i] += step;
                    sum += step;
                    changed = true;
                }
                if (!changed)
                    break;
            }
        }
        // The widths are worked out in a list of their own and set at the end, so the columns do
        // not go through the steps between.
        for (int i = 0; i < columnCount(); ++i)
            if (column(i).width != widths[i])
                setColumnWidthPx(i, widths[i]);
    } catch (...) {
        // Fitting is best effort.
    }
    FInFit = false;
}

void TADBGrid20::p_RoztahniSloupcePodleTextu(QObject *)
{
    db::DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return;
    try {
        if (FAlwaysRebuildColumns)
            RebuildColumns();
        const int r = ds->recNo();
        const int v = visibleRowCount();
        const QFontMetrics fm(font());
        // Starts from the widths of the titles, so a column does not become narrower than its
        // caption even when no record is read.
        QList<int> measure;
        for (const grid::Column &c : columns())
            measure << fm.horizontalAdvance(c.title);
        ds->disableControls();
        try {
            // Measures from the current record to two screens further: at record 10 with 20
            // visible rows it reads up to record 50. The guard and the test for a record number
            // that does not move end the loop even if the data set never reports its end.
            for (int guard = 0; ds->recNo() <= r + 2 * v && !ds->eof() && guard <= 2 * v + 1; ++guard) {
                for (int i = 0; i < columnCount(); ++i) {
                    const TAColumn &c = column(i);
                    db::Field *f = ADBGridAddons20::p_JeMozneZmenitSirku(c) ? columnField(i) : nullptr;
                    if (!f)
                        continue;
                    const QString text = f->displayText();
                    const int w = c.wordWrap
                                      ? fm.boundingRect(QRect(0, 0, qMax(1, c.width), 1000000), Qt::TextWordWrap, text).width()
                                      : fm.horizontalAdvance(text);
                    measure[i] = qMax(measure[i], w);
                }
                const int before = ds->recNo();
                ds->next();
                if (ds->recNo() == before)
                    break;
            }
        } catch (...) {
            // Widths measured before the failure are still used below; the user hears of it only
            // if the connection was lost.
            ReportIfConnectionLost();
        }
        for (int i = 0; i < columnCount(); ++i) {
            const TAColumn &c = column(i);
            // A column whose width may not change is left alone unless it has no width. It was
            // measured by its title alone, so it then gets the title's width plus 5.
            if (!ADBGridAddons20::p_JeMozneZmenitSirku(c) && c.width > 0)
                continue;
            setColumnWidthPx(i, measure[i] + 5);
        }
        if (r > 0 && ds->active())
            ds->setRecNo(r);
        ds->enableControls();
    } catch (...) {
    }
}

void TADBGrid20::p_RoztahniSloupcePodleTextuDoOkna(QObject *)
{
    // The order matters: the first call gives widths in proportion to the contents, and the second
    // then brings their sum to the width of the window. The other way round, the sum would be lost
    // again.
    p_RoztahniSloupcePodleTextu();
    p_RoztahniSloupceDoOkna();
}

void TADBGrid20::columnResizedByUser(int col, int d, int old)
{
    if (!FGridWindowFit || col < 0 || col >= columnCount())
        return;
    const int w = old;
    int total = 0, count = 0;
    QList<int> right;
    for (int i = col + 1; i < columnCount(); ++i)
        if (column(i).visible) {
            right << i;
            total += column(i).width;
            ++count;
        }
    // d is limited so that neither side gets too small. A column of 50 dragged by -40 stops at 22,
    // so d becomes -28. Two columns of 60 in total on the right have to keep 44, so a d of 30
    // becomes 16. With no visible column on the right, a positive d becomes 0.
    if (d < 1) {
        if (w + d < kMinDragWidth)
            d = kMinDragWidth - w;
    } else if (total - d < kMinDragWidth * count) {
        d = total - kMinDragWidth * count;
    }
    QList<int> widths;
    for (int i : right)
        widths << column(i).width;
    setColumnWidthPx(col, w + d);
    for (qsizetype k = 0; k < right.size(); ++k) {
        // The columns to the right pay for the change by their share of the width. With 100 and 50
        // on the right and d = 30 they become 80 and 40. Rounding can leave a few pixels over,
        // which FitLastColumn() settles afterwards.
        const double share = total > 0 ? double(widths[k]) / total : 0;
        setColumnWidthPx(right[k], widths[k] - int(std::nearbyint(share * d)));
    }
    FitLastColumn();
}

void TADBGrid20::resizeEvent(QResizeEvent *event)
{
    FRowHeightsUpdateNeeded = true;
    TAKvorDbGrid::resizeEvent(event);
    // A change of height alone does not refit, so the user's widths survive it. The new width is
    // stored before the fit, so a resize event caused by the fit does not start another.
    if (width() != FWidthMemory) {
        FWidthMemory = width();
        FitToWindow(false);
    }
}

bool TADBGrid20::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == verticalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // Queued, so that the viewport has its new width by the time the last column is fitted; at
        // the moment of this event it may still have the old one.
        if (FGridWindowFit)
            QMetaObject::invokeMethod(this, [this] { FitLastColumn(); }, Qt::QueuedConnection);
    } else if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        // Remembers that the last press was on a title. mouseDoubleClickEvent() then does nothing,
        // until a press on a cell clears the flag in mousePressEvent().
        FTitleClicked = true;
        if (me->button() == Qt::RightButton && TitlePopupMenu) {
            std::unique_ptr<QMenu> menu(CreateTitleMenu());
            menu->exec(me->globalPosition().toPoint());
            return true;
        }
    }
    return TAKvorDbGrid::eventFilter(watched, event);
}

// The menu is made anew for each right click and the caller deletes it, so the check mark and the
// offered commands match the grid's state at that moment. The mark is the reverse of
// FGridWindowFit: ticked means that columns may reach beyond the window.
QMenu *TADBGrid20::CreateTitleMenu()
{
    auto *menu = new QMenu(this);
    QAction *fit = menu->addAction(QStringLiteral("Povolit roztáhnutí gridu mimo okno"));
    fit->setCheckable(true);
    fit->setChecked(!FGridWindowFit);
    // The commands run inside the menu's own event loop: their failures end there.
    const auto command = [this](QAction *action, std::function<void()> run) {
        connect(action, &QAction::triggered, this, [run = std::move(run)] { forms::runHandled(run); });
    };
    command(fit, [this] {
        FGridWindowFit = !FGridWindowFit;
        // Turning the fit on changes the widths at once only if the columns are wider than the
        // grid; narrower ones stay until the next fit.
        if (FGridWindowFit && width() < p_GetVisibleColumnsWidth())
            p_RoztahniSloupcePodleTextuDoOkna();
    });
    command(menu->addAction(QStringLiteral("Nastavit šířky sloupců na základní hodnotu")),
            [this] { p_RoztahniSloupcePodleTextuDoOkna(); });
    menu->addSeparator();
    command(menu->addAction(QStringLiteral("Uprav šířku sloupců na rozměr okna")), [this] { p_RoztahniSloupceDoOkna(); });
    command(menu->addAction(QStringLiteral("Uprav šířku sloupců podle délky textu")),
            [this] { p_RoztahniSloupcePodleTextu(); });
    if (FKvorColManager->p_PouzijColumnManager())
        command(menu->addAction(QStringLiteral("Zobraz manažer sloupců")), [this] { ShowColumnManager(); });
    return menu;
}

void TADBGrid20::ShowColumnManager()
{
    FKvorColManager->p_ZobrazColumnManager();
}

// ---- columns by field

bool TADBGrid20::p_GetColumn(const QString &pFieldName, int &pIndex) const
{
    // Names are compared without regard to case and the first match wins. pIndex is -1 whenever
    // the result is false, so a stale index does not remain in the caller's variable.
    pIndex = -1;
    for (int i = 0; i < columnCount(); ++i)
        if (column(i).fieldName.compare(pFieldName, Qt::CaseInsensitive) == 0) {
            pIndex = i;
            return true;
        }
    return false;
}

// Returns null for an unknown field. The pointer leads into the grid's column list, so use it
// before the columns are set again.
TAColumn *TADBGrid20::p_GetColumn(const QString &pFieldName)
{
    int i = -1;
    return p_GetColumn(pFieldName, i) ? &column(i) : nullptr;
}

void TADBGrid20::p_SetColumnTitle(const QString &pFieldName, const QString &pTitle)
{
    if (TAColumn *c = p_GetColumn(pFieldName)) {
        c->title = pTitle;
        horizontalHeader()->viewport()->update();
    }
}

void TADBGrid20::p_SetColumnVisible(const QString &pFieldName, bool pVisible)
{
    int i = -1;
    if (!p_GetColumn(pFieldName, i))
        return;
    if (!column(i).userVisible && FKvorColManager->Pouzij)
        msgbox::show(QStringLiteral("Sloupec \"%1\" nemá nastaven parametr pro uživatelskou změnu viditelnosti!")
                             .arg(pFieldName)
                         + QLatin1String("\r\n\r\n")
                         + QStringLiteral("Při zmšnách v manažeru sloupců může docházet k problémům s definováním "
                                          "viditelnosti."),
                     QStringLiteral("Upozornění"), msgbox::kIconWarning);
    // The caller can hide any column, but can show only one whose defaultVisible is set. The
    // warning above does not stop the change.
    setColumnVisible(i, pVisible && column(i).defaultVisible);
}

// ---- record information and dumps

void TADBGrid20::ShowRecordInfo(db::DataSet *pDataSet)
{
    db::DataSet *ds = pDataSet ? pDataSet : qobject_cast<db::SqlDataSet *>(dataSet());
    // Record numbers start at 1, so an empty data set, or one that stands on no record, ends here.
    // Without an argument only an SQL data set qualifies, as the cast gives null for other kinds.
    if (!ds || !ds->active() || ds->recNo() < 1 || ds->recNo() > ds->recordCount())
        return;
    bool any = false;
    const auto text = [ds, &any](const char *name) {
        db::Field *f = ds->findField(QString::fromLatin1(name));
        // Set once one of the fields exists, even if its value is empty. The window therefore
        // opens for a record with blank values but not for a table that has none of these fields.
        any = any || f;
        return f ? f->asString() : QString();
    };
    const QString zmenil = text("ZMENIL"), dat = text("DAT_ZMEN"), info = text("INFO_ZMEN");
    QString prog = text("PROG_ZMEN");
    if (prog.isEmpty())
        prog = text("PROG_INFO");
    if (any)
        TfrmRecordInfo::Show(zmenil, dat, info, prog);
}

void TADBGrid20::CreateMenu(QToolButton *pToolButton, QMenu *pMenuItem, QObject *pActionList, int pImageIndex)
{
    try {
        auto *ds = qobject_cast<db::SqlDataSet *>(dataSet());
        if (!ds)
            return;
        bool has = false;
        for (const char *n : {"ZMENIL", "DAT_ZMEN", "INFO_ZMEN", "PROG_ZMEN", "PROG_INFO"})
            has = has || ds->findField(QString::fromLatin1(n));
        if (!has)
            return;
        QAction *action = nullptr;
        if (pActionList) {
            // Button, menu item and action are each looked up by object name first, so calling
            // this again adds no second copy. Without an action list there is no action, and the
            // method then adds neither button nor menu item.
            action = pActionList->findChild<QAction *>(QStringLiteral("aInfoOZaznamu"), Qt::FindDirectChildrenOnly);
            if (!action) {
                // Takes over the category as written on the first sibling action whose category
                // matches one of three spellings, so the new action is grouped with them.
                // "EmptyData" is used when there is none.
                QString category = QStringLiteral("EmptyData");
                for (QAction *a : pActionList->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
                    const QString c = a->property("category").toString().toLower();
                    if (c == QLatin1String("emptydata") || c == QLatin1String("dataempty") || c == QLatin1String("emptyset")) {
                        category = a->property("category").toString();
                        break;
                    }
                }
                action = new AKvorDbGrid::TRecordInfoAction(pActionList, this, [this] { ShowRecordInfo(nullptr); });
                action->setText(QStringLiteral("Informace o záznamu"));
                action->setObjectName(QStringLiteral("aInfoOZaznamu"));
                action->setToolTip(action->text());
                action->setProperty("imageIndex", pImageIndex);
                action->setProperty("category", category);
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
                addAction(action);
            }
        }
        if (!action)
            return;
        if (pToolButton) {
            if (auto *bar = qobject_cast<QToolBar *>(pToolButton->parentWidget());
                bar && !bar->findChild<QToolButton *>(QStringLiteral("btnInfoOZaznamu"))) {
                auto *b = new QToolButton(bar);
                b->setObjectName(QStringLiteral("btnInfoOZaznamu"));
                b->setDefaultAction(action);
                // right() is the last pixel inside the button, so adding 2 leaves a gap of one
                // pixel.
                b->move(pToolButton->geometry().right() + 2, pToolButton->y());
                b->show();
            }
        }
        if (pMenuItem) {
            auto *parentMenu = qobject_cast<QMenu *>(pMenuItem->parentWidget());
            QMenu *target = parentMenu ? parentMenu : pMenuItem;
            bool exists = false;
            for (QAction *a : target->actions())
                exists = exists || a->objectName() == QLatin1String("miInfoOZaznamu");
            if (!exists) {
                auto *item = new QAction(action->text(), target);
                item->setObjectName(QStringLiteral("miInfoOZaznamu"));
                connect(item, &QAction::triggered, action, &QAction::trigger);
                const QList<QAction *> items = target->actions();
                const qsizetype at = items.indexOf(pMenuItem->menuAction());
                // The item goes right behind pMenuItem. If that one is last or not in the menu,
                // null is passed, and insertAction() then appends at the end.
                target->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, item);
                target->menuAction()->setVisible(true);
            }
        }
    } catch (...) {
    }
}

QString TADBGrid20::DumpText(int key) const
{
    db::DataSet *ds = dataSet();
    auto *sql = qobject_cast<db::SqlDataSet *>(ds);
    QStringList lines;
    const auto value = [](const QVariant &v, const QString &text) {
        return !v.isValid() || v.isNull() ? QStringLiteral("<null>") : text;
    };
    switch (key) {
    case Qt::Key_I:
    case Qt::Key_F:
    case Qt::Key_O:
        if (!ds)
            return {};
        for (db::Field *f : ds->fields()) {
            if (key == Qt::Key_I && !f->fieldName().contains(QLatin1String("ID_"), Qt::CaseInsensitive)
                && !f->fieldName().contains(QLatin1String("_ID"), Qt::CaseInsensitive))
                continue;
            lines << dumpLine(f->fieldName(), key == Qt::Key_O ? f->origin() : value(f->value(), f->asString()));
        }
        break;
    case Qt::Key_Q:
        return sql ? sql->selectText().trimmed() : QString();
    case Qt::Key_P:
        if (sql)
            for (int i = 0; i < sql->paramCount(); ++i)
                lines << dumpLine(sql->param(i).name(), value(sql->param(i).value(), sql->param(i).asString()));
        break;
    default: break;
    }
    return lines.join(QLatin1String("\r\n")).trimmed();
}

void TADBGrid20::ShowDump(const QString &text)
{
    TfrmDebugWnd wnd(this, this);
    wnd.mem()->setPlainText(text);
    wnd.showModal();
}

bool TADBGrid20::KeyCommand(QKeyEvent *event)
{
    // The modifiers have to be exactly Ctrl, Shift and Alt together. For any other combination the
    // result is false and keyPressEvent() goes on with the key.
    if (event->modifiers() != (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_I:
    case Qt::Key_F:
    case Qt::Key_O:
        ShowDump(DumpText(event->key()));
        return true;
    case Qt::Key_Q:
    case Qt::Key_P:
        // The key counts as handled even when the data set is not an SQL one, so it does not pass
        // on to the base class.
        if (qobject_cast<db::SqlDataSet *>(dataSet()))
            ShowDump(DumpText(event->key()));
        return true;
    case Qt::Key_S: p_RoztahniSloupcePodleTextuDoOkna(); return true;
    case Qt::Key_M:
        if (FKvorColManager->p_PouzijColumnManager())
            ShowColumnManager();
        return true;
    default: return false;
    }
}

// ---- keys and mouse

void TADBGrid20::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Plain Left and Right scroll sideways by one step instead of moving between cells, and are
    // used up even when there is nothing to scroll.
    if (key == Qt::Key_Right && event->modifiers() == Qt::NoModifier) {
        const int left = qMax(0, columnAt(0));
        int w = 0;
        for (int i = left; i <= p_GetVisibleColumnsCount() && i < columnCount(); ++i)
            w += column(i).visible ? column(i).width : 0;
        if (w > p_SirkaGridu())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + 1);
        event->accept();
        return;
    }
    if (key == Qt::Key_Left && event->modifiers() == Qt::NoModifier) {
        if (horizontalScrollBar()->value() > 0)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - 1);
        event->accept();
        return;
    }
    if (KeyCommand(event)) {
        event->accept();
        return;
    }
    if (key == Qt::Key_F3) {
        // Ctrl+F3 continues with the last text, while F3 opens the dialog first.
        DoFind(event->modifiers() == Qt::ControlModifier);
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down) {
        TAKvorDbGrid::keyPressEvent(event);
        // The base class moves the record first; the typed search text then no longer belongs to
        // the new position and is cleared. Filter text stays, because the second argument is
        // false.
        ResetRychlaAkce(true, false);
        return;
    }
    const QString text = event->text();
    const bool backspace = key == Qt::Key_Backspace;
    const bool character = text.size() == 1 && text[0].unicode() >= 32 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (backspace || character) {
        db::DataSet *ds = dataSet();
        if (ds && ds->active() && !FAktivColumn.isEmpty()) {
            const QChar c = backspace ? QChar() : text[0];
            const bool done = FRychlaAkce == raZastrel ? QuickSearch(c, backspace) : QuickFilter(c, backspace);
            if (done)
                horizontalHeader()->viewport()->update();
        } else {
            horizontalHeader()->viewport()->update();
        }
        // Typed characters never reach the view's own keyboard search.
        event->accept();
        return;
    }
    TAKvorDbGrid::keyPressEvent(event);
}

void TADBGrid20::mousePressEvent(QMouseEvent *event)
{
    FTitleClicked = false;
    // The handler is taken out while the base class handles the press, so nothing in there can
    // call it. It is put back and called last, when the record has moved and the search text is
    // cleared.
    const auto hold = std::exchange(OnMouseDown, nullptr);
    TAKvorDbGrid::mousePressEvent(event);
    OnMouseDown = hold;
    ResetRychlaAkce(true, false);
    if (event->button() == Qt::LeftButton && fvClickOnSelection && OnHintFormShow)
        OnHintFormShow(this);
    if (OnMouseDown)
        OnMouseDown(this, event);
}

void TADBGrid20::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!FTitleClicked)
        TAKvorDbGrid::mouseDoubleClickEvent(event);
}

void TADBGrid20::focusOutEvent(QFocusEvent *event)
{
    TAKvorDbGrid::focusOutEvent(event);
    ResetRychlaAkce(true, false);
    UpdateColor();
}

// ---- title click and sorting

void TADBGrid20::titleClick(int col)
{
    if (col < 0 || col >= columnCount())
        return;
    const QString name = column(col).fieldName;
    if (!name.isEmpty()) {
        FAktivColumn = name;
        // Filtering keeps the text of all columns clicked so far, because they are combined.
        // Searching keeps only the text of the active column, so changing the column drops the old
        // one.
        if (FRychlaAkce == raFiltr) {
            if (!FAktivColumns.p_Exists(name))
                FAktivColumns.p_Add(name, QString());
        } else if (!FAktivColumns.p_Exists(name)) {
            FAktivColumns.p_Clear();
            FAktivColumns.p_Add(name, QString());
        }
    }
    horizontalHeader()->viewport()->update();
    if (ColumnsSort)
        p_Sort(col, saInvert, true);
    if (OnTitleClick)
        OnTitleClick(this, col);
}

void TADBGrid20::p_GetColumnSort(QString &pColumn, bool &pAsc) const
{
    pColumn = FAktivColumn;
    pAsc = FSortAscending;
}

// Sets the title's look only, without sorting, for data that already comes sorted. Without a field
// name it takes the first key of the order clause. Any action other than saAsc shows the
// descending arrow.
bool TADBGrid20::p_InitTitle(const QString &pFieldName, TSortAkce pSortAkce)
{
    if (columnCount() == 0)
        return false;
    QString name = pFieldName;
    if (name.isEmpty()) {
        auto *sql = qobject_cast<db::SqlDataSet *>(dataSet());
        const QString clause = sql ? sql->orderClause().trimmed() : QString();
        if (!clause.isEmpty()) {
            // The first key up to its first blank, both outside quoted names.
            const QString first = GridSortRules::SplitTopLevel(clause).value(0);
            QString head;
            bool quoted = false;
            for (QChar c : first) {
                if (c == QLatin1Char('"'))
                    quoted = !quoted;
                if (c == QLatin1Char(' ') && !quoted)
                    break;
                head += c;
            }
            name = GridSortRules::NameParts(head).join(QLatin1Char('.'));
        }
    }
    if (name.isEmpty())
        return false;
    FAktivColumn = name;
    FSortAscending = pSortAkce == saAsc;
    FDrawSortArrow = true;
    horizontalHeader()->viewport()->update();
    return true;
}

bool TADBGrid20::p_Sort(int pColumn, TSortAkce pAkce, bool pLocate)
{
    if (columnCount() == 0 || pColumn < 0 || pColumn >= columnCount() || !columnField(pColumn))
        return false;
    // The column is passed by pointer into the grid's list. The sort may reopen the data set and
    // so remake columns and fields, which is why p_SortColumn() reads all it needs from them
    // beforehand and uses neither afterwards.
    return p_SortColumn(&column(pColumn), pAkce, pLocate);
}

bool TADBGrid20::p_SortColumn(const TAColumn *pColumn, TSortAkce pAkce, bool pLocate)
{
    FDrawSortArrow = false;
    db::DataSet *ds = dataSet();
    if (!ds || !ds->active() || !pColumn || pColumn->fieldName.isEmpty())
        return false;
    db::Field *field = ds->findField(pColumn->fieldName);
    if (!field)
        return false;
    FAktivColumn = field->fieldName();
    QString key = field->origin().trimmed();
    // A field without an origin can still be sorted by its own name if it is a data field. A
    // calculated one is left with an empty key, and an SQL data set then stays as it is.
    if (key.isEmpty() && field->kind() == db::FieldKind::Data)
        key = field->fieldName();
    bool sorted = false;
    if (auto *sql = qobject_cast<db::SqlDataSet *>(ds)) {
        if (!key.trimmed().isEmpty())
            sorted = SortSql(*sql, *field, pAkce, pLocate);
    } else if (auto *mem = qobject_cast<db::MemDataSet *>(ds)) {
        QString indexField = FAktivColumn;
        // A field that holds no data of its own is sorted by the field it comes from, if its
        // origin names one.
        if (field->kind() != db::FieldKind::Data && !field->origin().trimmed().isEmpty())
            indexField = field->origin().trimmed();
        sorted = SortMem(*mem, indexField, pAkce);
    }
    FRowHeightsUpdateNeeded = true;
    if (sorted)
        KeepCurrentVisible();
    horizontalHeader()->viewport()->update();
    viewport()->update();
    return sorted;
}

bool TADBGrid20::SortSql(db::SqlDataSet &ds, db::Field &field, TSortAkce pAkce, bool pLocate)
{
    // The statement as it was, kept so that a failed sort can be undone. With no statement there
    // is nothing to sort.
    const QString former = ds.selectText();
    if (former.trimmed().isEmpty())
        return false;
    ds.disableControls();
    // The record is found again by the fields themselves (their positions), whatever names they have.
    QList<int> positions;
    QVariantList values;
    if (pLocate && DoLocate && ds.recNo() > 0) {
        // Blobs and calculated fields are left out of the search key. Values are read now because
        // the current record is gone once the data set closes.
        for (db::Field *f : ds.fields()) {
            if (f->kind() == db::FieldKind::Data && !f->isBlob()) {
                positions << f->index();
                values << f->value();
            }
        }
    }
    const int own = field.index();
    bool ok = false;
    {
        WaitCursor wait;
        try {
            // Only checked names (or positions) ever enter the statement. The field is made anew
            // when the data set reopens.
            TOrderFields newKeys(GridSortRules::FieldSortKey(field));
            ds.close();
            // A UNION is sorted by position, which needs a statement to prepare, so the former
            // text is used while the data set is closed.
            if (GridSortRules::HasUnion(former))
                newKeys.p_PrevedNaCisla(former, ds.database(), own);
            TOrderFields current(ds.orderClause());
            // The new keys are merged into the present clause, so the former sort stays as the
            // secondary order. FSortAscending gets the direction that the title arrow shows.
            current.p_Uprav(newKeys, pAkce, FSortAscending);
            ds.setOrderClause(current.p_GetSql());
            ds.open();
            FDrawSortArrow = true;
            ok = true;
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            try {
                // Puts back the whole former statement and reopens it, so the user keeps the old
                // order and data. The failure is saved before this, because the calls here can
                // throw as well.
                ds.close();
                ds.setSelectSQL(former);
                ds.open();
            } catch (...) {
                // The data set stays closed; the box says so.
                try {
                    ds.close();
                } catch (...) {
                }
            }
            ShowDataFailure(QStringLiteral("Chyba v třídění!"), failure);
        }
        if (ds.active() && !positions.isEmpty()) {
            QList<db::Field *> keyFields;
            QVariantList keyValues;
            for (qsizetype i = 0; i < positions.size(); ++i)
                if (values[i].isValid() && !values[i].isNull() && positions[i] < ds.fieldCount()) {
                    keyFields << ds.field(positions[i]);
                    keyValues << values[i];
                }
            try {
                if (!keyFields.isEmpty())
                    ds.locate(keyFields, keyValues);
            } catch (...) {
                // Only after a sort that worked: otherwise a message has been shown already and a
                // second would say the same.
                if (ok)
                    ReportIfConnectionLost();
            }
        }
    }
    ds.enableControls();
    return ok;
}

bool TADBGrid20::SortMem(db::MemDataSet &ds, const QString &indexField, TSortAkce pAkce)
{
    ds.disableControls();
    bool ok = false;
    {
        WaitCursor wait;
        try {
            bool ascending = pAkce != saDesc;
            if (pAkce == saInvert) {
                ascending = true;
                // Inverts only when the current index is on the same field: with NAZEV_ASC active,
                // descFields is empty, so the next sort is NAZEV_DESC, and the one after that is
                // ascending again. Another field starts ascending.
                if (const db::IndexDef *cur = ds.findIndexDef(ds.indexName());
                    cur && cur->fields.compare(indexField, Qt::CaseInsensitive) == 0)
                    ascending = !cur->descFields.isEmpty();
            }
            FSortAscending = ascending;
            const QString name = indexField + (ascending ? QLatin1String("_ASC") : QLatin1String("_DESC"));
            // An index definition is added once for each field and direction and found by its name
            // the next time.
            if (!ds.findIndexDef(name))
                ds.addIndexDef({name, indexField, indexField, ascending ? QString() : indexField});
            ds.setIndexName(name);
            FDrawSortArrow = true;
            ok = true;
        } catch (const std::exception &) {
            msgbox::show(QStringLiteral("Chyba v třídění!"), QStringLiteral("Chyba"), msgbox::kIconWarning);
            try {
                // An index that failed is deselected, so the data set goes back to its order
                // without an index.
                ds.setIndexName(QString());
            } catch (...) {
            }
        }
    }
    ds.enableControls();
    return ok;
}

// ---- quick search and filter

bool TADBGrid20::QuickSearch(QChar key, bool backspace)
{
    db::DataSet *ds = dataSet();
    db::Field *f = ds && ds->active() ? ds->findField(FAktivColumn) : nullptr;
    if (!f)
        return true;
    QString text;
    FAktivColumns.p_GetValue(FAktivColumn, text);
    // Taking back a character shortens the text but does not search again, so the current record
    // stays.
    if (backspace) {
        text.chop(1);
        FAktivColumns.p_Add(FAktivColumn, text);
        return true;
    }
    if (key.unicode() < 32 || key.unicode() > 382)
        return true;
    if (isDateField(f)) {
        if (!(key.isDigit() || key == QLatin1Char('.') || key == QLatin1Char(':')))
            return false;
    } else if (!f->isText()) {
        // Numbers accept digits and one decimal comma; a typed "." is turned into ",". So "12.5"
        // is stored as "12,5", and a second separator is refused.
        if (key == QLatin1Char(',') || key == QLatin1Char('.')) {
            if (text.contains(QLatin1Char(',')))
                return false;
            key = QLatin1Char(',');
        } else if (!(key >= QLatin1Char('0') && key <= QLatin1Char('9'))) {
            return false;
        }
    }
    text += key;
    FAktivColumns.p_Add(FAktivColumn, text);
    try {
        if (isDateField(f))
            LocateDate(*ds, text);
        else
            ds->locate(f, text, db::LocateOptions(db::LocateOption::CaseInsensitive) | db::LocateOption::PartialKey);
    } catch (...) {
        ReportIfConnectionLost();
    }
    return true;
}

bool TADBGrid20::LocateDate(db::DataSet &ds, const QString &text)
{
    int r = ds.recNo();
    ds.disableControls();
    bool found = false;
    try {
        // When the new text only extends the last one, the search goes on from the current record,
        // since the records passed before did not match the shorter text either. Any other text
        // starts from the first record.
        if (FLastHotText.isEmpty() || !text.startsWith(FLastHotText))
            ds.first();
        FLastHotText = text;
        const QString typed = normalDate(text);
        db::Field *f = ds.fieldByName(FAktivColumn);
        if (!typed.isEmpty()) {
            const db::DateTimeText shown(*f);
            QString value;
            QVariant previous;
            bool first = true;
            while (!ds.eof()) {
                const QVariant v = f->value();
                // A value equal to the one before it has already failed, so it is not formatted
                // again. This saves much when the data is sorted by this date and repeats it.
                if (first || v != previous) {
                    shown.write(v, value);
                    if (normalDateStartsWith(value, typed)) {
                        r = ds.recNo();
                        found = true;
                        break;
                    }
                }
                first = false;
                previous = v;
                const int before = ds.recNo();
                ds.next();
                if (ds.recNo() == before)
                    break;
            }
        }
    } catch (...) {
        ReportIfConnectionLost();
    }
    try {
        // r is the matching record or, without a match, the one the search began on, so a search
        // in vain leaves the user where he was.
        if (r > 0)
            ds.setRecNo(r);
    } catch (...) {
    }
    ds.enableControls();
    return found;
}

bool TADBGrid20::RecordFilter(db::DataSet &ds) const
{
    const QMap<QString, QString> &items = FAktivColumns.Items();
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        // Columns without typed text do not restrict anything; all the others have to match from
        // the beginning, with upper and lower case told apart. A record is rejected if a named
        // field is missing.
        if (it.value().isEmpty())
            continue;
        db::Field *f = ds.findField(it.key());
        if (!f || !f->asString().startsWith(it.value()))
            return false;
    }
    return true;
}

bool TADBGrid20::QuickFilter(QChar key, bool backspace)
{
    QString text;
    if (!FAktivColumns.p_GetValue(FAktivColumn, text))
        return false;
    if (backspace)
        text.chop(1);
    else
        text += key;
    FAktivColumns.p_Add(FAktivColumn, text);
    // Once the last character is gone the filter is taken off altogether, instead of running one
    // that lets every record through.
    if (FAktivColumns.p_AllIsEmpty()) {
        ResetRychlaAkce(false, true);
        return true;
    }
    db::DataSet *ds = dataSet();
    if (auto *mem = qobject_cast<db::MemDataSet *>(ds)) {
        // A record filter the host set is the host's: the grid leaves it alone.
        if (mem->hasFilter() && mem->filterTag() != this)
            return false;
        // RecordFilter() reads the typed text anew at each call. Switching the filter off and on
        // makes the data set go through its records again with the new text. The tag this marks
        // the filter as the grid's own, which ResetRychlaAkce() tests before removing it.
        mem->setFiltered(false);
        mem->setOnFilterRecord([this](db::DataSet &d) { return RecordFilter(d); }, this);
        mem->setFiltered(true);
        return true;
    }
    return !qobject_cast<db::SqlDataSet *>(ds);
}

void TADBGrid20::ResetRychlaAkce(bool zastrel, bool filtr)
{
    // Each argument names a mode to reset, and nothing happens unless the grid is in that mode.
    // Mouse, focus and cursor keys pass (true, false), so they clear a search text but leave a
    // filter standing.
    if (!((zastrel && FRychlaAkce == raZastrel) || (filtr && FRychlaAkce == raFiltr)))
        return;
    FAktivColumns.p_Clear();
    FLastHotText.clear();
    db::DataSet *ds = dataSet();
    if (filtr && ds) {
        try {
            if (auto *mem = qobject_cast<db::MemDataSet *>(ds)) {
                if (mem->hasFilter() && mem->filterTag() == this) {
                    mem->setFiltered(false);
                    mem->setOnFilterRecord(nullptr, nullptr);
                }
            } else if (auto *sql = qobject_cast<db::SqlDataSet *>(ds)) {
                // The host reads the typed text from the grid; the parameter only ever gets a
                // value, never statement text of the user's.
                if (sql->findParam(QStringLiteral("FILTRPARAMS"))) {
                    sql->close();
                    sql->paramByName(QStringLiteral("FILTRPARAMS")).setValue(QStringLiteral("(1=1)"));
                    sql->open();
                }
            }
        } catch (...) {
            ShowDataFailure(QString(), std::current_exception());
        }
    }
    // Clearing removed the active column's entry, and QuickFilter() refuses a column without one,
    // so it is put back with empty text.
    FAktivColumns.p_Add(FAktivColumn, QString());
    horizontalHeader()->viewport()->update();
}

// ---- find

bool TADBGrid20::DoFind(bool pJdiNaDalsi)
{
    db::DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return false;
    if (FAktivColumn.isEmpty()) {
        msgbox::show(QStringLiteral("Není nastaven sloupec pro třídění!"), QStringLiteral("Upozornění"),
                     msgbox::kIconWarning);
        return false;
    }
    // Continuing needs a text from before; without one the dialog opens all the same. The text is
    // kept in upper case because matches() compares it with the upper-cased display text.
    if (FFindString.isEmpty() || !pJdiNaDalsi) {
        const bool ok = ShowFindDialog(QStringLiteral("Hledání"), QStringLiteral("Hledaný text:"), FFindFullText,
                                       FFindString, this);
        FFindString = FFindString.toUpper();
        if (!ok)
            return false;
    }
    db::Field *f = ds->findField(FAktivColumn);
    const int r = ds->recNo();
    if (!f || r < 1)
        return false;
    const auto matches = [this, f] {
        const QString t = f->displayText().toUpper();
        return FFindFullText ? t.contains(FFindString) : t.startsWith(FFindString);
    };
    const auto step = [ds] {
        const int before = ds->recNo();
        ds->next();
        // Wraps from the end to the first record. A record number that does not change counts as
        // the end too, so the loop cannot stand still on one record.
        if (ds->eof() || ds->recNo() == before)
            ds->first();
    };
    ds->disableControls();
    bool found = false;
    std::exception_ptr failure;
    try {
        // Every other record from the next on, and the starting record last.
        step();
        // From record 3 of 5 the order is 4, 5, 1, 2, and 3 is tested last, after the loop. With a
        // single record the loop body does not run and only that last test is made.
        while (ds->recNo() != r && !found) {
            found = matches();
            if (!found)
                step();
        }
        if (!found)
            found = matches();
    } catch (...) {
        found = false;
        failure = std::current_exception();
    }
    // An unsuccessful search returns to the starting record. A data set that closed on failure
    // cannot be moved, hence the test for active().
    if (!found && ds->active() && ds->recNo() != r)
        ds->setRecNo(r);
    ds->enableControls();
    // A search the connection's loss ended found nothing to say "not found" about.
    if (ReportDataLoss(failure))
        return false;
    if (!found)
        msgbox::show(QStringLiteral("Hledaný text nebyl nalezen."), QStringLiteral("Upozornění"), msgbox::kIconInformation);
    return found;
}

} // namespace ADBGrid20
