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
// root widget made so far (or nullptr), for the caller to dispose of.
QWidget *readUi(QIODevice *device, QWidget *parent, const WidgetCreator &create, QPointer<QWidget> &root);

} // namespace forms
