// Cell painters of the shared image lists: status icons and placeholder texts drawn into a
// grid's cells from the values of the record being drawn.

#include "components/ADBGrid.h"
#include "components/dKvorImgList.h"
#include "platform/data/DataSet.h"
#include "platform/data/Query.h"

#include <QPainter>

namespace {

// Half of a width, rounded to the nearest integer, halves to even.
int halfRounded(int width)
{
    const int q = width / 2;
    // Only an odd width has a half to round, and it goes up when the quotient is odd: 15 gives 7.5
    // and becomes 8, while 17 gives 8.5 and stays 8.
    return (width % 2 != 0 && (q & 1)) ? q + 1 : q;
}

QString textOf(db::Field *f)
{
    return f ? f->asString() : QString();
}

bool isNull(db::Field *f)
{
    // A field that was not supplied counts as null, so the helpers below accept nullptr.
    return !f || f->isNull();
}

qint64 intOf(db::Field *f)
{
    // Null reads as 0. Callers for which 0 is a value of its own must test for null first.
    return isNull(f) ? 0 : f->asInt64();
}

bool boolOf(db::Field *f)
{
    return !isNull(f) && f->asBoolean();
}

} // namespace

// Gate for the painters that are tied to a field: they are called for any cell and paint only if
// this column shows the named field. The grid, canvas and data set are checked first because the
// later tests use them.
bool TdmKvorImgList::mayPaint(Grid *pGrid, int pColumn, const QString &drawFieldName) const
{
    if (!pGrid || !pGrid->canvas() || !pGrid->dataSet() || !pGrid->dataSet()->active())
        return false;
    const int row = pGrid->drawRow();
    if (row < 0 || row >= pGrid->dataSet()->recordCount())
        return false; // NoCurrentRecord: the empty row of an empty data set
    if (pColumn < 0 || pColumn >= pGrid->columnCount())
        return false;
    // Field names are compared without regard to case. An empty name is refused explicitly, as it
    // would otherwise match a column that has no field name.
    return !drawFieldName.isEmpty() && pGrid->column(pColumn).fieldName.compare(drawFieldName, Qt::CaseInsensitive) == 0;
}

void TdmKvorImgList::FillGridCell(Grid *pGrid, const QRect &pRect, int pColumn, State pState)
{
    // Only a TADBGrid can fill the cell with its own colours. For another grid nothing is filled,
    // and the text or icon goes over whatever the canvas already shows.
    if (auto *g = qobject_cast<ADBGrid::TADBGrid *>(pGrid))
        g->p_FillRect(pRect, pColumn, pState);
}

void TdmKvorImgList::p_TextOut(const QString &pText, Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                               bool pFillRect, int pDelta)
{
    if (!pGrid || !pGrid->canvas())
        return;
    // The fill has to come before the text, or it would cover it.
    if (pFillRect)
        FillGridCell(pGrid, pRect, pColumn, pState);
    QPainter *p = pGrid->canvas();
    // drawText expects the baseline, so the font's ascent is added to a top margin of 2. With the
    // cell's top at 100 and an ascent of 12 the baseline is at 114.
    p->drawText(QPoint(pRect.left() + pDelta, pRect.top() + 2 + p->fontMetrics().ascent()), pText);
}

bool TdmKvorImgList::DrawCellIcon(int pIndex, Grid *pGrid, int pDelta, bool pFill, State pState, int pColumn,
                                  const QRect &pRect)
{
    // A negative index means "no icon". It returns before the fill, so the cell stays untouched
    // and the caller learns that the grid should draw it.
    if (pIndex < 0 || !pGrid || !pGrid->canvas())
        return false;
    if (pFill)
        FillGridCell(pGrid, pRect, pColumn, pState);
    const int width = pColumn >= 0 && pColumn < pGrid->columnCount() ? pGrid->column(pColumn).width : pRect.width();
    // pDelta is counted from the middle of the column to the icon's left edge, so -8 centres a 16
    // pixel icon. In a column 40 wide it starts at 20 - 8 = 12.
    imgList16->Draw(pGrid->canvas(), pRect.left() + halfRounded(width) + pDelta, pRect.top(), pIndex);
    return true;
}

