#pragma once

// ModalWatcher<TfrmX> watcher([](TfrmX *w) { ...; w->close(); });  answers the program's modal
// windows (forms::Form) while a test waits in their modal loops.

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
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

} // namespace testsupport
