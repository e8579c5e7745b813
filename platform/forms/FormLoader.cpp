#include "platform/forms/FormLoader.h"

#include "platform/forms/FormError.h"

#include <QFile>
#include <QLabel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUiLoader>
#include <QWidget>

namespace forms {

namespace {

QHash<QString, ControlFactory> &controlFactories()
{
    static QHash<QString, ControlFactory> factories;
    return factories;
}

QList<QPointer<QObject>> &modules()
{
    static QList<QPointer<QObject>> list;
    return list;
}

QSet<const QObject *> &loadingControls()
{
    static QSet<const QObject *> set;
    return set;
}

class Loader : public QUiLoader {
public:
    explicit Loader(QWidget *form) : fForm(form)
    {
        setTranslationEnabled(false);
        // Designer plugins (the web view among them) are not ours to load: every class a
        // description may use is a Qt widget or one registered with registerControl().
        clearPluginPaths();
    }

    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        if (!parent && fForm && !fRootTaken) {
            // The description's root is the window object the caller already constructed.
            fRootTaken = true;
            fForm->setObjectName(name);
            return fForm;
        }
        QWidget *widget = nullptr;
        const auto factory = controlFactories().constFind(className);
        if (factory != controlFactories().constEnd()) {
            widget = (*factory)(parent);
            widget->setObjectName(name);
            loadingControls().insert(widget);
            fCreated.append(widget);
        } else {
            widget = QUiLoader::createWidget(className, parent, name);
        }
        // A label shows its text as it is (text from outside must never be taken as markup
        // that loads files); one meant for markup says so in its description.
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->setTextFormat(Qt::PlainText);
        if (!widget && fError.isEmpty())
            fError = QStringLiteral("Neznámá třída prvku \"%1\" (%2).").arg(className, name);
        return widget;
    }

    QWidget *fForm;
    bool fRootTaken = false;
    QString fError;
    QList<QPointer<QWidget>> fCreated;
};

// Always leaves the loading set clean, whatever happens during loading.
struct LoadingScope {
    Loader &loader;
    ~LoadingScope()
    {
        for (const QPointer<QWidget> &w : std::as_const(loader.fCreated))
            loadingControls().remove(w.data());
        loadingControls().squeeze();
    }
};

QWidget *loadWith(Loader &loader, const QString &path, QWidget *parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFormError(QStringLiteral("Popis okna \"%1\" nelze otevřít.").arg(path));
    LoadingScope scope{loader};
    QWidget *root = loader.load(&file, parent);
    if (!root || !loader.fError.isEmpty()) {
        const QString reason = !loader.fError.isEmpty() ? loader.fError : loader.errorString();
        if (root && root != loader.fForm)
            delete root;
        throw EFormError(QStringLiteral("Popis okna \"%1\" nelze načíst: %2").arg(path, reason));
    }
    // Every property is applied now: let the controls finish (resolve references by name).
    for (const QPointer<QWidget> &w : std::as_const(loader.fCreated)) {
        if (!w)
            continue;
        loadingControls().remove(w.data());
        if (auto *notify = dynamic_cast<LoadedNotify *>(w.data()))
            notify->loaded();
    }
    return root;
}

} // namespace

bool isLoading(const QObject *control)
{
    return loadingControls().contains(control);
}

void registerControl(const QString &className, ControlFactory factory)
{
    controlFactories().insert(className, std::move(factory));
}

bool isControlRegistered(const QString &className)
{
    return controlFactories().contains(className);
}

QStringList registeredControls()
{
    QStringList names = controlFactories().keys();
    names.sort();
    return names;
}

void registerModule(QObject *module)
{
    unregisterModule(module);
    modules().append(module);
}

void unregisterModule(QObject *module)
{
    modules().removeIf([module](const QPointer<QObject> &p) { return p.isNull() || p.data() == module; });
}

QObject *findComponent(const QString &reference)
{
    const QString moduleName = reference.section(QLatin1Char('.'), 0, 0);
    const QString childName = reference.section(QLatin1Char('.'), 1);
    if (moduleName.isEmpty())
        return nullptr;
    for (const QPointer<QObject> &module : std::as_const(modules())) {
        if (!module || module->objectName() != moduleName)
            continue;
        if (childName.isEmpty())
            return module.data();
        return module->findChild<QObject *>(childName, Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

QObject *resolveComponent(const QString &reference)
{
    QObject *component = findComponent(reference);
    if (!component)
        throw EFormError(QStringLiteral("Neznámá komponenta \"%1\".").arg(reference));
    return component;
}

QStringList &descriptionsLoaded()
{
    static QStringList paths;
    return paths;
}

QStringList loadedDescriptions()
{
    return descriptionsLoaded();
}

void loadInto(QWidget *form, const QString &path)
{
    Q_ASSERT(form);
    Loader loader(form);
    // No parent here: the root is recognised as the widget created without one.
    loadWith(loader, path, nullptr);
    if (!descriptionsLoaded().contains(path))
        descriptionsLoaded().append(path);
}

QWidget *loadStandalone(const QString &path, QWidget *parent)
{
    Loader loader(nullptr);
    return loadWith(loader, path, parent);
}

} // namespace forms
