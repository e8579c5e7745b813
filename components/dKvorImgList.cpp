/*
 * Builds the shared icon lists from a text table embedded as a resource and renders their
 * pictures. The constructor looks up a source string for each index of the lists in kLists; a
 * source names a stock icon with optional overlays or a shape drawn with QPainter, and one without
 * a known prefix stands for a neutral tile. Tiles are added at once, other pictures as functions
 * that render them later. Two of the lists get grey twins with the same indices, so an index
 * chosen for the normal list also fits its twin. InitKvorImgList has to run before dmKvorImgList
 * is used, and DoneKvorImgList ends the instance's life.
 */
#include "components/dKvorImgList.h"

#include "platform/forms/FormLoader.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

TdmKvorImgList *dmKvorImgList = nullptr;

namespace {

struct ListSpec {
    const char *name;
    int width;
    int height;
    // The constructor fills indices 0 to count - 1. A table row with a higher index is loaded but
    // has no place in the list.
    int count;
};

// The order must match the targets array in the constructor, which pairs the two by position:
// entry 2, imgList33_19, is stored in the member at targets[2].
constexpr ListSpec kLists[] = {
    {"imgList16", 16, 16, 344},
    {"imgList32", 32, 32, 124},
    {"imgList33_19", 33, 19, 6},
    {"imgList20", 20, 20, 1},
    {"imgRegistrZarizeni", 16, 16, 16},
};

// list name -> index -> source, from the checked-in table embedded with the pictures.
const QHash<QString, QHash<int, QString>> &pictureTable()
{
    // The lambda runs once, on the first call, and the table is kept until the program ends. If
    // the resource can't be opened the table stays empty, every source is then empty and the lists
    // consist of neutral tiles.
    static const QHash<QString, QHash<int, QString>> table = [] {
        QHash<QString, QHash<int, QString>> result;
        QFile file(QStringLiteral(":/kvor_imglist/ImageTable.txt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return result;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            // A row needs a list name, an index and a source; shorter rows are skipped. The row
            // "imgList16 5 draw:tick #00aa00" becomes result["imgList16"][5] = "draw:tick
            // #00aa00".
            const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (parts.size() < 3)
                continue;
            // The source may hold spaces itself, so the remaining parts are joined again, with
            // runs of spaces reduced to one. A later row for the same list and index replaces the
            // earlier one.
            result[parts[0]].insert(parts[1].toInt(), parts.mid(2).join(QLatin1Char(' ')));
        }
        return result;
    }();
    return table;
}

QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before anything is painted over it.
    image.fill(Qt::transparent);
    return image;
}

QImage neutralTile(QSize size)
{
    QImage image = blank(size);
    QPainter p(&image);
    // The tile is a centred square with a margin of one pixel on the shorter side: 16x16 gives a
    // side of 14 at (1, 1), 33x19 a side of 17 at (8, 1).
    const int side = qMin(size.width(), size.height()) - 2;
    const QRect box((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    p.setPen(QColor(0xa0, 0xa0, 0xa0));
    p.setBrush(QColor(0xe6, 0xe6, 0xe6));
    // An outline one pixel wide reaches one pixel past the rectangle's right and bottom, so the
    // rectangle is shrunk by one to keep the tile within box.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    return image;
}

void drawTick(QPainter &p, const QRectF &r, const QColor &colour, qreal width)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath path;
    // The points are fractions of r, so the tick scales with it. In a 16x16 rectangle at the
    // origin it runs from (2.4, 8.8) through (6.4, 12.8) to (13.6, 3.2).
    path.moveTo(r.left() + r.width() * 0.15, r.top() + r.height() * 0.55);
    path.lineTo(r.left() + r.width() * 0.40, r.top() + r.height() * 0.80);
    path.lineTo(r.left() + r.width() * 0.85, r.top() + r.height() * 0.20);
    p.drawPath(path);
}

void drawCross(QPainter &p, const QRectF &r, const QColor &colour, qreal width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    const QRectF in = r.adjusted(r.width() * 0.2, r.height() * 0.2, -r.width() * 0.2, -r.height() * 0.2);
    p.drawLine(in.topLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomLeft());
}

QImage drawn(const QStringList &args, QSize size)
{
    // The arguments are shape, colour and text, in that order. Missing ones take a default: no
    // shape leads to the neutral tile, no colour means black, and no text leaves a badge blank.
    const QString shape = args.value(0);
    const QColor colour(args.value(1, QStringLiteral("#000000")));
    const QString text = args.value(2);
    QImage image = blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, size.width(), size.height());
    const qreal side = qMin(size.width(), size.height());
    // Most shapes are laid out in the largest centred square so that they keep their proportions
    // in a wide list: 33x19 gives a side of 19 starting at x = 7.
    const QRectF square((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    const qreal pen = side / 8.0;
    if (shape == QLatin1String("tick")) {
        drawTick(p, square, colour, pen + 0.5);
    } else if (shape == QLatin1String("cross")) {
        drawCross(p, square, colour, pen + 0.5);
    } else if (shape == QLatin1String("disc")) {
        p.setPen(QPen(colour.darker(160), 1));
        p.setBrush(colour);
        p.drawEllipse(square.adjusted(2.5, 2.5, -2.5, -2.5));
    } else if (shape == QLatin1String("checked") || shape == QLatin1String("unchecked")) {
        p.setPen(QPen(colour, 1));
        p.setBrush(Qt::white);
        p.drawRect(square.adjusted(2.5, 2.5, -2.5, -2.5));
        if (shape == QLatin1String("checked"))
            drawTick(p, square.adjusted(3, 3, -3, -3), colour, 1.6);
    } else if (shape == QLatin1String("bulb")) {
        p.setPen(QPen(colour.darker(170), 1));
        p.setBrush(colour);
        p.drawEllipse(QRectF(square.left() + side * 0.2, square.top() + 1, side * 0.6, side * 0.6));
        p.setBrush(QColor(0x80, 0x80, 0x80));
        p.drawRect(QRectF(square.left() + side * 0.35, square.top() + side * 0.62, side * 0.3, side * 0.3));
    } else if (shape == QLatin1String("listtick")) {
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        for (int i = 0; i < 3; ++i) {
            // With a side of 16 the lines lie at y = 4.5, 8.5 and 12.5. The added half puts them
            // on pixel centres, where an antialiased line one pixel wide stays sharp.
            const qreal y = square.top() + side * (0.25 + 0.25 * i) + 0.5;
            p.drawLine(QPointF(square.left() + side * 0.45, y), QPointF(square.right() - 1, y));
        }
        drawTick(p, QRectF(square.left(), square.top() + side * 0.1, side * 0.45, side * 0.45), colour, 1.6);
    } else if (shape == QLatin1String("badge")) {
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(colour);
        // The badge fills the whole picture instead of the centred square, so in a 33x19 list it
        // is 30 wide and 16 high.
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
        if (!text.isEmpty()) {
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(int(side * 0.7));
            font.setBold(true);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, text);
        }
    } else if (shape == QLatin1String("info")) {
        // The letter i in a disc.
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(colour);
        p.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
        // Antialiasing is turned off so that the dot and stem get hard edges on whole pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The stem is at least two pixels wide. With a side of 16 it is 2 wide at x = 7, the dot
        // covers rows 4 and 5, and the stem rows 7 to 12.
        const int stem = qMax(2, qRound(side / 8));
        const int x = qRound(square.center().x()) - stem / 2;
        p.drawRect(QRect(x, qRound(square.top() + side * 0.22), stem, stem));
        p.drawRect(QRect(x, qRound(square.top() + side * 0.42), stem, qRound(side * 0.36)));
    } else if (shape == QLatin1String("document")) {
        // A sheet with a turned-down corner and lines of text.
        const qreal left = square.left() + qRound(side * 0.16) + 0.5;
        const qreal right = square.right() - qRound(side * 0.16) - 0.5;
        const qreal top = square.top() + 0.5;
        const qreal bottom = square.bottom() - 0.5;
        // With a side of 16 the sheet spans x 3.5 to 12.5 and y 0.5 to 15.5, and the fold is 5, so
        // the cut runs from (7.5, 0.5) to (12.5, 5.5).
        const qreal fold = qRound(side * 0.3);
        QPainterPath sheet;
        sheet.moveTo(left, top);
        sheet.lineTo(right - fold, top);
        sheet.lineTo(right, top + fold);
        sheet.lineTo(right, bottom);
        sheet.lineTo(left, bottom);
        sheet.closeSubpath();
        p.setPen(QPen(colour.darker(150), 1));
        p.setBrush(colour);
        p.drawPath(sheet);
        QPainterPath corner;
        corner.moveTo(right - fold, top);
        corner.lineTo(right - fold, top + fold);
        corner.lineTo(right, top + fold);
        corner.closeSubpath();
        p.setBrush(colour.lighter(160));
        p.drawPath(corner);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(Qt::white));
        // The text lines start below the fold and stop short of the bottom edge. With a side of 16
        // they fall at y = 7.42, 9.98 and 12.54; the next, 15.1, is past the limit of 13.9.
        for (qreal y = top + fold + side * 0.12; y < bottom - side * 0.1; y += side * 0.16)
            p.drawLine(QPointF(left + side * 0.12, y), QPointF(right - side * 0.12, y));
    } else if (shape == QLatin1String("crossdisc")) {
        // A disc with a white cross, the error sign.
        QRadialGradient shade(square.center() - QPointF(side * 0.15, side * 0.15), side * 0.6);
        shade.setColorAt(0, colour.lighter(135));
        shade.setColorAt(1, colour);
        p.setPen(QPen(colour.darker(140), 1));
        p.setBrush(shade);
        p.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(Qt::white, side * 0.13, Qt::SolidLine, Qt::RoundCap));
        const QRectF arms = square.adjusted(side * 0.31, side * 0.31, -side * 0.31, -side * 0.31);
        p.drawLine(arms.topLeft(), arms.bottomRight());
        p.drawLine(arms.topRight(), arms.bottomLeft());
    } else if (shape == QLatin1String("runner")) {
        // A running figure, heading right; the head stands apart from the body.
        const auto at = [&](qreal x, qreal y) { return QPointF(square.left() + side * x, square.top() + side * y); };
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(at(0.62, 0.16), side * 0.11, side * 0.11);
        p.setPen(QPen(colour, side * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The trunk and the limbs share these two points, so moving one of them keeps the figure
        // connected.
        const QPointF shoulder = at(0.53, 0.38);
        const QPointF hip = at(0.42, 0.6);
        p.drawLine(shoulder, hip);
        p.drawPolyline(QPolygonF{shoulder, at(0.68, 0.48), at(0.8, 0.38)});
        p.drawPolyline(QPolygonF{shoulder, at(0.36, 0.42), at(0.24, 0.54)});
        p.drawPolyline(QPolygonF{hip, at(0.62, 0.72), at(0.58, 0.92)});
        p.drawPolyline(QPolygonF{hip, at(0.32, 0.78), at(0.12, 0.8)});
    } else if (shape.startsWith(QLatin1String("tree"))) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(colour, 1, Qt::DotLine));
        const int cx = size.width() / 2;
        const int cy = size.height() / 2;
        // Shapes starting with "tree" differ only here and in the arm below: "treeend" stops the
        // vertical line at the middle, "treeline" has no arm to the right, and other names get the
        // full line with the arm.
        const int bottom = shape == QLatin1String("treeend") ? cy : size.height() - 1;
        p.drawLine(cx, 0, cx, bottom);
        if (shape != QLatin1String("treeline"))
            p.drawLine(cx, cy, size.width() - 1, cy);
    } else {
        p.end();
        return neutralTile(size);
    }
    return image;
}

} // namespace

