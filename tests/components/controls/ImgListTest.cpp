// The shared image lists: counts, sizes, twins, the pictures at the indices windows use, and
// the module's life.

#include "tests/components/ComponentsEnvironment.h"

#include "components/ASpeedButton.h"
#include "components/dKvorImgList.h"
#include "platform/forms/FormLoader.h"

#include <QAction>
#include <QFile>
#include <QPainter>

#include <functional>

// Checks the image lists of dmKvorImgList at three levels: the lists as a whole, single pixels,
// and the making of pictures on demand. Small colour tests on one pixel feed helpers that count,
// trace columns and find connected shapes, so a picture is judged by what it shows and not by a
// stored copy. Most tests read the shared module through its global pointer, which must be set
// before they run. Two tests build lists of their own, because they watch the moment a picture is
// made. The last one ends the module and starts it again, so list pointers must not be carried
// across it.
TEST(ImgListTest, ListsHaveTheirCountsSizesAndTwins)
{
    ASSERT_NE(dmKvorImgList, nullptr);
    const struct {
        const char *name;
        int count;
        QSize size;
    } lists[] = {
        {"imgList16", 344, {16, 16}},   {"imgList32", 124, {32, 32}},  {"imgList16dis", 344, {16, 16}},
        {"imgList32dis", 124, {32, 32}}, {"imgList33_19", 6, {33, 19}}, {"imgList20", 1, {20, 20}},
        {"imgRegistrZarizeni", 16, {16, 16}},
    };
    for (const auto &l : lists) {
        // A name that is not found, or a component of another type, gives null here, and the
        // ASSERT below stops the test before it is used.
        auto *list = qobject_cast<TImageList *>(forms::findComponent(QStringLiteral("dmKvorImgList.") + QLatin1String(l.name)));
        ASSERT_NE(list, nullptr) << l.name;
        EXPECT_EQ(list->Count(), l.count) << l.name;
        EXPECT_EQ(list->imageSize(), l.size) << l.name;
        for (int i = 0; i < list->Count(); ++i)
            ASSERT_EQ(list->image(i).size(), l.size) << l.name << " " << i;
    }
    EXPECT_EQ(dmKvorImgList->imgList16->disabledTwin(), dmKvorImgList->imgList16dis);
    EXPECT_EQ(dmKvorImgList->imgList32->disabledTwin(), dmKvorImgList->imgList32dis);
    // A list without a grey counterpart answers null, so callers have to check before using the
    // twin.
    EXPECT_EQ(dmKvorImgList->imgList20->disabledTwin(), nullptr);
}

TEST(ImgListTest, DisabledTwinsAreGreyWithTheSameShape)
{
    for (TImageList *list : {dmKvorImgList->imgList16, dmKvorImgList->imgList32}) {
        TImageList *twin = list->disabledTwin();
        for (int i = 0; i < list->Count(); ++i) {
            const QImage original = list->image(i);
            const QImage grey = twin->image(i);
            // The twin must match the conversion of the original exactly; the pixel loop below
            // then checks the conversion itself, which this comparison alone would take on trust.
            ASSERT_EQ(grey, TdmKvorImgList::disabledImage(original)) << i;
            for (int y = 0; y < grey.height(); ++y) {
                for (int x = 0; x < grey.width(); ++x) {
                    const QRgb g = grey.pixel(x, y);
                    // Equal alpha at every pixel is what keeps the shape, soft edges included.
                    ASSERT_EQ(qAlpha(g), qAlpha(original.pixel(x, y)));
                    ASSERT_TRUE(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g));
                }
            }
        }
    }
}

