// Finding in the first-generation grid (typing, the find dialog, the next match) and the
// developer key commands.

#include "components/ADBGrid.h"
#include "components/FindDialog.h"
#include "components/fColumnManager.h"
#include "components/fDebugWnd.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSetRows.h"
#include "platform/dialogs/MessageBox.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace ADBGrid {

namespace {

// The kind decides which typed characters DoHotFind accepts and whether it searches by locate or
// by HotLocateDate.
enum class FindKind { Number, Date, Text };

// Every type not named here counts as a number, so typing in such a column accepts only digits and
// one decimal comma.
FindKind findKind(const db::Field &f)
{
    switch (f.dataType()) {
    case db::FieldType::Date:
    case db::FieldType::DateTime: return FindKind::Date;
    case db::FieldType::String:
    case db::FieldType::Memo: return FindKind::Text;
    default: return FindKind::Number;
    }
}

// DoFind strips leading zeros only for these types; in a fractional column that would turn "0,5"
// into ",5".
bool isIntegerKind(const db::Field &f)
{
    return f.dataType() == db::FieldType::Smallint || f.dataType() == db::FieldType::Integer
           || f.dataType() == db::FieldType::Largeint;
}

// Drops the zeros that pad days, months and minutes, so typed and displayed dates compare alike:
// "05.03.2024 08:05" becomes "5.3.2024 08:5". The hour keeps its zero because it follows a space.
// Both sides of a comparison must go through this function.
QString NormalizeDateText(QString t)
{
    if (t.startsWith(QLatin1Char('0')))
        t.remove(0, 1);
    t.replace(QLatin1String(".0"), QLatin1String("."));
    t.replace(QLatin1String(":0"), QLatin1String(":"));
    return t;
}

// The line of a dump: CR LF, the name and the value.
QString valueLine(const QString &name, const QVariant &value, const QString &text)
{
    return QLatin1String("\r\n") + name
           + ((!value.isValid() || value.isNull()) ? QStringLiteral(": <null>") : QLatin1String(": ") + text);
}

} // namespace

// The typed text is shown by overwriting the title of the find column itself, so FFindTitle must
// hold the real title for RestoreFindTitle to put back.
void TADBGrid::ShowFindTitle(const QString &text)
{
    if (FColNum >= 0 && FColNum < columnCount()) {
        column(FColNum).title = text;
        horizontalHeader()->viewport()->update();
    }
}

void TADBGrid::RestoreFindTitle()
{
    FHotText.clear();
    if (!FFindTitle.isEmpty())
        ShowFindTitle(FFindTitle);
}

void TADBGrid::ResetHotText()
{
    // The title is written back only when something was typed, which spares a header repaint on
    // every cursor key.
    if (!FHotText.isEmpty())
        RestoreFindTitle();
    FHotText.clear();
}

// Forgets the find column when the data set no longer fits it: too few fields for FColNum, or the
// field is gone. The name is tried whole and also without the part before its first dot, so
// "T.NAME" is kept if the field is called "NAME".
void TADBGrid::VerifyFindField()
{
    db::DataSet *ds = dataSet();
    if (!ds || FFindField.isEmpty())
        return;
    const qsizetype dot = FFindField.indexOf(QLatin1Char('.'));
    const QString rest = dot >= 0 ? FFindField.mid(dot + 1).trimmed() : FFindField;
    if (ds->fieldCount() < FColNum + 1 || (!ds->findField(FFindField) && !ds->findField(rest))) {
        FColNum = 0;
        FFindTitle.clear();
        FFindField.clear();
    }
}

