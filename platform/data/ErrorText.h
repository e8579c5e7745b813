#pragma once

// The sentence a user is shown for an error of the data layer. The program's database error
// texts install theirs at start-up; without them the data layer's own Czech texts stand for the
// errors users meet most: a lost connection and the data set's checks of what was typed.

#include <QString>

#include <atomic>
#include <exception>

namespace db {

using ErrorTextProc = QString (*)(const std::exception &);
inline std::atomic<ErrorTextProc> errorTextHook{nullptr};

// Through the installed texts, else errorTextOwn, else the exception's own message.
QString errorText(const std::exception &e);
// The data layer's own text: the lost-connection sentence for a connection the server lost, the
// data-set check's sentence for its messages; empty for any other error.
QString errorTextOwn(const std::exception &e);
// The Czech sentence of a data-set check's message (a required field, a value that is no
// number or date, read-only data); empty for any other message.
QString datasetErrorText(const QString &message);
// The n-th text between apostrophes (1-based); empty when there is none.
QString quotedText(const QString &text, int n);

inline const QString kConnectionLostText = QStringLiteral("Spojení se serverem bylo přerušeno!");

} // namespace db
