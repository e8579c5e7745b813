#pragma once

// Loading of window descriptions (.ui) with the project's own control classes, and the named
// components (data modules) that descriptions refer to by "Module.Component".

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;

namespace forms {

// A control that wants to know when every property from its description has been applied
// (references by name are resolved here, so a bad name fails the load).
class LoadedNotify {
public:
    virtual ~LoadedNotify() = default;
    virtual void loaded() = 0;
};

// True while a description is being applied to the control (between creation and loaded()).
// Controls created in code never load.
bool isLoading(const QObject *control);

// Control classes the loader can create by the class name used in descriptions ("TAEdit").
using ControlFactory = std::function<QWidget *(QWidget *parent)>;
void registerControl(const QString &className, ControlFactory factory);
bool isControlRegistered(const QString &className);
QStringList registeredControls();

// Named components: a top-level object (a data module such as "dmKvorImgList") whose children
// can be referred to as "dmKvorImgList.imgList16". The registry holds guarded pointers, so a
// released module simply stops resolving.
void registerModule(QObject *module);
void unregisterModule(QObject *module);
// Resolves "Module" or "Module.Child"; nullptr when there is no such component.
QObject *findComponent(const QString &reference);
// As findComponent, but an unknown reference raises EFormError naming it.
QObject *resolveComponent(const QString &reference);

// Builds the controls of the description at path (a file or ":/resource") into the existing
// top-level widget `form`: the description's root widget becomes `form` itself, so its
// properties (geometry, caption, font, ...) apply to it. Calls loaded() on every control that
// implements LoadedNotify, children first. Raises EFormError on any failure.
void loadInto(QWidget *form, const QString &path);

// Every description loadInto has built a window from, in this process (for the test that
// checks that every embedded description belongs to a registered window).
QStringList loadedDescriptions();

// Reads the description into a new widget tree (no handler binding); the caller owns it.
// Used by tests and by tools that only inspect descriptions.
QWidget *loadStandalone(const QString &path, QWidget *parent = nullptr);

} // namespace forms
