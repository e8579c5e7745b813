#pragma once

// Binds the event handlers named in a window description to the window's methods.
//
// A description names a handler with a dynamic property per event on the control, e.g.
// onClick = "labEmailClick"; one handler may serve several controls. The window implements it
// as a slot or Q_INVOKABLE method of that name with the signature of its event kind:
//   notify events                    void name(QObject *sender)
//   onKeyDown, onKeyPress, onKeyUp   void name(QObject *sender, QKeyEvent *event)
//       the event arrives ignored; event->accept() consumes the key (the control never sees it)
//       a control with the signal keyPressFiltered(QKeyEvent*) raises onKeyPress itself, with
//       the key as it takes it (after its own filtering)
//   onMouseDown/Up/Move              void name(QObject *sender, QMouseEvent *event)
//   onLinkClick                      void name(QObject *sender, const QString &link)
//   onCloseQuery                     void name(QObject *sender, bool *canClose)
//   onClose                          void name(QObject *sender, int *action)   (forms::CloseAction)
// A name the window does not implement with that signature, or an event name the binder does
// not know, raises EFormError when the window is created.

#include <QHash>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QKeyEvent;

namespace forms {

enum class EventKind { Notify, Key, Mouse, Link, CloseQuery, Close };

// The events a description may bind, with their kinds.
EventKind eventKind(const QString &event, bool *known = nullptr);
QStringList knownEvents();

struct Binding {
    QPointer<QObject> control;
    QString event;
    QString handler;
};

class HandlerBinder : public QObject {
    Q_OBJECT
public:
    // Binds every "on<Event>" property of root and its descendants to target's methods.
    // Events dispatched by the window itself (onClose, onCloseQuery, onCreate and, on the
    // root, the key events) are only looked up; the window calls invoke() for them.
    HandlerBinder(QObject *target, QObject *root, QObject *parent = nullptr);

    const QList<Binding> &bindings() const { return fBindings; }
    bool has(const QObject *control, const QString &event) const;

    // Calls the handler bound to control's event, if any; arguments after the sender as the
    // event kind's signature has them. Returns false when nothing is bound.
    // An exception from the handler is shown in the error box (Application::showCurrentException)
    // and ends the event; lastFailed() tells whether the last call ended so.
    bool invoke(QObject *control, const QString &event, void *arg1 = nullptr, void *arg2 = nullptr);
    bool lastFailed() const { return fLastFailed; }

    // Key events of the root are not filtered by the binder, so that the window can run them
    // as a preview of its controls' keys; this runs the root's key handler for one event and
    // tells whether the handler consumed it.
    bool previewKey(QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void runFilteredKeyPress(QKeyEvent *event);

private:
    void bind(QObject *control, const QString &event, const QString &handler);
    void connectSignal(QObject *control, const QString &event);
    QMetaMethod findHandler(const QString &handler, EventKind kind) const;

    QPointer<QObject> fTarget;
    QObject *fInFocusOut = nullptr;
    bool fLastFailed = false;
    QObject *fRoot;
    QList<Binding> fBindings;
    QHash<const QObject *, QHash<QString, QMetaMethod>> fHandlers;
    // Controls that raise onKeyPress themselves (keyPressFiltered).
    QList<const QObject *> fFilteredKeyPress;
};

} // namespace forms