// Draws up to three icons as one centred group. Negative indices are dropped and the others close
// up. The cell is filled even when no icon remains, which leaves it blank.
void TdmKvorImgList::p_Calc(Grid *pGrid, const QRect &pRect, int pColumn, State pState, int pI1, int pI2, int pI3)
{
    if (!pGrid || !pGrid->canvas())
        return;
    FillGridCell(pGrid, pRect, pColumn, pState);
    QList<int> icons;
    for (int i : {pI1, pI2, pI3})
        if (i >= 0)
            icons << i;
    const int width = pColumn >= 0 && pColumn < pGrid->columnCount() ? pGrid->column(pColumn).width : pRect.width();
    const int m = halfRounded(width);
    // Offsets from the middle, chosen by the number of icons left. Icons are 18 pixels apart, 16
    // for the picture and 2 for the gap: in a column 60 wide, two icons start at 13 and 31. Three
    // parameters can't exceed the table's last row.
    static const QList<int> positions[] = {{}, {-8}, {-17, 1}, {-26, -8, 10}};
    const QList<int> &at = positions[icons.size()];
    for (qsizetype k = 0; k < icons.size(); ++k)
        imgList16->Draw(pGrid->canvas(), pRect.left() + m + at[k], pRect.top(), icons[k]);
}

// Maps a code to an index of imgList16. Codes without an icon, 5 among them, give -1, which
// DrawCellIcon and p_Calc take as nothing to draw.
int TdmKvorImgList::SignCodeIcon(int pCode)
{
    switch (pCode) {
    case 0: return 88;
    case 1: return 91;
    case 2: return 89;
    case 3: return 90;
    case 4: return 92;
    case 6: return 108;
    default: return -1;
    }
}

// Each flag matters for one type only: pDeduction for "O" and pService for "S". So "S" with
// pDeduction set and pService clear still gives 108.
int TdmKvorImgList::ItemTypeIcon(const QString &pType, bool pService, bool pDeduction)
{
    if (pType == QLatin1String("O"))
        return pDeduction ? 99 : 97;
    if (pType == QLatin1String("S"))
        return pService ? 308 : 108;
    return -1;
}

int TdmKvorImgList::p_Dcc16_TypSklPohybuGetIndex(Fld *pSign, Fld *pTyp, Fld *pFaze)
{
    // A sign that is present decides alone, even if its code has no icon. The type and phase are
    // read only when the sign is missing or null.
    if (!isNull(pSign))
        return SignCodeIcon(int(pSign->asInt64()));
    if (!pTyp || !pFaze)
        return -1;
    const QString typ = pTyp->asString();
    const QString faze = pFaze->asString();
    if (faze.isEmpty())
        return -1;
    const QChar f = faze[0];
    // Only the first letter of the phase counts, and it falls into one of two groups or neither.
    // Type "I" with phase "K" is late and gives 91; type "O" with "A" is early and gives 90.
    const bool early = QStringLiteral("AFHNSV").contains(f);
    const bool late = f >= QLatin1Char('I') && f <= QLatin1Char('M');
    if (typ == QLatin1String("I"))
        return early ? 88 : (late ? 91 : -1);
    // "S" belongs to the early group but is left out for this type, so "O" with "S" gives -1 where
    // "I" with "S" gives 88.
    if (typ == QLatin1String("O"))
        return (early && f != QLatin1Char('S')) ? 90 : (late ? 89 : -1);
    if (typ == QLatin1String("X"))
        return 92;
    return -1;
}

int TdmKvorImgList::p_Dcc16_FazeSklPohybuGetIndex(Fld *pFazeOrPlatba, Fld *pFaze2)
{
    if (!pFazeOrPlatba)
        return -1;
    const QString t = pFazeOrPlatba->asString();
    // Compares the whole text, case included, so "H" and "-H-" have to be listed separately.
    auto in = [&t](std::initializer_list<const char *> list) {
        for (const char *s : list)
            if (t == QLatin1String(s))
                return true;
        return false;
    };
    if (in({"A", "L"}))
        return 82;
    if (in({"H", "J", "-H-", "-J-"}))
        return 83;
    if (in({"F", "I", "-F-", "-I-"}))
        return 84;
    if (in({"V", "M"}))
        return 85;
    if (in({"S"}))
        return 86;
    if (in({"N", "K", "-N-", "-K-"})) {
        // For these phases the second field refines the icon. If it is missing or its text is
        // empty the result is 81; a text that is not in the table gives 306.
        if (!pFaze2)
            return 81;
        const QString f2 = pFaze2->asString();
        static const QHash<QString, int> second = {{QStringLiteral("S"), 309}, {QStringLiteral("B"), 303},
                                                   {QStringLiteral("T"), 300}, {QStringLiteral("C"), 310},
                                                   {QStringLiteral("P"), 301}, {QStringLiteral("V"), 304},
                                                   {QStringLiteral("K"), 307}, {QString(), 81}};
        return second.value(f2, 306);
    }
    return -1;
}