// Finds the first row whose displayed date begins with the typed text, scanning forward from the
// current record. Rows are fetched only as far as the scan gets. Without a match the cursor goes
// to the first record.
bool TADBGrid::HotLocateDate(db::DataSet &ds, const QString &fieldName, const QString &text)
{
    if (!ds.active() || fieldName.isEmpty())
        return false;
    db::Field *f = ds.findField(fieldName);
    if (!f)
        return false;
    ds.disableControls();
    bool found = false;
    try {
        // Longer text can only match at or after the present hit, so after "12" typing "12." goes
        // on from there. Text that does not extend the last one, such as "1" after "12", starts
        // from the top.
        if (!text.startsWith(FLastHotText))
            ds.first();
        FLastHotText = text;
        const QString key = NormalizeDateText(text.toLower());
        // A lone "0" normalizes to nothing, and nothing is searched until another character
        // follows.
        if (!key.isEmpty()) {
            double last = 0;
            // recNo counts from 1 and the rows here from 0, hence the minus one here and the plus
            // one in setRecNo.
            const int start = qMax(0, ds.recNo() - 1);
            for (int row = start; ds.fetchUpTo(row); ++row) {
                db::DrawnRecordScope scope(ds, row);
                const double value = f->isNull() ? 0 : f->asDateTime();
                // Neighbouring rows with the same date are compared as text only once. Since last
                // starts at 0 and null reads as 0, leading empty dates are skipped as well.
                if (value == last)
                    continue;
                last = value;
                if (NormalizeDateText(f->asString().toLower()).startsWith(key)) {
                    found = true;
                    ds.setRecNo(row + 1);
                    break;
                }
            }
            if (!found)
                ds.first();
        }
    } catch (...) {
        found = false;
        ReportIfConnectionLost();
    }
    ds.enableControls();
    return found;
}

// Adds one key to the typed text, searches and shows the text in the column title. True means the
// key was taken, not that a record was found; false leaves text and title as they were.
bool TADBGrid::DoHotFind(QChar pKey)
{
    db::DataSet *ds = dataSet();
    if (!FHotFind || !ds || !ds->active() || FFindField.isEmpty())
        return false;
    db::Field *f = ds->findField(FFindField);
    if (!f)
        return false;
    QString t = FHotText;
    bool search = false;
    if (pKey == QChar(8)) {
        if (t.isEmpty())
            return false;
        t.chop(1);
        // Deleting the last character only restores the title; the cursor stays on its record.
        search = !t.isEmpty();
    } else if (pKey.unicode() >= 32 && pKey.unicode() <= 382) {
        QChar k = pKey;
        switch (findKind(*f)) {
        case FindKind::Number:
            // The point becomes a comma before the checks, so "1.5" is searched as "1,5" and a
            // second separator of either sort is refused.
            if (k == QLatin1Char('.'))
                k = QLatin1Char(',');
            if (!(k.isDigit() && k.unicode() < 128) && k != QLatin1Char(','))
                return false;
            if (k == QLatin1Char(',') && t.contains(QLatin1Char(',')))
                return false;
            break;
        case FindKind::Date:
            if (!(k.isDigit() && k.unicode() < 128) && k != QLatin1Char('.') && k != QLatin1Char(':'))
                return false;
            break;
        case FindKind::Text: break;
        }
        t += k;
        search = true;
    }
    if (search) {
        try {
            if (findKind(*f) == FindKind::Date)
                HotLocateDate(*ds, f->fieldName(), t);
            else
                ds->locate(f, t, db::LocateOption::CaseInsensitive | db::LocateOption::PartialKey);
        } catch (...) {
            ReportIfConnectionLost();
        }
    }
    // The text is kept even when nothing matched or the search failed, so the title shows what was
    // typed and backspace can shorten it.
    FHotText = t;
    ShowFindTitle(t.isEmpty() ? FFindTitle : t);
    return true;
}

// The dialog opens with the last full-text choice, and the new choice is remembered even when the
// dialog is cancelled.
bool TADBGrid::GetFindString(QString &pText, bool &pFullText)
{
    pFullText = FFullText;
    const bool ok = ShowFindDialog(QStringLiteral("Hledání"), QStringLiteral("Hledaný text:"), pFullText, pText, this);
    FFullText = pFullText;
    return ok;
}

