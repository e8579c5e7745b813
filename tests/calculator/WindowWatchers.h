#pragma once

// Helpers for tests that open the calculator's modal windows and its banner.
//   ModalWatcher<TfKalendar> watcher([](TfKalendar *k) { ...; k->close(); });
//   RecordingBannerView       a banner view that records where it was sent instead of loading

#include "calculator/Banner.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace testsupport {

// Runs check on each visible modal window of type T, once per window, then lets it go on (the
// check closes it). A released window's address may come back for the next one: the windows
// seen are held weakly, so the next one is not taken for it.
template <typename T>
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(T *)> check) : fCheck(std::move(check))
    {
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *t = qobject_cast<T *>(w);
                if (t && t->isVisible() && t->isShowingModal() && !fSeen.contains(t)) {
                    fSeen.append(t);
                    ++count;
                    fCheck(t);
                }
            }
        });
        fTimer.start(10);
    }
    int count = 0;

private:
    std::function<void(T *)> fCheck;
    QList<QPointer<QWidget>> fSeen;
    QTimer fTimer;
};

// The web engine's own test loads real pages; elsewhere the banner only has to be sent there.
class RecordingBannerView : public TBannerWebView {
public:
    using TBannerWebView::TBannerWebView;
    void navigate(const QUrl &url) override { urls.append(url); }
    QList<QUrl> urls;
};

} // namespace testsupport