// Common path of the painters that show one centred icon. With index -1 it returns false and
// leaves the cell unfilled, so the grid's own drawing stays in place.
bool TdmKvorImgList::iconCell(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, int index)
{
    if (!pDrawColumn || !mayPaint(pGrid, pColumn, pDrawColumn->fieldName()))
        return false;
    return DrawCellIcon(index, pGrid, -8, true, pState, pColumn, pRect);
}

bool TdmKvorImgList::p_Text_Insert(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                   Fld *pNotNullField, const QString &pText)
{
    if (!pDrawColumn || !pNotNullField || !mayPaint(pGrid, pColumn, pDrawColumn->fieldName()))
        return false;
    // The placeholder is for a null value or one of blanks only. With other content the result is
    // false and the grid shows the column as usual.
    if (!pNotNullField->isNull() && !pNotNullField->asString().trimmed().isEmpty())
        return false;
    p_TextOut(pText, pGrid, pRect, pColumn, pState, true, 2);
    return true;
}

bool TdmKvorImgList::p_Text_VsechnySubjekty(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                            Fld *pDrawColumn, Fld *pId)
{
    // The text appears in the pDrawColumn cell, but it is pId that has to be empty for it.
    return p_Text_Insert(pGrid, pRect, pColumn, pState, pDrawColumn, pId, QStringLiteral("<všechna skladová místa>"));
}

bool TdmKvorImgList::p_Dcc16_DrawIfTrue(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                        const QString &pDrawFieldName, bool pDraw, int pIndex)
{
    if (!mayPaint(pGrid, pColumn, pDrawFieldName))
        return false;
    // The background is filled before pDraw is looked at, unlike in iconCell. With pDraw false the
    // cell is therefore repainted although the result is false.
    FillGridCell(pGrid, pRect, pColumn, pState);
    return pDraw && DrawCellIcon(pIndex, pGrid, -8, false, pState, pColumn, pRect);
}

bool TdmKvorImgList::p_Dcc16_DrawIfTrue(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                        bool pDraw, int pIndex)
{
    return pDrawColumn && p_Dcc16_DrawIfTrue(pGrid, pRect, pColumn, pState, pDrawColumn->fieldName(), pDraw, pIndex);
}

bool TdmKvorImgList::p_Dcc16_Check(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                   const QString &pDrawFieldName, Fld *pCheck)
{
    if (!pCheck || !mayPaint(pGrid, pColumn, pDrawFieldName))
        return false;
    // A Boolean field is read as such, with null as unchecked. In a field of another type only the
    // exact text "X" is checked; "x" or "1" is not.
    const bool on = pCheck->dataType() == db::FieldType::Boolean ? boolOf(pCheck) : pCheck->asString() == QLatin1String("X");
    return DrawCellIcon(on ? 41 : 42, pGrid, -8, true, pState, pColumn, pRect);
}

bool TdmKvorImgList::p_Dcc16_Check(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                   Fld *pCheck)
{
    return pDrawColumn && p_Dcc16_Check(pGrid, pRect, pColumn, pState, pDrawColumn->fieldName(), pCheck);
}

bool TdmKvorImgList::p_Dcc16_Check(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                   bool pCheck)
{
    // Both states have an icon, so the cell is painted for false as well, unlike in
    // p_Dcc16_OkIcon.
    return iconCell(pGrid, pRect, pColumn, pState, pDrawColumn, pCheck ? 41 : 42);
}

bool TdmKvorImgList::p_Dcc16_OkIcon(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                    bool pOk)
{
    return iconCell(pGrid, pRect, pColumn, pState, pDrawColumn, pOk ? 46 : -1);
}

