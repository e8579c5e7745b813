#include "calculator/webengine/WebEngineBanner.h"

#include <QApplication>
#include <QEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

namespace {

// Whether widgets draw with OpenGL here (not, for one, on the offscreen platform).
bool openGLAvailable()
{
    QOpenGLContext context;
    return context.create();
}

// The engine draws through OpenGL. A widget of that kind inside a window that is already on screen
// makes the window change to OpenGL drawing, which destroys its native window and makes a new one
// (keys pressed meanwhile are lost, the desktop may move the focus). So the engine's view lives in
// a native window of its own, drawn with OpenGL from its creation, embedded in the banner's place:
// the main window is never re-created.
class TWebEngineBannerView : public TBannerWebView {
public:
    explicit TWebEngineBannerView(QWidget *parent) : TBannerWebView(parent), fView(new QWebEngineView(this))
    {
        fView->setContextMenuPolicy(Qt::NoContextMenu);
        fView->setFocusPolicy(Qt::NoFocus);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (!openGLAvailable()) {
            // Nothing here draws with OpenGL, so no window changes its drawing for the view.
            layout->addWidget(fView);
            return;
        }
        fHolder = new QWidget(this, Qt::Window | Qt::FramelessWindowHint);
        auto *holderLayout = new QVBoxLayout(fHolder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->addWidget(fView);
        // Makes the holder's native window an OpenGL one from the start; never shown itself.
        (new QOpenGLWidget(fHolder))->hide();
        fHolder->winId();
        // Only the chain up to the main window becomes native, not every widget beside it.
        QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        fContainer = QWidget::createWindowContainer(fHolder->windowHandle(), this);
        fContainer->setFocusPolicy(Qt::NoFocus);
        fContainer->installEventFilter(this);
        fHolder->installEventFilter(this);
        layout->addWidget(fContainer);
    }

    ~TWebEngineBannerView() override
    {
        // The holder owns its native window; it goes before the container that embeds it.
        delete fHolder.data();
    }

    void navigate(const QUrl &url) override { fView->setUrl(url); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The holder, a window of its own, keeps to the container's size, also when it is shown
        // (which would give it back a size of its own).
        const bool containerChanged =
            watched == fContainer && (event->type() == QEvent::Resize || event->type() == QEvent::Show);
        const bool holderShown = watched == fHolder && event->type() == QEvent::Show;
        const bool sync = fContainer && (containerChanged || holderShown);
        const bool handled = TBannerWebView::eventFilter(watched, event);
        if (sync && fHolder && fHolder->geometry() != QRect(QPoint(0, 0), fContainer->size()))
            QMetaObject::invokeMethod(this, [this] {
                if (fHolder)
                    fHolder->setGeometry(QRect(QPoint(0, 0), fContainer->size()));
            }, Qt::QueuedConnection);
        return handled;
    }

private:
    QPointer<QWidget> fHolder;
    QWebEngineView *fView;
    QWidget *fContainer = nullptr;
};

} // namespace

TBannerWebView *CreateWebEngineBannerView(QWidget *parent)
{
    if (!WebEngineCanRunHere())
        return nullptr;
    return new TWebEngineBannerView(parent);
}

extern "C" Q_DECL_EXPORT TBannerWebView *ledvor_create_banner_view(QWidget *parent)
{
    return CreateWebEngineBannerView(parent);
}
