/*
 * Shows the host and sends its view to the banner page, or hides the host. Each TBanner asks the
 * factory at most once, so registration must precede its first online p_Show.
 */
#include "calculator/Banner.h"

#include "calculator/Config.h"

#include <QVBoxLayout>

namespace {
TBannerWebViewFactory &factory()
{
    static TBannerWebViewFactory f;
    return f;
}
} // namespace

void SetBannerWebViewFactory(TBannerWebViewFactory f)
{
    factory() = std::move(f);
}

TBanner::TBanner(QWidget *webBrowser1, QObject *parent) : QObject(parent), fHost(webBrowser1) {}

void TBanner::p_Show(bool isOnline, bool offline)
{
    if (!fHost)
        return;
    if (!isOnline || offline) {
        fHost->hide();
        return;
    }
    // The view is made on first need, so that a program that never shows the banner never
    // starts the web engine.
    if (!fView && !fTried) {
        fTried = true;
        if (factory()) {
            fView = factory()(fHost);
            if (fView) {
                auto *layout = new QVBoxLayout(fHost);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(fView);
                fView->setFocusPolicy(Qt::NoFocus);
            }
        }
    }
    // Also null once the view is destroyed, as QPointer clears itself; fTried then prevents a
    // second one.
    if (!fView) {
        fHost->hide();
        return;
    }
    fHost->show();
    fHost->raise();
    fView->navigate(QUrl(BannerUrl()));
}

bool TBanner::webShown() const
{
    // isHidden() ignores hidden ancestors, so this can be true before the main window shows.
    return fHost && fView && !fHost->isHidden();
}
