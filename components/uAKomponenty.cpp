#include "components/uAKomponenty.h"

#include "platform/regional/RegionalSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QRecursiveMutex>
#include <cstring>

// Windows' info-tip background, the colour the library has always used for required fields.
QColor RequiredColor = QColor(255, 255, 225);

namespace {

QChar userDecimalSeparator()
{
    // Read afresh: the user may change the regional settings while the program runs.
    const QString separator = regional::decimalSeparator();
    return separator.isEmpty() ? QLatin1Char(',') : separator.at(0);
}

bool inSet(QChar key, const char *set)
{
    return key.unicode() < 128 && std::strchr(set, char(key.unicode())) != nullptr && key.unicode() != 0;
}

int &beepCounter()
{
    static int count = 0;
    return count;
}

} // namespace

bool IsKeyAllowed(const QLineEdit *edit, QChar &key, TCharType charType)
{
    bool allowed = false;
    switch (charType) {
    case ctAll:
        allowed = true;
        break;
    case ctInteger:
        allowed = inSet(key, "+-0123456789");
        break;
    case ctFloat:
    case ctFloatUnsigned: {
        const QChar decimal = userDecimalSeparator();
        if (key == QLatin1Char(',') || key == QLatin1Char('.'))
            key = decimal;
        allowed = key == decimal || inSet(key, charType == ctFloat ? "+-0123456789Ee" : "0123456789Ee");
        break;
    }
    case ctDate:
        if (key == QLatin1Char(','))
            key = QLatin1Char('.');
        allowed = inSet(key, ".0123456789");
        break;
    case ctPhoneFax:
        allowed = key == QChar(8) || inSet(key, " +0123456789");
        if (key == QLatin1Char('+') && edit && !edit->text().isEmpty())
            allowed = false;
        break;
    case ctIntegerUnsigned:
        allowed = inSet(key, "0123456789");
        break;
    case ctInvoice:
        allowed = inSet(key, "-0123456789");
        if (key == QLatin1Char('-') && edit) {
            // The selected part is what the key replaces, so a '-' there does not count.
            QString rest = edit->text();
            if (edit->hasSelectedText())
                rest.remove(edit->selectionStart(), edit->selectedText().size());
            if (rest.contains(QLatin1Char('-')))
                allowed = false;
        }
        break;
    }
    if (key.unicode() < 32 && key.unicode() != 13)
        allowed = true;
    return allowed;
}

void SimpleBeep()
{
    ++beepCounter();
    QApplication::beep();
}

int SimpleBeepCount()
{
    return beepCounter();
}

namespace {

// Drawing happens on the GUI thread; one lock for every canvas keeps any other thread off them
// without a table that would outlive the controls.
QRecursiveMutex &canvasMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

} // namespace

void TCanvasLock::Lock(const QPaintDevice *)
{
    canvasMutex().lock();
}

void TCanvasLock::UnLock(const QPaintDevice *)
{
    canvasMutex().unlock();
}