bool TdmKvorImgList::p_Dcc16_Rezim(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                   Fld *pRezim)
{
    if (!pRezim)
        return false;
    // Only the value 1 shows the icon. Null and other numbers give -1 and leave the cell to the
    // grid.
    return iconCell(pGrid, pRect, pColumn, pState, pDrawColumn, !isNull(pRezim) && intOf(pRezim) == 1 ? 46 : -1);
}

bool TdmKvorImgList::p_Dcc16_EetStatus(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                       Fld *pEet)
{
    if (!pEet)
        return false;
    int index = -1;
    if (!pEet->isNull()) {
        // Codes 3, 5 and 6 share one icon. Codes outside 1 to 6 keep -1, so the cell is not
        // painted.
        switch (intOf(pEet)) {
        case 1: index = 144; break;
        case 2: index = 46; break;
        case 3:
        case 5:
        case 6: index = 50; break;
        case 4: index = 211; break;
        default: break;
        }
    }
    return iconCell(pGrid, pRect, pColumn, pState, pDrawColumn, index);
}

bool TdmKvorImgList::p_Dcc16_RizenaZmena(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                         Fld *pZmeneno, Fld *pPlatny, Fld *pDodatekKonec)
{
    if (!pDrawColumn || !pZmeneno || !pPlatny || !pDodatekKonec || !mayPaint(pGrid, pColumn, pDrawColumn->fieldName()))
        return false;
    // pPlatny works the other way round from pZmeneno: its icon appears when the value is false or
    // null. With pZmeneno and pPlatny true and pDodatekKonec null, icon 1 alone is drawn, centred.
    p_Calc(pGrid, pRect, pColumn, pState, boolOf(pZmeneno) ? 1 : -1, boolOf(pPlatny) ? -1 : 45,
           pDodatekKonec->isNull() ? -1 : 225);
    return true;
}

bool TdmKvorImgList::p_Dcc16_Priloha(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                     Fld *pPriloha, Fld *pVazba, Fld *pPreprava)
{
    if (!pDrawColumn || !pPriloha || !pVazba || !pPreprava || !mayPaint(pGrid, pColumn, pDrawColumn->fieldName()))
        return false;
    // The first two fields need a number above 0, so 0 and null show nothing. For pPreprava it is
    // enough not to be null, so a stored 0 still shows its icon.
    p_Calc(pGrid, pRect, pColumn, pState, intOf(pPriloha) > 0 ? 13 : -1, intOf(pVazba) > 0 ? 94 : -1,
           pPreprava->isNull() ? -1 : 126);
    return true;
}

bool TdmKvorImgList::p_Dcc16_StavFaktury(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                         Fld *pStav)
{
    if (!pDrawColumn || !pStav || !mayPaint(pGrid, pColumn, pDrawColumn->fieldName()))
        return false;
    const QString s = pStav->asString();
    if (s == QLatin1String("S"))
        return DrawCellIcon(122, pGrid, -8, true, pState, pColumn, pRect);
    // "R" stands for "T" and "P" together and shows both icons side by side. Another text leaves a
    // filled, blank cell and still returns true, so the grid does not draw the value.
    const bool t = s == QLatin1String("T") || s == QLatin1String("R");
    const bool p = s == QLatin1String("P") || s == QLatin1String("R");
    p_Calc(pGrid, pRect, pColumn, pState, t ? 8 : -1, p ? 18 : -1, -1);
    return true;
}

bool TdmKvorImgList::p_Dcc16_CenoveOblastiPolozky(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                                  Fld *pDrawColumn, Fld *pTyp, Fld *pSign)
{
    if (!pDrawColumn || !pTyp || !pSign || !mayPaint(pGrid, pColumn, pDrawColumn->fieldName()))
        return false;
    int a = -1, b = -1;
    // Null must be told apart here because intOf would turn it into 0, which is a type with its
    // own icon. A null type gives a blank cell.
    if (!pTyp->isNull()) {
        switch (intOf(pTyp)) {
        case 0:
            a = 97;
            b = pSign->isNull() ? -1 : SignCodeIcon(int(intOf(pSign)));
            break;
        case 1: a = 108; break;
        case 2: a = 127; break;
        default: break;
        }
    }
    p_Calc(pGrid, pRect, pColumn, pState, a, b, -1);
    return true;
}