namespace {

// A source that gives the neutral tile without drawing anything of its own.
bool isNeutral(const QString &source)
{
    // Only the prefix is tested. A "draw:" source with an unknown shape, or a "tango:" one whose
    // icon is missing, is not caught here; it is added as deferred and ends as a separate tile
    // when rendered.
    return !source.startsWith(QLatin1String("tango:")) && !source.startsWith(QLatin1String("draw:"));
}

} // namespace

TdmKvorImgList::TdmKvorImgList(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dmKvorImgList"));
    // Pictures are decoded or drawn, and grey twins made, on first use; every neutral tile of a
    // list (and of its twin) is one shared image.
    TImageList **targets[] = {&imgList16, &imgList32, &imgList33_19, &imgList20, &imgRegistrZarizeni};
    // Remembers for each list which indices hold the shared tile, so that the twin loop can repeat
    // the choice without looking up the sources again.
    QHash<TImageList *, QList<bool>> neutral;
    for (int n = 0; n < int(std::size(kLists)); ++n) {
        const ListSpec &entry = kLists[n];
        const QString name = QString::fromLatin1(entry.name);
        auto *list = new TImageList(name, entry.width, entry.height, this);
        const QSize size = list->imageSize();
        const QImage tile = neutralTile(size);
        QList<bool> &isTile = neutral[list];
        for (int i = 0; i < entry.count; ++i) {
            const QString source = pictureSource(name, i);
            isTile.append(isNeutral(source));
            // Each pass adds exactly one picture, which keeps list positions equal to table
            // indices. The deferred function copies source and size because it can run after this
            // loop's variables are gone.
            if (isTile.last())
                list->Add(tile);
            else
                list->AddDeferred([source, size] { return renderPicture(source, size); });
        }
        *targets[n] = list;
    }
    imgList16dis = new TImageList(QStringLiteral("imgList16dis"), 16, 16, this);
    imgList32dis = new TImageList(QStringLiteral("imgList32dis"), 32, 32, this);
    // Index i of a twin is made from index i of its list, so both must have the same count and
    // order. The deferred function keeps the list pointer and asks for the normal picture only
    // when it runs.
    for (auto [list, twin] : {std::pair{imgList16, imgList16dis}, std::pair{imgList32, imgList32dis}}) {
        const QImage greyTile = disabledImage(neutralTile(list->imageSize()));
        const QList<bool> &isTile = neutral.value(list);
        for (int i = 0; i < list->Count(); ++i) {
            if (isTile.at(i))
                twin->Add(greyTile);
            else
                twin->AddDeferred([list, i] { return disabledImage(list->image(i)); });
        }
    }
}

