#pragma once

// The glyph rule both image buttons share: a list, an index, and the list's "dis" twin for the
// disabled half. Also resolves a list given by name in a window description.

#include "components/ImageList.h"

#include <QPixmap>
#include <QPointer>
#include <QString>

class TImageGlyph {
public:
    virtual ~TImageGlyph() = default;

    void setImages(TImageList *list);
    // "Module.List"; while the control loads from a description it is resolved in loaded().
    void setImagesName(const QString &name);
    void setImageIndex(int index);
    TImageList *Images() const { return fImages.data(); }
    int ImageIndex() const { return fImageIndex; }
    const QPixmap &Glyph() const { return fGlyph; }
    int NumGlyphs() const { return fNumGlyphs; }
    // Width and height of one glyph (half the bitmap with two glyphs).
    QSize glyphSize() const;
    // The part of the glyph to show: the disabled half when there is one and enabled is false.
    QPixmap glyphFor(bool enabled) const;

    // "Module.List" of the bound list (or the name a description gave, until it is resolved).
    QString imagesName() const;

protected:
    // The control: rebuild with the rule and show the result.
    virtual void RebuildGlyph() = 0;
    virtual const QObject *glyphControl() const = 0;
    // Resolves a name a description gave (raises EFormError for an unknown one).
    void resolvePendingImages();
    // Runs the rule; loaded tells whether the control has finished loading.
    void rebuildGlyph(bool loaded);
    // Resolves a "Module.List" name now (raises EFormError for an unknown name).
    static TImageList *resolveList(const QString &name);

    // Guarded: a released list leaves no dangling reference.
    QPointer<TImageList> fImages;
    int fImageIndex = -1;
    QString fPendingImages;
    QPixmap fGlyph;
    int fNumGlyphs = 1;
};
