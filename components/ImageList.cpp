#include "components/ImageList.h"

#include <QPainter>

TImageList::TImageList(const QString &name, int width, int height, QObject *owner)
    : QObject(owner), fSize(width, height)
{
    setObjectName(name);
}

int TImageList::Add(const QImage &image)
{
    QImage stored = image.convertToFormat(QImage::Format_ARGB32);
    if (stored.size() != fSize)
        stored = stored.scaled(fSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fImages.append(stored);
    return int(fImages.size()) - 1;
}

QImage TImageList::image(int index) const
{
    if (index < 0 || index >= fImages.size())
        return {};
    return fImages.at(index);
}

QPixmap TImageList::pixmap(int index) const
{
    const QImage img = image(index);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

void TImageList::Draw(QPainter *painter, int x, int y, int index) const
{
    if (index >= 0 && index < fImages.size())
        painter->drawImage(x, y, fImages.at(index));
}

TImageList *TImageList::disabledTwin() const
{
    if (!parent())
        return nullptr;
    return parent()->findChild<TImageList *>(objectName() + QStringLiteral("dis"), Qt::FindDirectChildrenOnly);
}