bool TdmKvorImgList::p_Dcc16_TypPolozky(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                        Fld *pTypPol, Fld *pSluzbaAuto, Fld *pSrazka, Fld *pSmer)
{
    if (!pTypPol || !pSluzbaAuto || !pSrazka || !pSmer)
        return false;
    const bool drawn = iconCell(pGrid, pRect, pColumn, pState, pDrawColumn,
                                ItemTypeIcon(pTypPol->asString(), boolOf(pSluzbaAuto), boolOf(pSrazka)));
    // The second icon goes over the first, so it is drawn without a fill and only if the first was
    // painted. The value 1 shifts it 4 pixels left of the centred position (-12), a larger one 4
    // pixels right (-4).
    if (drawn && intOf(pSmer) > 0)
        DrawCellIcon(56, pGrid, intOf(pSmer) == 1 ? -12 : -4, false, pState, pColumn, pRect);
    return drawn;
}

bool TdmKvorImgList::p_Dcc16_TypPolozkyASklPohybuAOpakovani(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                                            Fld *pDrawColumn, Fld *pSign, Fld *pTypPol,
                                                            Fld *pOpakovani)
{
    if (!pDrawColumn || !pSign || !pTypPol || !pOpakovani || !mayPaint(pGrid, pColumn, pDrawColumn->fieldName()))
        return false;
    const QString typ = pTypPol->asString();
    // The pair is placed at -18 and 2, which leaves 4 pixels between the icons. Only this call
    // fills the cell. That is enough, because the second icon needs type "O" or "S", and for both
    // of these the first one is drawn.
    const bool first = DrawCellIcon(ItemTypeIcon(typ, false, false), pGrid, -18, true, pState, pColumn, pRect);
    bool second = false;
    if (typ == QLatin1String("O") && !pSign->isNull())
        second = DrawCellIcon(SignCodeIcon(int(intOf(pSign))), pGrid, 2, false, pState, pColumn, pRect);
    else if (typ == QLatin1String("S") && boolOf(pOpakovani))
        second = DrawCellIcon(5, pGrid, 2, false, pState, pColumn, pRect);
    return first || second;
}

bool TdmKvorImgList::p_Dcc16_TypSklPohybu(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                          Fld *pSign, Fld *pTyp, Fld *pFaze)
{
    // The index is worked out before iconCell checks the column, so the helper also runs for cells
    // that are then not painted.
    return iconCell(pGrid, pRect, pColumn, pState, pDrawColumn, p_Dcc16_TypSklPohybuGetIndex(pSign, pTyp, pFaze));
}

bool TdmKvorImgList::p_Dcc16_FazeSklPohybu(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                           Fld *pDrawColumn, Fld *pFazeOrPlatba, Fld *pFaze2)
{
    return iconCell(pGrid, pRect, pColumn, pState, pDrawColumn, p_Dcc16_FazeSklPohybuGetIndex(pFazeOrPlatba, pFaze2));
}

bool TdmKvorImgList::p_Dcc16_FazePlanSvozu(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                           Fld *pDrawColumn, Fld *pFaze)
{
    if (!pFaze)
        return false;
    // "P" gives 273 and other values 272. In p_Dcc16_FazeDodatekSml "P" gives 272, so the two
    // mappings can't be merged.
    const int index = pFaze->isNull() ? -1 : (pFaze->asString() == QLatin1String("P") ? 273 : 272);
    return iconCell(pGrid, pRect, pColumn, pState, pDrawColumn, index);
}

bool TdmKvorImgList::p_Dcc16_FazeDodatekSml(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                            Fld *pDrawColumn, Fld *pFaze)
{
    if (!pFaze)
        return false;
    const QString f = pFaze->asString();
    return iconCell(pGrid, pRect, pColumn, pState, pDrawColumn,
                    f == QLatin1String("P") ? 272 : (f == QLatin1String("S") ? 274 : 273));
}

bool TdmKvorImgList::p_Dcc16_FazeObjednavkaSvozu(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                                 Fld *pDrawColumn, Fld *pFaze)
{
    if (!pFaze)
        return false;
    // A phase that is not in this table gives -1 and the grid draws the cell, whereas
    // p_Dcc16_FazeDodatekSml falls back to an icon.
    static const QHash<QString, int> phases = {{QStringLiteral("O"), 314},
                                               {QStringLiteral("N"), 273},
                                               {QStringLiteral("R"), 272},
                                               {QStringLiteral("S"), 274}};
    return iconCell(pGrid, pRect, pColumn, pState, pDrawColumn, phases.value(pFaze->asString(), -1));
}