namespace {

bool opaque(QRgb px)
{
    // The gap between this limit and the one in clear() is deliberate room for soft edges: a pixel
    // with alpha 32 to 128 is neither opaque nor clear.
    return qAlpha(px) > 128;
}
bool clear(QRgb px)
{
    return qAlpha(px) < 32;
}
bool white(QRgb px)
{
    return qAlpha(px) > 200 && qRed(px) > 215 && qGreen(px) > 215 && qBlue(px) > 215;
}
bool red(QRgb px)
{
    // Red must lead both other channels by more than 70: (200, 100, 100) passes since 200 > 170,
    // while the orange (200, 140, 0) fails since 200 is not above 210.
    return opaque(px) && qRed(px) > 140 && qRed(px) > qGreen(px) + 70 && qRed(px) > qBlue(px) + 70;
}
bool blue(QRgb px)
{
    // The margin over green is smaller than over red, so blues leaning to cyan still count: (50,
    // 120, 140) passes, as 140 > 90 and 140 > 135.
    return opaque(px) && qBlue(px) > 100 && qBlue(px) > qRed(px) + 40 && qBlue(px) > qGreen(px) + 15;
}
bool grey(QRgb px)
{
    // Red and blue are compared only through green, so they may differ by up to 38, as in (119,
    // 100, 81). There is no upper limit, so white counts as grey too.
    return qAlpha(px) > 200 && qAbs(qRed(px) - qGreen(px)) < 20 && qAbs(qGreen(px) - qBlue(px)) < 20 && qRed(px) > 60;
}

// Adds up the pixels of the area that pass the given test. QRect's bottom and right are the last
// row and column inside it, hence the <= in both loops. The area must lie within the image.
int count(const QImage &image, const QRect &area, bool (*test)(QRgb))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixel(x, y));
    }
    return n;
}

bool cornersClear(const QImage &image)
{
    const int r = image.width() - 1;
    const int b = image.height() - 1;
    return clear(image.pixel(0, 0)) && clear(image.pixel(r, 0)) && clear(image.pixel(0, b)) && clear(image.pixel(r, b));
}

// The colour classes met going down a column, repeats and in-between shades left out.
QString columnClasses(const QImage &image, int x)
{
    // A letter is added only when it differs from the last one, and pixels that are neither white
    // nor blue add nothing. A column of blue, blue, pale, blue, white, blue therefore gives "BWB".
    QString classes;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb px = image.pixel(x, y);
        const QChar c = white(px) ? QLatin1Char('W') : blue(px) ? QLatin1Char('B') : QChar();
        if (!c.isNull() && !classes.endsWith(c))
            classes += c;
    }
    return classes;
}

// Bounding boxes of the 8-connected parts of the opaque pixels, from the top.
QList<QRect> opaqueParts(const QImage &image)
{
    // Scans row by row and floods outward from each opaque pixel not yet seen, so a part is listed
    // at the place of its topmost row, and within a row from the left.
    QList<QRect> parts;
    QList<bool> seen(image.width() * image.height(), false);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (seen[y * image.width() + x] || !opaque(image.pixel(x, y)))
                continue;
            QRect box;
            QList<QPoint> todo{{x, y}};
            // Pixels are marked when queued, not when taken, so that no pixel enters the queue
            // twice.
            seen[y * image.width() + x] = true;
            while (!todo.isEmpty()) {
                const QPoint p = todo.takeLast();
                // The box starts null, and uniting a null rectangle with another gives the other,
                // so the first pixel sets it.
                box |= QRect(p, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint q = p + QPoint(dx, dy);
                        // The bounds check has to come first: for a point left of the image the
                        // index would land on the row above, or before the start of the list. The
                        // centre point itself drops out here as already seen.
                        if (!image.rect().contains(q) || seen[q.y() * image.width() + q.x()] || !opaque(image.pixel(q)))
                            continue;
                        seen[q.y() * image.width() + q.x()] = true;
                        todo.append(q);
                    }
                }
            }
            parts.append(box);
        }
    }
    return parts;
}

int runsInRow(const QImage &image, int y)
{
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        const bool o = opaque(image.pixel(x, y));
        // A run is counted at its first opaque pixel only: opaque pixels at x 3 to 5 and 9 to 10
        // give 2.
        runs += o && !inside;
        inside = o;
    }
    return runs;
}

} // namespace

