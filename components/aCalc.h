#pragma once

// Short arithmetic expressions typed by the user (+ - * /, brackets, a leading minus) and the
// small modal dialog that asks for one. Numbers follow the program's format settings.

#include <QObject>
#include <QSize>
#include <QString>
#include <optional>

class QFont;
class QLineEdit;

// The evaluator. Raises Exception with "Chybně zadaný výraz!", "Nelze dělit nulou!" or
// "Počet otevíracích a uzavíracích závorek se liší!".
class TVyraz {
public:
    // Brackets nest without a limit the user can reach (the dialog's 255 characters hold 127
    // levels); deeper texts given directly are refused to keep the recursion off the stack's end.
    static constexpr int kMaxDepth = 512;

    long double p_GetValue(const QString &pStr);

private:
    long double evaluate(QString text, int depth);
    long double readOperand(QString &text, QChar &op, int depth);
};

// Shows the dialog modally: the value, or 0 when the user cancels or the expression fails.
long double ShowCalculatorDialog(const QString &caption, const QString &prompt, bool showKeypad);
// As above, but a cancelled or failed calculation gives no value, so a result of 0 is told
// apart from it.
std::optional<long double> ExecuteCalculatorDialog(const QString &caption, const QString &prompt, bool showKeypad);

// Average width of the 52 letters A-Z and a-z in font (width / 52, truncated) and the text height.
void AverageCharWidth(const QFont &font, QSize &size);

// Event sink of the dialog's edit and keypad.
class TClickKeyPress : public QObject {
    Q_OBJECT
public:
    explicit TClickKeyPress(QLineEdit *parent);

    QLineEdit *Parent;

    // Appends the clicked keypad button's caption to the edit and selects the whole text.
    void p_CalcClick(QObject *sender);
    // Keeps backspace, brackets, + - * / , and the digits 0 to 9; drops every other character
    // silently.
    static bool p_EdtKeyPress(QChar key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
