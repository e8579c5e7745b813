#pragma once

// The platform's modal open and save file dialogs. Tests install an answerer so no dialog ever
// blocks; the answerer sees the request as the dialog would have shown it.
//
//     filedlg::Options o;
//     o.title = QStringLiteral("Zadejte cestu ke konfiguračnímu souboru");
//     o.filter = QStringLiteral("soubory konfigurace (*.cfg)|*.cfg");
//     o.defaultSuffix = QStringLiteral("cfg");
//     QString chosen;
//     if (filedlg::getSaveFileName(o, chosen)) ... write chosen ...
//
// The filter is written as the program's callers write it: pairs of a description and its
// patterns, separated by "|", patterns of one pair separated by ";"
// ("databázové soubory (*.gdb, *.fdb)|*.gdb;*.fdb|všechny soubory|*.*").

#include "platform/dialogs/RecordingAnswerer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace filedlg {

enum class Mode { Open, Save };

struct Options {
    QString title;
    QString filter;
    // Added (without its dot) to a chosen name that has no suffix of its own.
    QString defaultSuffix;
    // The folder the dialog starts in; empty: the current folder.
    QString initialDir;
    // A file name proposed in the name field.
    QString fileName;
    // Save: ask before replacing an existing file.
    bool confirmOverwrite = true;
    // Open: the chosen file must exist.
    bool fileMustExist = true;
};

struct Request {
    Mode mode = Mode::Open;
    Options options;
};

// The chosen path (as typed or picked, before the default suffix is added), or an empty text for Cancel.
using Answerer = std::function<QString(const Request &)>;

// Show the dialog over the active window; true and the chosen absolute path when the user
// picked a file, false on Cancel.
bool getOpenFileName(const Options &options, QString &chosen);
bool getSaveFileName(const Options &options, QString &chosen);

// The filter in the dialog's own form, one entry per pair: "description (patterns)". A list of
// patterns in parentheses at the end of the description is replaced by the pair's patterns, so
// that the dialog filters by exactly those.
QStringList nameFilters(const QString &filter);

// A chosen name with the default suffix added when it has none.
QString withDefaultSuffix(const QString &path, const QString &defaultSuffix);

// Test seam: while an answerer is installed it receives every request instead of a dialog.
// Returns the previous one.
Answerer setAnswerer(Answerer answerer);

// Installs an answerer for the life of the object and records every request it receives.
class ScopedAnswerer : public dialogs::RecordingAnswerer<Request, QString> {
public:
    explicit ScopedAnswerer(Answerer answer) : RecordingAnswerer(&setAnswerer, std::move(answer)) {}
};

} // namespace filedlg