// Serves two columns of the same grid: the name column gets text, the pDrawColumn column an icon.
// The name is tested first, so if both fields were the same the text would win.
bool TdmKvorImgList::p_Dcc16_TypSubjektu(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                         Fld *pId, Fld *pIdSid, Fld *pTypSub, Fld *pTypSubSid, Fld *pTypZar,
                                         Fld *pNazev, bool pIsSklM, db::Query *pQry)
{
    try {
        if (pNazev && mayPaint(pGrid, pColumn, pNazev->fieldName())) {
            QString text = pGrid->cellText(pColumn);
            // Without a pTypZar value the text stays as it is, so the cell is painted only when
            // bold is wanted. Otherwise the value is added in brackets: "Name" with "X" becomes
            // "Name [X]".
            if (isNull(pTypZar)) {
                if (!pIsSklM)
                    return false;
            } else {
                text += QLatin1String(" [") + pTypZar->asString() + QLatin1Char(']');
            }
            QPainter *p = pGrid->canvas();
            QFont font = p->font();
            font.setBold(pIsSklM);
            // The font must be set before p_TextOut, which takes the ascent for the baseline from
            // the painter.
            p->setFont(font);
            p_TextOut(text, pGrid, pRect, pColumn, pState, true, 2);
            return true;
        }
        // The seat's type can come from pTypSubSid or from a query, so one of the two is enough.
        // If both are given, the field is used and no query runs.
        if (!pDrawColumn || !pId || !pIdSid || !pTypSub || (!pTypSubSid && !pQry)
            || !mayPaint(pGrid, pColumn, pDrawColumn->fieldName()))
            return false;
        const QString typ = pTypSub->asString();
        int index = -1;
        if (typ == QLatin1String("O")) {
            index = 69;
        } else if (typ == QLatin1String("X")) {
            index = 68;
        } else if (typ == QLatin1String("F") || typ == QLatin1String("Z") || typ == QLatin1String("M")
                   || typ == QLatin1String("B")) {
            // Equal ids mean that the record is its own seat, and the icon follows from its own
            // type. Otherwise the icon depends on the type of the seat that pIdSid points to.
            if (!pId->isNull() && !pIdSid->isNull() && pId->asInt64() == pIdSid->asInt64()) {
                index = typ == QLatin1String("F") ? 62 : (typ == QLatin1String("Z") ? 66 : 64);
            } else {
                QString seat;
                if (pTypSubSid) {
                    seat = pTypSubSid->asString();
                } else {
                    // The seat's type is asked once per seat and paint.
                    if (fvSeatGrid != pGrid || fvSeatPass != pGrid->paintPass()) {
                        // Stored types hold for one grid and one paint pass. Clearing them at the
                        // next pass lets a changed type show up, and a different grid does not get
                        // the old entries.
                        fvSeatTypes.clear();
                        fvSeatGrid = pGrid;
                        fvSeatPass = pGrid->paintPass();
                    }
                    const int seatId = pIdSid->asInteger();
                    auto it = fvSeatTypes.find(seatId);
                    if (it == fvSeatTypes.end()) {
                        // The query passed in is closed and its SQL replaced, so the caller must
                        // not hand over one whose result it still needs.
                        pQry->close();
                        pQry->setSQL(QStringLiteral("SELECT TYPSUB FROM SUBJEKT WHERE ID_SUB=:ID_SUB"));
                        pQry->paramByName(QStringLiteral("ID_SUB")).setValue(seatId);
                        pQry->execQuery();
                        // A seat that is not found is stored as an empty type, so it is not asked
                        // for again in this pass, and it ends with icon 63 below.
                        const QString found = pQry->eof() ? QString() : pQry->field(0)->asString();
                        pQry->close();
                        it = fvSeatTypes.insert(seatId, found);
                    }
                    seat = *it;
                }
                index = seat == QLatin1String("M") ? 65 : (seat == QLatin1String("Z") ? 67 : 63);
            }
        }
        // A pTypSub outside the types handled above leaves index at -1, so nothing is painted and
        // the result is false.
        return DrawCellIcon(index, pGrid, -8, true, pState, pColumn, pRect);
    } catch (...) {
        // Painting never throws: the grid draws the cell its own way.
        return false;
    }
}
