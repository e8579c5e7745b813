#pragma once

// Deadline rules of the main window, free of the window.
//
// TfrmMain::p_vypocet: in legal-force mode ComputeDeadline(type, start, LegalForcePeriod(pmBox text)),
// otherwise ComputeDeadlineForPeriod(type, start, regional::strToInt(edtLhuta text), cbLhuta index); the
// result holds the row texts, status lines and state to show. TfrmMain::ComputeShiftedDates is
// deadline::ComputeShiftedDates. A period that ends past 31 December 9999 gives the cannot-determine state.

#include "platform/core/DateTime.h"

#include <QString>

#include <optional>

namespace deadline {

// Generator types; the numbers are those stored as TypGen.
enum class GeneratorType { LegalForce = 0, PublicNotice = 1, Proceedings = 2, EntryIntoForce = 3 };

// Item indexes of the unit list cbLhuta.
enum PeriodUnit : int { kUnitDays = 0, kUnitWeeks = 1, kUnitMonths = 2 };

inline const QString kStatusWorkingDay = QStringLiteral("pracovní den");
inline const QString kStatusNotWorkingDay = QStringLiteral("(není pracovní den)");
inline const QString kStatusMovedFrom = QStringLiteral("posun ze dne: ");
inline const QString kStatusCannotDetermine = QStringLiteral("NELZE STANOVIT");
inline const QString kStatusNoData = QStringLiteral("(nejsou k dispozici podklady pro zvolené období)");
inline const QString kChooseGeneratorType = QStringLiteral("Zvolte typ generátoru!");
// The date-encoding error of a period in months that ends past the calendar's last year.
inline const QString kDateBeyondCalendar = QStringLiteral("Neplatné datum: konec lhůty by připadl až za rok 9999.");

// The legal-force list's text as a period in days: a decimal integer, 0 when it is not one
// (empty, blanks inside, out of range).
int LegalForcePeriod(const QString &text);

// The period in whole days from the start's calendar day: days as they are, weeks times 7, months by
// the calendar (a day the target month lacks becomes its last day); any other unit index counts as
// days. Empty when the target day would lie outside years 1 to 9999.
std::optional<int> PeriodInDays(TDateTime start, int value, int unitIndex);

struct ShiftedDates {
    bool determined = false; // the last day lies after 30 December 1899 (and no later than 9999)
    TDateTime lastDay = 0;   // the raw day moved forward to a working day
    TDateTime nextDay = 0;   // the day after lastDay
    bool moved = false;      // the raw day is no working day
    QString status;          // kStatusNotWorkingDay when moved, else kStatusWorkingDay
};

// The raw day (whole day of start + n) moved forward to a working day, and the day after it.
ShiftedDates ComputeShiftedDates(int n, TDateTime start);

struct DeadlineResult {
    int n = 0;                  // period in days
    TDateTime rawDeadline = 0;  // start + n days, with the start's time of day
    bool determined = true;     // false: cannot-determine state (yellow panel, rows empty, buttons off)
    bool moved = false;         // the last day was moved to a working day
    TDateTime firstDate = 0;    // dates of the rows, when determined
    TDateTime secondDate = 0;
    QString firstRow;           // labBezPresunu (short date text or empty)
    QString secondRow;          // labSPresunem
    QString staticStatus;       // labStaticStatus, the first status line
    QString status;             // labStatus, the second status line
};

// Both rows and the status lines for a type, a start and a period of n days. Dates are written with the
// program's format settings.
DeadlineResult ComputeDeadline(GeneratorType type, TDateTime start, int n);
// The same for a period value in a unit of cbLhuta (PeriodInDays); a period that cannot be counted
// gives the cannot-determine state.
DeadlineResult ComputeDeadlineForPeriod(GeneratorType type, TDateTime start, int value, int unitIndex);

} // namespace deadline