// Asks for a text and searches the find column, or repeats the last search without asking when
// FFullTextNext is set and a text is known. Full-text searches and repeats walk the rows here; a
// new search by beginning is left to locate.
bool TADBGrid::DoFind()
{
    db::DataSet *ds = dataSet();
    if (!ds || !ds->active())
        return false;
    if (FFindField.isEmpty()) {
        msgbox::show(QStringLiteral("Není nastaven sloupec pro třídění!"), QStringLiteral("Upozornění"),
                     msgbox::kIconWarning);
        return false;
    }
    const bool next = FFullTextNext && !FFindString.isEmpty();
    // The next match keeps the choice of the last search.
    bool fullText = next ? FFullText : FHotFind;
    if (!next) {
        QString text = FFindString;
        if (!GetFindString(text, fullText))
            return false;
        FFindString = text;
    }
    // The flag holds for one search only; KeyCommand sets it again at each F3.
    FFullTextNext = false;
    db::Field *f = ds->findField(FFindField);
    if (!f)
        return false;
    QString wanted = FFindString;
    // Integers are displayed without padding, so "007" is searched as "7". At least one character
    // remains: "000" becomes "0".
    if (isIntegerKind(*f))
        while (wanted.size() >= 2 && wanted.startsWith(QLatin1Char('0')))
            wanted.remove(0, 1);

    bool found = false;
    std::exception_ptr failure;
    if (fullText || next) {
        // From the record after the current one round to it; the starting record comes last.
        ds->disableControls();
        try {
            ds->fetchAll();
            const int n = ds->recordCount();
            const int start = qMax(0, ds->recNo() - 1);
            const QString upper = wanted.toUpper();
            for (int k = 1; k <= n && !found; ++k) {
                // With 5 rows and the cursor on record 4, start is 3 and the rows come as 4, 0, 1,
                // 2, 3. An empty data set never enters the loop, so there is no division by zero.
                const int row = (start + k) % n;
                db::DrawnRecordScope scope(*ds, row);
                const QString value = f->asString();
                const bool hit = fullText ? value.toUpper().contains(upper)
                                          : value.startsWith(wanted, Qt::CaseInsensitive);
                if (hit) {
                    found = true;
                    ds->setRecNo(row + 1);
                }
            }
        } catch (...) {
            found = false;
            // The exception is held until the controls are enabled again, and only then reported.
            failure = std::current_exception();
        }
        ds->enableControls();
    } else {
        try {
            found = ds->locate(f, wanted, db::LocateOption::CaseInsensitive | db::LocateOption::PartialKey);
        } catch (...) {
            found = false;
            failure = std::current_exception();
        }
    }
    FFullText = fullText;
    // A search the connection's loss ended found nothing to say "not found" about.
    if (ReportDataLoss(failure))
        return false;
    if (!found)
        msgbox::show(QStringLiteral("Hledaný text nebyl nalezen."), QStringLiteral("Upozornění"),
                     msgbox::kIconInformation);
    return found;
}

QString TADBGrid::FieldDump(bool idsOnly, bool origins) const
{
    db::DataSet *ds = dataSet();
    if (!ds)
        return {};
    QString out;
    for (db::Field *f : ds->fields()) {
        // The test is for a part of the name in any letter case, so "VALID_FROM" is listed as well
        // because it contains "ID_".
        if (idsOnly && !f->fieldName().contains(QLatin1String("ID_"), Qt::CaseInsensitive)
            && !f->fieldName().contains(QLatin1String("_ID"), Qt::CaseInsensitive))
            continue;
        if (origins) {
            const int n = int(f->fieldName().size());
            // Shorter names get more tabs to bring the origins roughly into line: "ID" gets three,
            // an 11-letter name two, and one of 15 or more a single tab.
            const QString tabs = n < 7 ? QStringLiteral("\t\t\t") : (n < 15 ? QStringLiteral("\t\t") : QStringLiteral("\t"));
            out += QLatin1String("\r\n") + f->fieldName() + QLatin1String(": ") + tabs + f->origin();
        } else {
            out += valueLine(f->fieldName(), f->value(), f->asString());
        }
    }
    return out;
}

void TADBGrid::ShowDebugText(const QString &text)
{
    TfrmDebugWnd wnd(nullptr, this);
    wnd.mem()->setPlainText(text);
    wnd.showModal();
}