QString TdmKvorImgList::pictureSource(const QString &list, int index)
{
    // An unknown list or index gives an empty string instead of an error, which renderPicture
    // turns into the neutral tile.
    return pictureTable().value(list).value(index);
}

QImage TdmKvorImgList::renderPicture(const QString &source, QSize size)
{
    if (source.startsWith(QLatin1String("tango:"))) {
        // "tango:<icon> [+<icon> ...]": the icon, each further one at half the size over its
        // bottom-right corner.
        const QStringList icons = source.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Icons come in two folders, so other sizes are scaled: a 20x20 list enlarges the 16 pixel
        // icon, and a 33x19 list squeezes the 32 pixel one, since the aspect ratio is ignored
        // below.
        const QString folder = size.width() >= 32 ? QStringLiteral("32") : QStringLiteral("16");
        QImage image(QStringLiteral(":/kvor_imglist/%1/%2.png").arg(folder, icons.value(0)));
        if (image.isNull())
            return neutralTile(size);
        image = image.convertToFormat(QImage::Format_ARGB32).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (const QString &icon : icons.mid(1)) {
            const QSize half = size / 2;
            QImage over(QStringLiteral(":/kvor_imglist/%1/%2.png").arg(half.width()).arg(icon.mid(1)));
            // An overlay without its leading plus, or with no picture in the folder of the half
            // size, discards the whole picture. A 16x16 picture takes overlays from folder 8 and
            // draws them at (8, 8).
            if (!icon.startsWith(QLatin1Char('+')) || over.isNull())
                return neutralTile(size);
            QPainter painter(&image);
            painter.drawImage(QRect(QPoint(size.width() - half.width(), size.height() - half.height()), half), over);
        }
        return image;
    }
    if (source.startsWith(QLatin1String("draw:")))
        return drawn(source.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts), size);
    return neutralTile(size);
}

QImage TdmKvorImgList::disabledImage(const QImage &image)
{
    // The conversion guarantees 32-bit pixels, which the QRgb access below relies on. The caller's
    // image is not changed, because scanLine detaches shared pixel data before writing.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb px = line[x];
            // Lightened grey, as disabled glyphs look; the shape (alpha) stays.
            const int v = 96 + qGray(px) * 5 / 8;
            line[x] = qRgba(v, v, v, qAlpha(px));
        }
    }
    return grey;
}

void InitKvorImgList()
{
    // A second call keeps the existing instance, so pointers to its lists stay valid.
    if (dmKvorImgList)
        return;
    dmKvorImgList = new TdmKvorImgList(nullptr);
    forms::registerModule(dmKvorImgList);
}

void DoneKvorImgList()
{
    TdmKvorImgList *instance = dmKvorImgList;
    // The global is cleared before the object goes, so code that runs during the deletion finds
    // nullptr and not a half-destroyed module. Without an instance the call does nothing.
    dmKvorImgList = nullptr;
    if (instance) {
        forms::unregisterModule(instance);
        delete instance;
    }
}
