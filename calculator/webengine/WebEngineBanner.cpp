#include "calculator/webengine/WebEngineBanner.h"

#include <QWebEngineView>
#include <QVBoxLayout>

namespace {

class TWebEngineBannerView : public TBannerWebView {
public:
    explicit TWebEngineBannerView(QWidget *parent) : TBannerWebView(parent), fView(new QWebEngineView(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(fView);
        fView->setContextMenuPolicy(Qt::NoContextMenu);
        fView->setFocusPolicy(Qt::NoFocus);
    }

    void navigate(const QUrl &url) override { fView->setUrl(url); }

private:
    QWebEngineView *fView;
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
