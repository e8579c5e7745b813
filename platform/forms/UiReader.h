#pragma once

// Reader of window descriptions (.ui): streams the file and builds the widgets, layouts,
// actions and menus as it reads, without a document tree of the whole file.

#include <QPointer>
#include <QString>
#include <functional>

class QIODevice;
class QWidget;

namespace forms {

// Makes one widget of a description (the root too, with parent as given to readUi); nullptr
// for a class it does not know.
using WidgetCreator = std::function<QWidget *(const QString &className, QWidget *parent, const QString &name)>;

// Builds the description read from device. Properties apply as they are read; menu entries,
// connections, tab order and label buddies once the whole file is read, when every object they
// name exists. Raises EFormError with the reason in Czech on any fault; root then holds the
// root widget made so far (or nullptr), for the caller to dispose of. A standalone root is a plain
// widget of its class: the window's own enumerated settings (border style, position) that it has
// no property for are left out there, as Qt's builder did.
QWidget *readUi(QIODevice *device, QWidget *parent, const WidgetCreator &create, QPointer<QWidget> &root,
                bool standalone = false);

// What builds the widgets of a description for loadInto and loadStandalone: readUi in the
// program; the test that compares it with Qt's own form builder passes that one instead.
using DescriptionBuilder =
    std::function<void(QIODevice *device, QWidget *parent, const WidgetCreator &create, QPointer<QWidget> &root)>;
// loadInto (form given) or loadStandalone (form nullptr) through another builder.
QWidget *loadWithBuilder(QWidget *form, const QString &path, QWidget *parent, const DescriptionBuilder &builder);

} // namespace forms
