#include "components/ImageList.h"

#include <QPainter>

TImageList::TImageList(const QString &name, int width, int height, QObject *owner)
    : QObject(owner), fSize(width, height)
{
    setObjectName(name);
}

QImage TImageList::fitted(const QImage &image) const
{
    // A shared image of the right kind stays shared (one neutral tile serves many indices).
    QImage stored = image.convertToFormat(QImage::Format_ARGB32);
    if (stored.size() != fSize)
        stored = stored.scaled(fSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return stored;
}

int TImageList::Add(const QImage &image)
{
    fImages.append(fitted(image));
    return int(fImages.size()) - 1;
}

int TImageList::AddDeferred(std::function<QImage()> make)
{
    fImages.append(QImage());
    const int index = int(fImages.size()) - 1;
    fDeferred.insert(index, std::move(make));
    return index;
}

QImage TImageList::image(int index) const
{
    if (index < 0 || index >= fImages.size())
        return {};
    const auto pending = fDeferred.find(index);
    if (pending != fDeferred.end()) {
        const std::function<QImage()> make = std::move(pending.value());
        fDeferred.erase(pending);
        fImages[index] = fitted(make());
    }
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
        painter->drawImage(x, y, image(index));
}

TImageList *TImageList::disabledTwin() const
{
    if (!parent())
        return nullptr;
    return parent()->findChild<TImageList *>(objectName() + QStringLiteral("dis"), Qt::FindDirectChildrenOnly);
}
