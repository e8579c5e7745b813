#pragma once

// The maker's web banner at the bottom of the main window: a web view inside the placeholder
// `WebBrowser1`, which lies over the stored banner picture `imgBanner`.
//   TBanner banner(WebBrowser1);  banner.p_Show(fvIsOnline, vOffline);   (TfrmMain::ShowBanner)
// Without a web engine (none registered, or it cannot run here) the picture stays in view.
// The program registers the engine's view with SetBannerWebViewFactory (calculator/webengine/).

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

// The one interface of the banner's web view.
class TBannerWebView : public QWidget {
public:
    using QWidget::QWidget;
    virtual void navigate(const QUrl &url) = 0;
};

// Creates the view inside parent, or returns nullptr when no web view can run.
using TBannerWebViewFactory = std::function<TBannerWebView *(QWidget *parent)>;
void SetBannerWebViewFactory(TBannerWebViewFactory factory);

class TBanner : public QObject {
    Q_OBJECT
public:
    explicit TBanner(QWidget *webBrowser1, QObject *parent = nullptr);

    // Hides the web view when off-line or when the user chose not to connect; otherwise shows it
    // and lets it load the banner page.
    void p_Show(bool isOnline, bool offline);

    bool webShown() const;
    TBannerWebView *view() const { return fView; }

private:
    QPointer<QWidget> fHost;
    QPointer<TBannerWebView> fView;
    bool fTried = false;
};
