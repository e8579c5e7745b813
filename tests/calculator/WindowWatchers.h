#pragma once

// Helpers for tests that open the calculator's modal windows and its banner (ModalWatcher is
// in tests/support/ModalWatcher.h).
//   ModalWatcher<TfKalendar> watcher([](TfKalendar *k) { ...; k->close(); });
//   RecordingBannerView       a banner view that records where it was sent instead of loading

#include "calculator/Banner.h"
#include "tests/support/ModalWatcher.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace testsupport {

// The web engine's own test loads real pages; elsewhere the banner only has to be sent there.
class RecordingBannerView : public TBannerWebView {
public:
    using TBannerWebView::TBannerWebView;
    void navigate(const QUrl &url) override { urls.append(url); }
    QList<QUrl> urls;
};

} // namespace testsupport
