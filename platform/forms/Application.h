#pragma once

#include <QApplication>

namespace forms {

// The program's application object. An exception that leaves an event handler ends that event
// only: its message is shown in the platform's error box and the program goes on.
// Handlers bound from window descriptions are caught already where the binder calls them; this
// is the net for the rest. An exception thrown through Qt's own frames (a slot run from a
// button's click, a timer) reaches it but skips Qt's clean-up on the way, so such slots should
// catch themselves or go through the binder.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the exception being handled (call inside a catch block) in the error box.
    static void showCurrentException();
};

// Runs code that Qt calls (an event handler, a slot, a signal's receiver): an exception from it
// ends that call only and is shown as one leaving an event handler is, under any application
// object, and never unwinds through Qt's own frames.
template <typename F>
void runHandled(F &&code)
{
    try {
        code();
    } catch (...) {
        Application::showCurrentException();
    }
}

} // namespace forms
