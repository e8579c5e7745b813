#pragma once

// The find dialog of the grids: a prompt, the text and the full-text choice, built at run time
// in dialog units of the window font's average character width.

#include <QString>

class QWidget;

// True after OK (text and flag then take the dialog's values); false after Storno.
bool ShowFindDialog(const QString &caption, const QString &prompt, bool &fullText, QString &text,
                    QWidget *parent = nullptr);
