#pragma once

// A list of equally sized images that controls refer to by index. Lists are owned by a data
// module (dKvorImgList.h); a list's disabled twin is the sibling named like it plus "dis".

#include <QImage>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>

#include <functional>

class QPainter;

class TImageList : public QObject {
    Q_OBJECT
public:
    TImageList(const QString &name, int width, int height, QObject *owner);

    int Width() const { return fSize.width(); }
    int Height() const { return fSize.height(); }
    QSize imageSize() const { return fSize; }
    int Count() const { return int(fImages.size()); }

    // Appends an image (scaled to the list's size when it differs); returns its index.
    int Add(const QImage &image);
    // Appends an image that make gives on its first use (then fitted as Add does); returns its
    // index. Lists are large and most of their images are never shown.
    int AddDeferred(std::function<QImage()> make);
    void Clear()
    {
        fImages.clear();
        fDeferred.clear();
    }

    // The image at index (32-bit with alpha); a null image outside the list.
    QImage image(int index) const;
    QPixmap pixmap(int index) const;
    // The image at index as an icon, with the disabled twin's image for the disabled look. Both
    // are made when the icon is first drawn or asked for a picture: a menu's icons cost nothing
    // until it opens.
    QIcon icon(int index) const;
    // Draws the image at index with its top-left corner at (x, y); nothing outside the list.
    void Draw(QPainter *painter, int x, int y, int index) const;

    // The sibling list holding the disabled look ("imgList16" -> "imgList16dis"), if any.
    TImageList *disabledTwin() const;

private:
    QImage fitted(const QImage &image) const;

    QSize fSize;
    // A deferred image sits in fImages as a null image until its maker has run.
    mutable QList<QImage> fImages;
    mutable QHash<int, std::function<QImage()>> fDeferred;
};
