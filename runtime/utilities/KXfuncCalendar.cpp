// Working-day calendar of module KXfunc.

#include "runtime/utilities/KXfunc.h"

namespace {

struct DayMonth {
    int day;
    int month;
};

// Day and month of a "day.month." text, read as numbers so that the user's date format plays no part.
constexpr DayMonth dayMonthOf(const char *text)
{
    DayMonth dm{0, 0};
    int i = 0;
    while (text[i] >= '0' && text[i] <= '9')
        dm.day = dm.day * 10 + (text[i++] - '0');
    if (text[i] == '.')
        ++i;
    while (text[i] >= '0' && text[i] <= '9')
        dm.month = dm.month * 10 + (text[i++] - '0');
    return dm;
}

constexpr std::array<DayMonth, FixedHolidays.size()> makeHolidayDays()
{
    std::array<DayMonth, FixedHolidays.size()> days{};
    for (std::size_t i = 0; i < FixedHolidays.size(); ++i)
        days[i] = dayMonthOf(FixedHolidays[i]);
    return days;
}

constexpr auto kHolidayDays = makeHolidayDays();
static_assert(kHolidayDays[6].day == 28 && kHolidayDays[6].month == 10);

} // namespace

TDateTime EasterSunday(int year)
{
    // Gauss's method with the century terms, and both of its corrections, for every Gregorian year.
    const int a = year % 19;
    const int b = year % 4;
    const int c = year % 7;
    const int k = year / 100;
    const int p = (13 + 8 * k) / 25;
    const int q = k / 4;
    const int m = (15 - p + k - q) % 30;
    const int n = (4 + k - q) % 7;
    const int d = (19 * a + m) % 30;
    const int e = (2 * b + 4 * c + 6 * d + n) % 7;
    const int s = 22 + d + e;
    if (s <= 31)
        return datetime::encodeDate(year, 3, s);
    int t = s - 31;
    if (d == 29 && e == 6)
        t = 19;
    else if (d == 28 && e == 6 && (11 * m + 11) % 30 < 19)
        t = 18;
    return datetime::encodeDate(year, 4, t);
}

TDateTime EasterMonday(int year)
{
    return EasterSunday(year) + 1;
}

TDateTime GoodFriday(int year)
{
    return EasterMonday(year) - 3;
}

bool IsWorkingDay(TDateTime value)
{
    if (!datetime::isValidDay(value))
        return false;
    const TDateTime day = datetime::wholeDay(value);
    if (datetime::dayOfTheWeek(day) >= 6)
        return false;
    int year, month, dayOfMonth;
    datetime::decodeDate(day, year, month, dayOfMonth);
    for (const DayMonth &holiday : kHolidayDays)
        if (holiday.day == dayOfMonth && holiday.month == month)
            return false;
    // Good Friday and Easter Monday both fall in March or April.
    if (month != 3 && month != 4)
        return true;
    const TDateTime monday = EasterMonday(year);
    return day != monday && day != monday - 3;
}
