#pragma once

// The developer window of the grids: shows a dump and turns its lines into a quoted string
// literal on the clipboard and back.

#include "platform/forms/Form.h"

class QKeyEvent;
class QPlainTextEdit;

namespace ADBGrid {
class TADBGrid;
}

class TfrmDebugWnd : public forms::Form {
    Q_OBJECT
public:
    explicit TfrmDebugWnd(QWidget *AOwner = nullptr, QWidget *AADBGrid = nullptr);

    QPlainTextEdit *mem() const { return fMem; }
    void CopyAsStringLiteral();
    void PasteFromStringLiteral();

    Q_INVOKABLE void FormKeyDown(QObject *sender, QKeyEvent *event);

    // The literal form of lines and back (the clipboard's text).
    static QString StringLiteralOf(const QStringList &lines);
    static QStringList LinesOfStringLiteral(const QString &text);

private:
    QPlainTextEdit *fMem;
};
