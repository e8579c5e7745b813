// The shared image lists: counts, sizes, twins, the pictures at the indices windows use, and
// the module's life.

#include "tests/components/ComponentsEnvironment.h"

#include "components/ASpeedButton.h"
#include "components/dKvorImgList.h"
#include "platform/forms/FormLoader.h"

#include <QFile>
#include <QPainter>

#include <functional>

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
        auto *list = qobject_cast<TImageList *>(forms::findComponent(QStringLiteral("dmKvorImgList.") + QLatin1String(l.name)));
        ASSERT_NE(list, nullptr) << l.name;
        EXPECT_EQ(list->Count(), l.count) << l.name;
        EXPECT_EQ(list->imageSize(), l.size) << l.name;
        for (int i = 0; i < list->Count(); ++i)
            ASSERT_EQ(list->image(i).size(), l.size) << l.name << " " << i;
    }
    EXPECT_EQ(dmKvorImgList->imgList16->disabledTwin(), dmKvorImgList->imgList16dis);
    EXPECT_EQ(dmKvorImgList->imgList32->disabledTwin(), dmKvorImgList->imgList32dis);
    EXPECT_EQ(dmKvorImgList->imgList20->disabledTwin(), nullptr);
}

TEST(ImgListTest, DisabledTwinsAreGreyWithTheSameShape)
{
    for (TImageList *list : {dmKvorImgList->imgList16, dmKvorImgList->imgList32}) {
        TImageList *twin = list->disabledTwin();
        for (int i = 0; i < list->Count(); ++i) {
            const QImage original = list->image(i);
            const QImage grey = twin->image(i);
            ASSERT_EQ(grey, TdmKvorImgList::disabledImage(original)) << i;
            for (int y = 0; y < grey.height(); ++y) {
                for (int x = 0; x < grey.width(); ++x) {
                    const QRgb g = grey.pixel(x, y);
                    ASSERT_EQ(qAlpha(g), qAlpha(original.pixel(x, y)));
                    ASSERT_TRUE(qRed(g) == qGreen(g) && qGreen(g) == qBlue(g));
                }
            }
        }
    }
}

TEST(ImgListTest, NamedIndicesHoldTheirPictures)
{
    // The pictures the windows name, as the table must describe them.
    const struct {
        const char *list;
        int index;
        const char *source;
    } named[] = {
        {"imgList16", 4, "tango:actions/edit-copy"},
        {"imgList16", 10, "tango:categories/preferences-system"},
        {"imgList16", 14, "tango:actions/view-refresh"},
        {"imgList16", 18, "tango:mimetypes/gnome-mime-application-pdf"},
        {"imgList16", 19, "tango:apps/accessories-text-editor"},
        {"imgList16", 24, "tango:status/dialog-information"},
        {"imgList16", 26, "tango:status/folder-open"},
        {"imgList16", 43, "draw:tick #1f5fbf"},
        {"imgList16", 44, "draw:cross #8b0000"},
        {"imgList16", 52, "draw:bulb #f5d000"},
        {"imgList16", 112, "tango:categories/applications-internet"},
        {"imgList16", 115, "tango:devices/media-floppy"},
        {"imgList16", 135, "tango:apps/office-calendar"},
        {"imgList16", 212, "draw:cross #e00000"},
        {"imgList16", 269, "draw:listtick #1f5fbf"},
        {"imgList32", 49, "tango:apps/preferences-desktop-accessibility"},
        {"imgList32", 53, "tango:apps/preferences-system-network-proxy"},
        {"imgList32", 101, "tango:status/dialog-error"},
    };
    for (const auto &n : named) {
        const QString list = QString::fromLatin1(n.list);
        EXPECT_EQ(TdmKvorImgList::pictureSource(list, n.index), QString::fromLatin1(n.source)) << n.list << " " << n.index;
    }
    // Every listed picture is in its list; theme icons are exactly the theme's files.
    for (TImageList *list : {dmKvorImgList->imgList16, dmKvorImgList->imgList32, dmKvorImgList->imgList33_19,
                             dmKvorImgList->imgRegistrZarizeni}) {
        for (int i = 0; i < list->Count(); ++i) {
            const QString source = TdmKvorImgList::pictureSource(list->objectName(), i);
            ASSERT_EQ(list->image(i), TdmKvorImgList::renderPicture(source, list->imageSize()))
                << list->objectName().toStdString() << " " << i;
            if (!source.startsWith(QLatin1String("tango:")))
                continue;
            const QString file = QStringLiteral("/usr/share/icons/Tango/%1x%1/%2.png").arg(list->Width()).arg(source.mid(6));
            ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
            EXPECT_EQ(list->image(i), QImage(file).convertToFormat(QImage::Format_ARGB32)) << file.toStdString();
        }
    }
    // Unnamed indices hold the same neutral tile; named ones differ from it.
    const QImage tile = dmKvorImgList->imgList16->image(2);
    EXPECT_EQ(dmKvorImgList->imgList16->image(3), tile);
    EXPECT_EQ(dmKvorImgList->imgList16->image(343), tile);
    for (const auto &n : named) {
        if (QLatin1String(n.list) == QLatin1String("imgList16")) {
            EXPECT_NE(dmKvorImgList->imgList16->image(n.index), tile) << n.index;
        }
    }
}

// Pictures are made on first use and kept; the neutral tiles of a list are one shared image.
TEST(ImgListTest, PicturesMadeOnceAndNeutralTilesShared)
{
    TdmKvorImgList fresh;
    TImageList *list = fresh.imgList16;
    TImageList *twin = fresh.imgList16dis;
    EXPECT_EQ(list->image(3).cacheKey(), list->image(2).cacheKey());
    EXPECT_EQ(list->image(343).cacheKey(), list->image(2).cacheKey());
    EXPECT_EQ(twin->image(343).cacheKey(), twin->image(2).cacheKey());
    EXPECT_NE(twin->image(2).cacheKey(), list->image(2).cacheKey());
    // The grey twin first, then its picture: both as the eager build made them.
    const QImage grey = twin->image(4);
    const QImage picture = list->image(4);
    EXPECT_EQ(grey, TdmKvorImgList::disabledImage(picture));
    EXPECT_EQ(picture, TdmKvorImgList::renderPicture(TdmKvorImgList::pictureSource(QStringLiteral("imgList16"), 4), {16, 16}));
    EXPECT_EQ(list->image(4).cacheKey(), picture.cacheKey()) << "made once";
    EXPECT_EQ(twin->image(4).cacheKey(), grey.cacheKey()) << "made once";
    // Drawing makes a picture too: as drawing the picture itself.
    const auto paint = [](const std::function<void(QPainter &)> &draw) {
        QImage canvas(16, 16, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        draw(p);
        p.end();
        return canvas;
    };
    const QImage drawnByList = paint([list](QPainter &p) { list->Draw(&p, 0, 0, 43); });
    const QImage tick = TdmKvorImgList::renderPicture(TdmKvorImgList::pictureSource(QStringLiteral("imgList16"), 43), {16, 16});
    EXPECT_EQ(drawnByList, paint([&tick](QPainter &p) { p.drawImage(0, 0, tick); }));
    EXPECT_NE(drawnByList, paint([](QPainter &) {}));
}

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
    EXPECT_EQ(button.Images(), nullptr);
    InitKvorImgList();
    ASSERT_NE(dmKvorImgList, nullptr);
    EXPECT_EQ(forms::findComponent(QStringLiteral("dmKvorImgList.imgList16")), dmKvorImgList->imgList16);
}