// Judges chosen pictures by loose features such as colour shares, proportions and separate parts,
// so small drawing changes pass but a wrong picture at an index does not. Indices are what windows
// store, hence the fixed numbers.
TEST(ImgListTest, NamedPicturesShowWhatTheWindowsName)
{
    {
        SCOPED_TRACE("imgList16 24: the letter i in a disc");
        const QImage i = dmKvorImgList->imgList16->image(24);
        EXPECT_TRUE(cornersClear(i));
        EXPECT_GE(count(i, i.rect(), blue), 120);
        // Down the middle: disc, dot, disc, stem, disc.
        const bool column = columnClasses(i, 7).contains(QLatin1String("BWBWB"))
                            || columnClasses(i, 8).contains(QLatin1String("BWBWB"));
        // A 16-pixel picture has no single middle column, so either of the two central ones may
        // show the pattern.
        EXPECT_TRUE(column) << columnClasses(i, 7).toStdString() << " " << columnClasses(i, 8).toStdString();
        // Blue on both sides of the stem tells a letter from a white bar across the disc.
        EXPECT_TRUE(blue(i.pixel(4, 10)) && blue(i.pixel(11, 10)));
        EXPECT_EQ(count(i, QRect(0, 0, 6, 16), white), 0) << "the letter stands in the middle";
    }
    {
        SCOPED_TRACE("imgList16 18: a document sheet in red");
        const QImage d = dmKvorImgList->imgList16->image(18);
        QRect sheet;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (opaque(d.pixel(x, y)))
                    sheet |= QRect(x, y, 1, 1);
        EXPECT_GT(sheet.height(), sheet.width() + 2) << "an upright sheet";
        // Doubling the red count asks for at least half of the opaque pixels without a division.
        EXPECT_GE(count(d, sheet, red) * 2, count(d, sheet, opaque)) << "mostly red";
        EXPECT_TRUE(opaque(d.pixel(sheet.topLeft())));
        EXPECT_TRUE(clear(d.pixel(sheet.topRight()))) << "a turned-down corner";
        int lines = 0;
        // Counts rows with four or more white pixels, so a text line two pixels thick counts as
        // two.
        for (int y = sheet.top(); y <= sheet.bottom(); ++y)
            lines += count(d, QRect(sheet.left(), y, sheet.width(), 1), white) >= 4;
        EXPECT_GE(lines, 2) << "lines of text";
    }
    {
        SCOPED_TRACE("imgList32 49: a running figure");
        const QImage f = dmKvorImgList->imgList32->image(49);
        EXPECT_TRUE(cornersClear(f));
        const QList<QRect> parts = opaqueParts(f);
        EXPECT_EQ(parts.size(), 2) << "a head apart from the body";
        // value() gives an empty rectangle when a part is missing, so after a failed size check
        // the test goes on without reading past the list. The head comes first because its top is
        // higher.
        const QRect head = parts.value(0);
        const QRect body = parts.value(1);
        EXPECT_LE(head.bottom(), 10);
        EXPECT_LE(qAbs(head.width() - head.height()), 1) << "a round head";
        EXPECT_GT(head.center().x(), body.center().x()) << "leaning forward";
        EXPECT_GE(body.width(), 20) << "arms and legs spread";
        EXPECT_GE(body.bottom(), 28);
        EXPECT_EQ(runsInRow(f, 25), 2) << "two legs apart";
    }
    {
        SCOPED_TRACE("imgList32 53: a computer with a globe");
        const QImage c = dmKvorImgList->imgList32->image(53);
        EXPECT_GE(count(c, QRect(16, 16, 16, 16), blue), 90) << "the globe over the bottom-right corner";
        EXPECT_GE(count(c, QRect(0, 0, 32, 16), grey), 80) << "the monitor's case";
        EXPECT_GE(count(c, QRect(6, 2, 20, 14), blue), 60) << "its screen";
        EXPECT_GE(count(c, QRect(0, 20, 14, 12), grey), 20) << "the keyboard";
    }
    {
        SCOPED_TRACE("imgList32 101: a red disc with a white cross");
        const QImage e = dmKvorImgList->imgList32->image(101);
        EXPECT_TRUE(cornersClear(e));
        EXPECT_TRUE(white(e.pixel(16, 16)));
        // The cross runs along the diagonals, so points 5 off the centre both ways are white,
        // while points straight out along the axes fall between its arms and stay red.
        for (const QPoint d : {QPoint(-5, -5), QPoint(5, -5), QPoint(-5, 5), QPoint(5, 5)})
            EXPECT_TRUE(white(e.pixel(QPoint(16, 16) + d))) << "diagonal " << d.x() << "," << d.y();
        for (const QPoint d : {QPoint(-8, 0), QPoint(8, 0), QPoint(0, -8), QPoint(0, 8), QPoint(-13, 0), QPoint(13, 0)})
            EXPECT_TRUE(red(e.pixel(QPoint(16, 16) + d))) << "axis " << d.x() << "," << d.y();
    }
    // Theme icons are exactly the theme's files.
    for (TImageList *list : {dmKvorImgList->imgList16, dmKvorImgList->imgList32}) {
        for (int i = 0; i < list->Count(); ++i) {
            const QString source = TdmKvorImgList::pictureSource(list->objectName(), i);
            // Only a source that names a single theme icon can be compared with a file; one
            // holding a space is left out.
            if (!source.startsWith(QLatin1String("tango:")) || source.contains(QLatin1Char(' ')))
                continue;
            // mid(6) drops the "tango:" prefix, and the list's width picks the size folder, such
            // as 16x16.
            const QString file = QStringLiteral("/usr/share/icons/Tango/%1x%1/%2.png").arg(list->Width()).arg(source.mid(6));
            ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
            // The file is converted because images in different pixel formats do not compare
            // equal.
            EXPECT_EQ(list->image(i), QImage(file).convertToFormat(QImage::Format_ARGB32)) << file.toStdString();
        }
    }
    // Unnamed indices hold the same neutral tile; named ones differ from it.
    const QImage tile = dmKvorImgList->imgList16->image(2);
    // Index 343 is the last of the 344, so the tile is checked at both ends of the list.
    EXPECT_EQ(dmKvorImgList->imgList16->image(3), tile);
    EXPECT_EQ(dmKvorImgList->imgList16->image(343), tile);
    for (const int index : {4, 10, 14, 18, 19, 24, 26, 43, 44, 52, 112, 115, 135, 212, 269})
        EXPECT_NE(dmKvorImgList->imgList16->image(index), tile) << index;
}

