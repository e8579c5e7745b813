#pragma once

// Module uKXEventLog: the audit trail of changes to users and group memberships, kept in
// DB$UZILOG, with its XML export. Errors are shown in a warning box and never reach the caller.

#include "platform/core/DateTime.h"

#include <QString>

namespace db {
class Database;
}

enum TKXUloLogEvent { uleAdd, uleDelete, uleChange };

// "Add", "Delete", "Change".
QString TKXUloLogEventText(TKXUloLogEvent pEvent);

// One event while it is being written.
struct TKXUziLogData {
    TDateTime LOGTIME = 0;
    QString TYPEOFCHANGE;
    QString SUBJEKTID;
    QString OLDVALUE;
    QString NEWVALUE;

    void Init();
    // Writes the event as one row and commits (retaining). False without a connected database
    // with an active default transaction (silently) or after an error (shown).
    bool p_Save(db::Database *pDB) const;
};

class TKXUziLog {
public:
    TKXUziLog() = delete;

    // Texts longer than their columns (10, 40, 2000, 2000) are cut; blank ones are written as NULL.
    static bool p_AddEvent(db::Database *pDB, TKXUloLogEvent pEvent, const QString &pSubjektID,
                           const QString &pOldValue, const QString &pNewValue);
    // Deletes the events of the whole days pOd..pDo; the rows deleted, 0 on error.
    static qint64 p_Delete(db::Database *pDB, TDateTime pOd, TDateTime pDo);
    // Exports the events of the whole days pOd..pDo (every event unless both are above zero) in
    // LOGTIME order. The file is written beside the target and renamed over it, so a failed
    // export keeps the old file. The file name, or empty after an error.
    static QString p_ExportToXML(db::Database *pDB, const QString &pFileName, TDateTime pOd, TDateTime pDo);
    // As above to a file the user picks in a save dialog; empty when cancelled.
    static QString p_ExportToXML(db::Database *pDB, TDateTime pOd, TDateTime pDo);
};

// The export's text of an event time: the short date, a blank and H:mm:ss; the date alone at
// midnight.
QString UziLogTimeText(TDateTime pValue);
