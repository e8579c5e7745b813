#pragma once

// What the maker's controls share: the character classes of the edit and their filter, the
// colour of required fields, the canvas lock around the controls' drawing, and the simple beep.

#include <QChar>
#include <QColor>
#include <QObject>

class QLineEdit;
class QPaintDevice;

namespace uAKomponenty {
Q_NAMESPACE

// Stored by name in window descriptions ("ctIntegerUnsigned").
enum TCharType { ctAll, ctInteger, ctFloat, ctDate, ctPhoneFax, ctIntegerUnsigned, ctFloatUnsigned, ctInvoice };
Q_ENUM_NS(TCharType)

} // namespace uAKomponenty

using uAKomponenty::TCharType;
using enum uAKomponenty::TCharType;

// Background of required fields; a host may change it.
extern QColor RequiredColor;

// The character filter of the edit: may map key (',' and '.' to the decimal separator of the
// user's regional settings for the float classes, ',' to '.' for dates); true when the mapped key
// may enter edit's text.
bool IsKeyAllowed(const QLineEdit *edit, QChar &key, TCharType charType);

// The platform's simple beep. Tests read how many sounded.
void SimpleBeep();
int SimpleBeepCount();

// Keeps other threads off a paint device while a control draws on it.
class TCanvasLock {
public:
    TCanvasLock() = delete;
    static void Lock(const QPaintDevice *canvas);
    static void UnLock(const QPaintDevice *canvas);

    class Scope {
    public:
        explicit Scope(const QPaintDevice *canvas) : fCanvas(canvas) { Lock(canvas); }
        ~Scope() { UnLock(fCanvas); }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        const QPaintDevice *fCanvas;
    };
};
