/*
 * Checks a day count held in a double, where 0 is 30 December 1899 and the fraction is the time of
 * day. Dates go both ways through the count, and the QDateTime conversions are held to the same
 * values on both sides of zero.
 */
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

using namespace datetime;

TEST(DateTime, KnownDayCounts)
{
    struct Case { int y, m, d; double value; } cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2}, {1900, 3, 1, 61},
        {2024, 12, 24, 45650}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1850, 1, 1, -18260},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encodeDate(c.y, c.m, c.d), c.value) << c.y << '-' << c.m << '-' << c.d;
        int y, m, d;
        // The added time points away from zero, so decodeDate has to cut towards zero: -18260.75
        // is still 1 January 1850, where rounding down would give the day before.
        decodeDate(c.value >= 0 ? c.value + 0.75 : c.value - 0.75, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
}

TEST(DateTime, ImpossibleDaysRaise)
{
    EXPECT_THROW(encodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(encodeDate(10000, 1, 1), EConvertError);
    EXPECT_THROW(encodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(encodeDate(0, 1, 1), EConvertError);
    EXPECT_NO_THROW(encodeDate(2024, 2, 29));
    // 2958465 is 31 December 9999, so one day more has no date; toQDate answers with an invalid
    // QDate instead of raising.
    EXPECT_FALSE(toQDate(2958466).isValid());
}

TEST(DateTime, TimeOfDayAndNegativeValues)
{
    // -1.25 is 29 December 1899, 06:00: the fraction counts forward even before the zero day.
    const QDateTime dt = toQDateTime(-1.25);
    EXPECT_EQ(dt.date(), QDate(1899, 12, 29));
    EXPECT_EQ(dt.time(), QTime(6, 0));
    EXPECT_EQ(fromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_EQ(fromQDateTime(QDateTime(QDate(2024, 12, 24), QTime(18, 0))), 45650.75);
    EXPECT_EQ(wholeDay(45650.99), 45650);
}

TEST(DateTime, WeekdaysMondayFirst)
{
    EXPECT_EQ(dayOfTheWeek(encodeDate(2024, 8, 1)), 4);   // Thursday
    EXPECT_EQ(dayOfTheWeek(encodeDate(2024, 6, 1)), 6);   // Saturday
    EXPECT_EQ(dayOfTheWeek(encodeDate(2024, 6, 2)), 7);   // Sunday
    // This day counts as -5, so a plain remainder by 7 would be negative here.
    EXPECT_EQ(dayOfTheWeek(encodeDate(1899, 12, 25)), 1); // Monday before the zero day
    EXPECT_EQ(dayOfTheWeek(encodeDate(1, 1, 1)), 1);
}
