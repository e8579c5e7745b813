#include "components/AKvorDbGrid.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace AKvorDbGrid {

int SortArrowWidth = 0;

namespace {
QImage titleBitmap(const char *name)
{
    return QImage(QStringLiteral(":/components/grid/%1.png").arg(QLatin1String(name)));
}
} // namespace

TAKvorDbGrid::TAKvorDbGrid(QWidget *owner) : grid::DataGrid(owner)
{
    const QImage up = titleBitmap("ARROWZA");
    SortArrowWidth = up.width();
    FImageListSipka = new TImageList(QStringLiteral("FImageListSipka"), up.width(), up.height(), this);
    FImageListSipka->Add(up);
    FImageListSipka->Add(titleBitmap("ARROWAZ"));
    const QImage clip = titleBitmap("SPONKA");
    FImageListSponka = new TImageList(QStringLiteral("FImageListSponka"), clip.width(), clip.height(), this);
    FImageListSponka->Add(clip);
}

TAKvorDbGrid::~TAKvorDbGrid() = default;

void TAKvorDbGrid::IconDraw(TTitleIcon pTitleIcon, int pPosX, int pPosY)
{
    QPainter *p = canvas();
    if (!p)
        return;
    switch (pTitleIcon) {
    case icoSipkaAZ: FImageListSipka->Draw(p, pPosX, pPosY, 0); break;
    case icoSipkaZA: FImageListSipka->Draw(p, pPosX, pPosY, 1); break;
    case icoSponka: FImageListSponka->Draw(p, pPosX, pPosY, 0); break;
    }
}

int TAKvorDbGrid::ColumnClickIndex() const
{
    return columnAt(viewport()->mapFromGlobal(QCursor::pos()).x());
}

void TAKvorDbGrid::mousePressEvent(QMouseEvent *event)
{
    // The title row is a header of its own: presses here are on data rows.
    const int firstColumn = horizontalScrollBar()->value();
    db::DataSet *ds = dataSet();
    fvTitleClicked = false;
    const int row = rowAt(event->position().toPoint().y());
    fvClickOnSelection = ds && ds->active() && row >= 0 && row + 1 == fvPrevRecNo && event->button() == Qt::LeftButton;
    grid::DataGrid::mousePressEvent(event);
    if (OnMouseDown)
        OnMouseDown(this, event);
    // A click never scrolls the grid sideways.
    horizontalScrollBar()->setValue(firstColumn);
}

void TAKvorDbGrid::rememberRecNo()
{
    if (db::DataSet *ds = dataSet(); ds && ds->active())
        fvPrevRecNo = ds->recNo();
}

void TAKvorDbGrid::mouseReleaseEvent(QMouseEvent *event)
{
    grid::DataGrid::mouseReleaseEvent(event);
    rememberRecNo();
}

void TAKvorDbGrid::keyReleaseEvent(QKeyEvent *event)
{
    grid::DataGrid::keyReleaseEvent(event);
    rememberRecNo();
}

void TAKvorDbGrid::wheelEvent(QWheelEvent *event)
{
    grid::DataGrid::wheelEvent(event);
    rememberRecNo();
}

} // namespace AKvorDbGrid
