#pragma once

// The shared image lists of every window and control: one data module, dmKvorImgList, created
// after the application object and before the first window, released at shutdown. Windows
// bind to its lists by name ("dmKvorImgList.imgList16").

#include "components/ImageList.h"
#include "platform/grid/DataGrid.h"

#include <QHash>

#include <QObject>

namespace db {
class Field;
class Query;
}

class TdmKvorImgList : public QObject {
    Q_OBJECT
public:
    explicit TdmKvorImgList(QObject *owner = nullptr);

    TImageList *imgList16;
    TImageList *imgList32;
    TImageList *imgList16dis;
    TImageList *imgList32dis;
    TImageList *imgList33_19;
    TImageList *imgList20;
    TImageList *imgRegistrZarizeni;

    // The picture an index of a list was made from: "tango:<icon>", "draw:<shape> ...", or
    // empty for a neutral tile.
    static QString pictureSource(const QString &list, int index);
    // The picture a source describes, in the given size (the lists are built from these).
    static QImage renderPicture(const QString &source, QSize size);
    // The disabled look of an image: grey, alpha kept.
    static QImage disabledImage(const QImage &image);

    // Cell painters (dKvorImgListPainters.cpp), called from a grid's cell-drawing event while
    // the grid draws a cell; true when they painted it. Fields may be nullptr (missing).
    using Grid = grid::DataGrid;
    using State = grid::DrawState;
    using Fld = db::Field;
    void p_TextOut(const QString &pText, Grid *pGrid, const QRect &pRect, int pColumn, State pState, bool pFillRect,
                   int pDelta);
    void p_Calc(Grid *pGrid, const QRect &pRect, int pColumn, State pState, int pI1, int pI2, int pI3);
    void FillGridCell(Grid *pGrid, const QRect &pRect, int pColumn, State pState);
    bool DrawCellIcon(int pIndex, Grid *pGrid, int pDelta, bool pFill, State pState, int pColumn, const QRect &pRect);
    static int SignCodeIcon(int pCode);
    static int ItemTypeIcon(const QString &pType, bool pService, bool pDeduction);
    static int p_Dcc16_TypSklPohybuGetIndex(Fld *pSign, Fld *pTyp, Fld *pFaze);
    static int p_Dcc16_FazeSklPohybuGetIndex(Fld *pFazeOrPlatba, Fld *pFaze2);

    bool p_Text_Insert(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                       Fld *pNotNullField, const QString &pText);
    bool p_Text_VsechnySubjekty(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pId);
    bool p_Dcc16_DrawIfTrue(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, bool pDraw,
                            int pIndex);
    bool p_Dcc16_DrawIfTrue(Grid *pGrid, const QRect &pRect, int pColumn, State pState, const QString &pDrawFieldName,
                            bool pDraw, int pIndex);
    bool p_Dcc16_Check(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pCheck);
    bool p_Dcc16_Check(Grid *pGrid, const QRect &pRect, int pColumn, State pState, const QString &pDrawFieldName,
                       Fld *pCheck);
    bool p_Dcc16_Check(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, bool pCheck);
    bool p_Dcc16_OkIcon(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, bool pOk);
    bool p_Dcc16_Rezim(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pRezim);
    bool p_Dcc16_EetStatus(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pEet);
    bool p_Dcc16_RizenaZmena(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                             Fld *pZmeneno, Fld *pPlatny, Fld *pDodatekKonec);
    bool p_Dcc16_Priloha(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pPriloha,
                         Fld *pVazba, Fld *pPreprava);
    bool p_Dcc16_StavFaktury(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pStav);
    bool p_Dcc16_CenoveOblastiPolozky(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                      Fld *pTyp, Fld *pSign);
    bool p_Dcc16_TypPolozky(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                            Fld *pTypPol, Fld *pSluzbaAuto, Fld *pSrazka, Fld *pSmer);
    bool p_Dcc16_TypPolozkyASklPohybuAOpakovani(Grid *pGrid, const QRect &pRect, int pColumn, State pState,
                                                Fld *pDrawColumn, Fld *pSign, Fld *pTypPol, Fld *pOpakovani);
    bool p_Dcc16_TypSklPohybu(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pSign,
                              Fld *pTyp, Fld *pFaze);
    bool p_Dcc16_FazeSklPohybu(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                               Fld *pFazeOrPlatba, Fld *pFaze2);
    bool p_Dcc16_FazePlanSvozu(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pFaze);
    bool p_Dcc16_FazeDodatekSml(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pFaze);
    bool p_Dcc16_FazeObjednavkaSvozu(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn,
                                     Fld *pFaze);
    bool p_Dcc16_TypSubjektu(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, Fld *pId,
                             Fld *pIdSid, Fld *pTypSub, Fld *pTypSubSid, Fld *pTypZar, Fld *pNazev, bool pIsSklM,
                             db::Query *pQry);

private:
    // The grid is drawing a cell of a record in the painter's column.
    bool mayPaint(Grid *pGrid, int pColumn, const QString &drawFieldName) const;
    bool iconCell(Grid *pGrid, const QRect &pRect, int pColumn, State pState, Fld *pDrawColumn, int index);
    QHash<int, QString> fvSeatTypes;
    const void *fvSeatGrid = nullptr;
    quint64 fvSeatPass = 0;
};

// The module instance; nullptr before InitKvorImgList and after DoneKvorImgList.
extern TdmKvorImgList *dmKvorImgList;

// Module start-up: creates the instance unless one exists and makes it known to the window
// descriptions. Needs the application object.
void InitKvorImgList();
// Module shutdown: forgets the instance and releases it with its lists.
void DoneKvorImgList();
