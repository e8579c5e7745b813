#include "calculator/BannerModule.h"

#include "calculator/Banner.h"
#include "calculator/webengine/WebEngineBanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

using CreateView = TBannerWebView *(*)(QWidget *parent);

// The engine shares its textures with the application's contexts. Set up only here, so that a
// program that never shows the banner never loads OpenGL for it.
void shareOpenGLContexts()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(qApp);
    if (context->create())
        qt_gl_set_global_share_context(context);
    else
        delete context;
}

CreateView loadModule(const QString &path)
{
    static QString loadedPath;
    static CreateView create = nullptr;
    if (create && loadedPath == path)
        return create;
    shareOpenGLContexts();
    // The module stays loaded for the rest of the run (the engine cannot be unloaded).
    QLibrary module(path);
    module.setLoadHints(QLibrary::PreventUnloadHint);
    create = reinterpret_cast<CreateView>(module.resolve("ledvor_create_banner_view"));
    if (!create)
        qWarning("Banner: %s", qPrintable(module.errorString()));
    loadedPath = path;
    return create;
}

// Stands in for the engine's view: remembers where it is sent and, once it has been painted with
// its window (so never before the window's first paint), loads the module and puts the engine's
// view inside itself. Until then it paints nothing: the stored picture under it stays in view.
class TDeferredBannerView : public TBannerWebView {
public:
    TDeferredBannerView(QWidget *parent, QString modulePath) : TBannerWebView(parent), fModulePath(std::move(modulePath))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    void navigate(const QUrl &url) override
    {
        fUrl = url;
        if (fView)
            fView->navigate(url);
        else if (fFailed)
            hideHost();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!fLoadAsked) {
            fLoadAsked = true;
            loadSoon();
        }
    }

private:
    // After the paint has been flushed, not inside it.
    void loadSoon()
    {
        QTimer::singleShot(0, this, [this] { load(); });
    }

    void load()
    {
        const CreateView create = loadModule(fModulePath);
        fView = create ? create(this) : nullptr;
        if (!fView) {
            fFailed = true;
            hideHost();
            return;
        }
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        layout()->addWidget(fView);
        fView->setFocusPolicy(Qt::NoFocus);
        if (!fUrl.isEmpty())
            fView->navigate(fUrl);
    }

    // No engine after all: the placeholder's host goes (each time the banner would show), the
    // picture stays in view and answers clicks.
    void hideHost()
    {
        if (parentWidget())
            parentWidget()->hide();
    }

    const QString fModulePath;
    bool fLoadAsked = false;
    bool fFailed = false;
    QPointer<TBannerWebView> fView;
    QUrl fUrl;
};

} // namespace

QString DefaultBannerWebModulePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libledvor_webbanner.so"));
}

void UseBannerWebModule(const QString &modulePath)
{
    SetBannerWebViewFactory([modulePath](QWidget *parent) -> TBannerWebView * {
        if (!WebEngineCanRunHere())
            return nullptr;
        return new TDeferredBannerView(parent, modulePath.isEmpty() ? DefaultBannerWebModulePath() : modulePath);
    });
}
