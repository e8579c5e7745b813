/*
 * Turns a start date and a period into two date rows and status lines. A period with a unit first
 * becomes a day count in PeriodInDays; ComputeDeadlineForPeriod hands that to ComputeDeadline,
 * which picks the rule for the type. Two types move the last day forward to a working day through
 * ComputeShiftedDates, the other two only offset the date. Days outside the calendar end in one
 * shared cannot-determine result.
 */
#include "calculator/DeadlineRules.h"

#include "platform/regional/FormatSettings.h"
#include "runtime/utilities/KXfunc.h"

#include <cmath>

namespace deadline {

namespace {

bool inRange(double day)
{
    return day >= datetime::kMinDay && day <= datetime::kMaxDay;
}

// A whole day with a time of day, in the day count's form (the time is added away from zero).
TDateTime withTime(double day, TDateTime time)
{
    // Day -2 at 6:00 is -2.25, not -1.75.
    return day >= 0 ? day + time : day - time;
}

} // namespace

int LegalForcePeriod(const QString &text)
{
    return regional::strToIntDef(text, 0);
}

std::optional<int> PeriodInDays(TDateTime start, int value, int unitIndex)
{
    const double startDay = datetime::wholeDay(start);
    double days = value;
    if (unitIndex == kUnitWeeks) {
        days = 7.0 * value;
    } else if (unitIndex == kUnitMonths) {
        int year, month, day;
        datetime::decodeDate(startDay, year, month, day);
        // Months are counted from year 0, in 64 bits so that a large value cannot overflow. 31
        // January 2024 plus 1 gives 24289, so year 2024, month 2; the day becomes 29 and the
        // period 29 days.
        const long long months = (long long)year * 12 + (month - 1) + value;
        // Division truncates toward zero, so negative counts are shifted to round down: -1 gives
        // month 12 of year -1 rather than month 0.
        const long long targetYear = months >= 0 ? months / 12 : (months - 11) / 12;
        const int targetMonth = int(months - targetYear * 12) + 1;
        if (targetYear < 1 || targetYear > 9999)
            return std::nullopt;
        // Periods in months end on the same day number, or on the month's last day when it has none.
        const int targetDay = std::min(day, datetime::daysInMonth(int(targetYear), targetMonth));
        days = datetime::encodeDate(int(targetYear), targetMonth, targetDay) - startDay;
    }
    // Checked as a double before narrowing, because 7.0 * value may not fit an int.
    if (!inRange(startDay + days))
        return std::nullopt;
    return int(days);
}

ShiftedDates ComputeShiftedDates(int n, TDateTime start)
{
    ShiftedDates result;
    const double raw = datetime::wholeDay(start) + double(n);
    // determined stays false here, which is what ComputeDeadline tests.
    if (!inRange(raw)) {
        result.lastDay = raw;
        result.nextDay = raw + 1;
        result.status = kStatusWorkingDay;
        return result;
    }
    double last = raw;
    // Past the last representable day IsWorkingDay is false: stop there, the dates cannot be determined.
    while (last <= datetime::kMaxDay && !IsWorkingDay(last))
        last += 1;
    result.lastDay = last;
    result.nextDay = last + 1;
    result.moved = !IsWorkingDay(raw);
    result.status = result.moved ? kStatusNotWorkingDay : kStatusWorkingDay;
    // Day 0 is 30 December 1899. The following day must fit too, so a last day equal to kMaxDay is
    // not determined.
    result.determined = last > 0 && result.nextDay <= datetime::kMaxDay;
    return result;
}

namespace {

// Keeps n and rawDeadline; only the texts and the flag change.
DeadlineResult cannotDetermine(DeadlineResult r)
{
    r.determined = false;
    r.firstRow.clear();
    r.secondRow.clear();
    r.staticStatus = kStatusCannotDetermine;
    r.status = kStatusNoData;
    return r;
}

} // namespace

DeadlineResult ComputeDeadlineForPeriod(GeneratorType type, TDateTime start, int value, int unitIndex)
{
    const std::optional<int> n = PeriodInDays(start, value, unitIndex);
    if (n)
        return ComputeDeadline(type, start, *n);
    DeadlineResult r;
    r.rawDeadline = start;
    return cannotDetermine(r);
}

DeadlineResult ComputeDeadline(GeneratorType type, TDateTime start, int n)
{
    DeadlineResult r;
    r.n = n;
    const double startDay = datetime::wholeDay(start);
    const double rawDay = startDay + double(n);
    r.rawDeadline = withTime(rawDay, datetime::timeOfDay(start));

    auto show = [&r](double first, double second) {
        r.firstDate = first;
        r.secondDate = second;
        r.firstRow = regional::dateToStr(first);
        r.secondRow = regional::dateToStr(second);
    };

    switch (type) {
    case GeneratorType::LegalForce:
    case GeneratorType::Proceedings: {
        const ShiftedDates shifted = ComputeShiftedDates(n, start);
        if (!shifted.determined)
            return cannotDetermine(r);
        show(shifted.lastDay, shifted.nextDay);
        r.moved = shifted.moved;
        if (shifted.moved) {
            // A moved deadline fills both status lines, the first with the original date; an
            // unmoved one leaves the second empty.
            r.staticStatus = kStatusMovedFrom + regional::dateToStr(rawDay);
            r.status = shifted.status;
        } else {
            r.staticStatus = shifted.status;
        }
        return r;
    }
    case GeneratorType::PublicNotice:
        if (!inRange(rawDay))
            return cannotDetermine(r);
        show(rawDay, rawDay);
        return r;
    case GeneratorType::EntryIntoForce:
        // Both rows need a valid date: with n = 15 they show start + 14 and start + 15.
        if (!inRange(rawDay) || !inRange(rawDay - 1))
            return cannotDetermine(r);
        show(rawDay - 1, rawDay);
        return r;
    }
    return r;
}

} // namespace deadline
