#pragma once

// Ends the process right after a window's first paint: the paint event is let through, and the
// exit runs from the event queue once that paint (and its flush) is done.

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <functional>
#include <unistd.h>

class PaintExit : public QObject {
public:
    // isTarget picks the window whose first paint ends the run.
    explicit PaintExit(std::function<bool(QWidget *)> isTarget) : fIsTarget(std::move(isTarget))
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !fSeen && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && fIsTarget(w)) {
                fSeen = true;
                QMetaObject::invokeMethod(qApp, [] { ::_exit(0); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    std::function<bool(QWidget *)> fIsTarget;
    bool fSeen = false;
};
