#pragma once

// The shared image lists of every window and control: one data module, dmKvorImgList, created
// after the application object and before the first window, released at shutdown. Windows
// bind to its lists by name ("dmKvorImgList.imgList16").

#include "components/ImageList.h"

#include <QObject>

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
};

// The module instance; nullptr before InitKvorImgList and after DoneKvorImgList.
extern TdmKvorImgList *dmKvorImgList;

// Module start-up: creates the instance unless one exists and makes it known to the window
// descriptions. Needs the application object.
void InitKvorImgList();
// Module shutdown: forgets the instance and releases it with its lists.
void DoneKvorImgList();
