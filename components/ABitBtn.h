#pragma once

// Push button whose glyph comes from an image list (and its "dis" twin when disabled).

#include "components/ImageGlyph.h"
#include "platform/forms/FormLoader.h"

#include <QPushButton>

class TABitBtn : public QPushButton, public TImageGlyph, public forms::LoadedNotify {
    Q_OBJECT
    Q_PROPERTY(QString images READ imagesName WRITE setImagesName)
    Q_PROPERTY(int imageIndex READ ImageIndex WRITE setImageIndex)

public:
    explicit TABitBtn(QWidget *parent = nullptr);

    void loaded() override;
    bool isLoaded() const { return fLoaded; }


protected:
    void RebuildGlyph() override;
    const QObject *glyphControl() const override { return this; }

private:

    bool fLoaded = false;
};
