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

// The window or frame whose name leads a grid's settings name; none for a grid on its own.
QWidget *settingsOwner(const QWidget *grid)
{
    for (QWidget *w = grid->parentWidget(); w; w = w->parentWidget())
        if (w->isWindow() || w->property("isFrame").toBool())
            return w;
    return nullptr;
}

// Place (from 1) of an unnamed grid among the unnamed grids of its owner, children before
// their later siblings; grids inside a nested frame count there.
int unnamedPosition(const TAKvorDbGrid *grid, QWidget *owner)
{
    int seen = 0;
    const std::function<bool(const QObject *)> walk = [&](const QObject *node) {
        for (const QObject *child : node->children()) {
            if (auto *g = qobject_cast<const TAKvorDbGrid *>(child);
                g && g->objectName().isEmpty() && settingsOwner(g) == owner) {
                ++seen;
                if (g == grid)
                    return true;
            }
            if (walk(child))
                return true;
        }
        return false;
    };
    return owner && walk(owner) ? seen : 1;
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

QString TAKvorDbGrid::SettingsName(const QString &suffix) const
{
    QWidget *owner = settingsOwner(this);
    QString name = objectName();
    if (name.isEmpty()) {
        const int position = unnamedPosition(this, owner);
        if (position > 1)
            name = QString::number(position);
    }
    name = (owner ? owner->objectName() : QString()) + QLatin1Char('_') + name;
    if (!suffix.isEmpty())
        name += QLatin1Char('_') + suffix;
    return name;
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