// Pictures are made on first use and kept; the neutral tiles of a list are one shared image.
TEST(ImgListTest, PicturesMadeOnceAndNeutralTilesShared)
{
    TdmKvorImgList fresh;
    TImageList *list = fresh.imgList16;
    TImageList *twin = fresh.imgList16dis;
    // Copies of one QImage share a cache key, while images made separately have different keys
    // even with equal pixels. This proves sharing, which comparing pixels could not.
    EXPECT_EQ(list->image(3).cacheKey(), list->image(2).cacheKey());
    EXPECT_EQ(list->image(343).cacheKey(), list->image(2).cacheKey());
    EXPECT_EQ(twin->image(343).cacheKey(), twin->image(2).cacheKey());
    EXPECT_NE(twin->image(2).cacheKey(), list->image(2).cacheKey());
    // The grey twin first, then its picture: both as the eager build made them.
    const QImage grey = twin->image(4);
    // Asked for only after the twin's image, so the grey one had to come about without the list's
    // picture having been requested here.
    const QImage picture = list->image(4);
    EXPECT_EQ(grey, TdmKvorImgList::disabledImage(picture));
    EXPECT_EQ(picture, TdmKvorImgList::renderPicture(TdmKvorImgList::pictureSource(QStringLiteral("imgList16"), 4), {16, 16}));
    EXPECT_EQ(list->image(4).cacheKey(), picture.cacheKey()) << "made once";
    EXPECT_EQ(twin->image(4).cacheKey(), grey.cacheKey()) << "made once";
    // Drawing makes a picture too: as drawing the picture itself.
    const auto paint = [](const std::function<void(QPainter &)> &draw) {
        QImage canvas(16, 16, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so without the fill two canvases could differ by
        // chance.
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        draw(p);
        p.end();
        return canvas;
    };
    // Index 43 has not been requested from this list before, so Draw itself has to bring the
    // picture about.
    const QImage drawnByList = paint([list](QPainter &p) { list->Draw(&p, 0, 0, 43); });
    const QImage tick = TdmKvorImgList::renderPicture(TdmKvorImgList::pictureSource(QStringLiteral("imgList16"), 43), {16, 16});
    EXPECT_EQ(drawnByList, paint([&tick](QPainter &p) { p.drawImage(0, 0, tick); }));
    // Guards the comparison above, which would also hold if both canvases had stayed blank.
    EXPECT_NE(drawnByList, paint([](QPainter &) {}));
}

// A list's icon makes its pictures only when first drawn or asked for one, and then answers in
// every mode, state and size as an icon made from the list's pixmaps.
TEST(ImgListTest, IconsMakeTheirPicturesOnFirstUseAndAnswerAsPixmapIcons)
{
    QObject owner;
    TImageList &list = *new TImageList(QStringLiteral("imgTest"), 16, 16, &owner);
    // Nothing in this test joins the two lists beyond their common owner and the twin's name,
    // which is the list's with "dis" added.
    auto *twin = new TImageList(QStringLiteral("imgTestdis"), 16, 16, &owner);
    int made = 0;
    const QImage red = [] { QImage i(16, 16, QImage::Format_ARGB32); i.fill(QColor(200, 0, 0, 180)); return i; }();
    // Both functions capture made and red by reference, while the lists live until owner goes,
    // after those locals. They must therefore not be run later than this test's body.
    list.AddDeferred([&] { ++made; return red; });
    twin->AddDeferred([&] { ++made; return TdmKvorImgList::disabledImage(red); });

    const QIcon lazy = list.icon(0);
    EXPECT_FALSE(lazy.isNull());
    QAction action;
    action.setIcon(lazy);
    EXPECT_EQ(made, 0) << "nothing made before the icon is used";

    // The reference is a plain QIcon given both pixmaps up front; for Active and Selected it falls
    // back on Qt's own handling, which the lazy icon has to match.
    QIcon eager(QPixmap::fromImage(red));
    eager.addPixmap(QPixmap::fromImage(TdmKvorImgList::disabledImage(red)), QIcon::Disabled);
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            // The exact size, a larger and a smaller one: QIcon does not enlarge pixmaps but does
            // shrink them, so each takes another path.
            for (const QSize size : {QSize(16, 16), QSize(32, 32), QSize(8, 8)}) {
                SCOPED_TRACE(testing::Message() << int(mode) << " " << int(state) << " " << size.width());
                EXPECT_EQ(action.icon().pixmap(size, mode, state).toImage(), eager.pixmap(size, mode, state).toImage());
                EXPECT_EQ(action.icon().actualSize(size, mode, state), eager.actualSize(size, mode, state));
                QImage a(20, 20, QImage::Format_ARGB32_Premultiplied), b = a;
                a.fill(Qt::white);
                b.fill(Qt::white);
                QPainter pa(&a), pb(&b);
                // The 16-pixel target sits 2 pixels inside a 20-pixel canvas, so a shifted or
                // oversized drawing shows in the border.
                action.icon().paint(&pa, QRect(2, 2, 16, 16), Qt::AlignCenter, mode, state);
                eager.paint(&pb, QRect(2, 2, 16, 16), Qt::AlignCenter, mode, state);
                pa.end();
                pb.end();
                EXPECT_EQ(a, b);
            }
        }
    }
    // One for the picture and one for its grey twin, although the loops went through 24
    // combinations of mode, state and size.
    EXPECT_EQ(made, 2) << "each picture made once";
    EXPECT_TRUE(list.icon(5).pixmap(16, 16).isNull()) << "outside the list";
    EXPECT_TRUE(list.icon(-1).isNull());
}

// Runs the module through a second start, a shutdown and a new start, with a button still holding
// one of its lists across the shutdown.
TEST(ImgListTest, ModuleLivesFromStartUpToShutdown)
{
    TdmKvorImgList *first = dmKvorImgList;
    InitKvorImgList();
    EXPECT_EQ(dmKvorImgList, first) << "one instance";
    TASpeedButton button;
    button.setImages(dmKvorImgList->imgList16);
    button.setImageIndex(4);
    DoneKvorImgList();
    EXPECT_EQ(dmKvorImgList, nullptr);
    EXPECT_EQ(forms::findComponent(QStringLiteral("dmKvorImgList.imgList16")), nullptr);
    // The button outlives the list, so its pointer has to be cleared for it not to dangle.
    EXPECT_EQ(button.Images(), nullptr);
    // Starting again also leaves the module in place for tests that run later in the same process.
    InitKvorImgList();
    ASSERT_NE(dmKvorImgList, nullptr);
    EXPECT_EQ(forms::findComponent(QStringLiteral("dmKvorImgList.imgList16")), dmKvorImgList->imgList16);
}