// Gives visible columns the widths held in FColMaxWidths; nothing is measured here. Both flags are
// off meanwhile and must be restored on every path, which is why exceptions end inside. If
// FColumnsResize was on, the columns are stretched once more under it.
void TADBGrid::AutosizeColumns()
{
    const bool changing = FColumnsWidthChanging, resize = FColumnsResize;
    FColumnsWidthChanging = false;
    FColumnsResize = false;
    try {
        for (int i = 0; i < columnCount() && i < 999; ++i)
            if (column(i).visible && column(i).width > 0)
                setColumnWidthPx(i, FColMaxWidths[size_t(i)]);
        StretchColumns();
        ColumnWidthChangedByUser = true;
    } catch (...) {
    }
    FColumnsWidthChanging = changing;
    FColumnsResize = resize;
    if (resize)
        StretchColumns();
}

// Handles F3 with any modifiers, where exactly Ctrl asks for the next match, and letters pressed
// with Ctrl, Shift and Alt together. True tells keyPressEvent to go no further.
bool TADBGrid::KeyCommand(QKeyEvent *event)
{
    // Masking drops other modifier bits, such as the keypad's, which would spoil the exact
    // comparisons below.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int key = event->key();
    if (key == Qt::Key_F3) {
        FFullTextNext = mods == Qt::ControlModifier;
        DoFind();
        return true;
    }
    if (mods != (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
        return false;
    db::DataSet *ds = dataSet();
    auto *sql = sqlDataSet();
    QString dump;
    switch (key) {
    case Qt::Key_I: dump = FieldDump(true, false); break;
    case Qt::Key_Q:
        if (sql)
            dump = sql->selectText();
        break;
    case Qt::Key_R:
        // No extra conditions are added to the statement: it is sent as it stands.
        if (sql)
            dump = sql->selectText();
        break;
    case Qt::Key_F:
        if (FAllowShortCutF)
            dump = FieldDump(false, false);
        break;
    case Qt::Key_O: dump = FieldDump(false, true); break;
    case Qt::Key_P:
        if (sql)
            for (int i = 0; i < sql->paramCount(); ++i)
                dump += valueLine(sql->param(i).name(), sql->param(i).value(), sql->param(i).asString());
        break;
    case Qt::Key_M:
        if (CanPersistLayout()) {
            TfrmColumnManager manager(nullptr, this);
            manager.fvDefault = FDefaultColumn;
            manager.showModal();
            // The flag goes into the manager and is read back however it was closed, so the choice
            // lasts until the next opening.
            FDefaultColumn = manager.fvDefault;
        }
        return true;
    case Qt::Key_S:
        if (FAllowAutosizeShortcut)
            AutosizeColumns();
        return true;
    default: return false;
    }
    Q_UNUSED(ds);
    // A known letter with nothing to show opens no window but still counts as handled.
    if (!dump.isEmpty())
        ShowDebugText(dump);
    return true;
}

// Commands come first, then cursor keys, then typing for the hot search; what remains goes to the
// base grid.
void TADBGrid::keyPressEvent(QKeyEvent *event)
{
    if (KeyCommand(event)) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The base class moves the cursor first; then the typed text is dropped, since it no
        // longer belongs to the record reached.
        AKvorDbGrid::TAKvorDbGrid::keyPressEvent(event);
        ResetHotText();
        return;
    default: break;
    }
    const QString text = event->text();
    if (FHotFind && text.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && (text[0].unicode() >= 32 || text[0].unicode() == 8)) {
        // The result is ignored on purpose of order here: a refused character, such as a letter in
        // a number column, is still accepted and does not reach the base grid.
        DoHotFind(text[0]);
        event->accept();
        return;
    }
    // Catches a backspace that the test above let through, for example one whose event carries no
    // text or one pressed with Ctrl.
    if (FHotFind && event->key() == Qt::Key_Backspace) {
        DoHotFind(QChar(8));
        event->accept();
        return;
    }
    AKvorDbGrid::TAKvorDbGrid::keyPressEvent(event);
}

} // namespace ADBGrid
