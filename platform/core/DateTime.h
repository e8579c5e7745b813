#pragma once

// The program's date value: whole days since 30 December 1899, the fraction being the time of day.
// Every conversion between it and Qt's date types lives here.

#include <QDate>
#include <QDateTime>
#include <QTime>

using TDateTime = double;

namespace datetime {

// Earliest and latest calendar days a date value may name (1 January 1 and 31 December 9999).
constexpr double kMinDay = -693593.0;
constexpr double kMaxDay = 2958465.0;

// The date value of a calendar day; throws EConvertError ("Invalid argument to date encode")
// for a day that does not exist or lies outside years 1 to 9999.
TDateTime encodeDate(int year, int month, int day);
// Like encodeDate, but reports failure instead of throwing.
bool tryEncodeDate(int year, int month, int day, TDateTime &result);
// The fraction of a day for a time; throws EConvertError for an impossible time.
TDateTime encodeTime(int hour, int minute, int second, int msec = 0);

// The calendar day of a value (its time of day ignored); values outside the valid range give an invalid QDate.
QDate toQDate(TDateTime value);
TDateTime fromQDate(const QDate &date);
QDateTime toQDateTime(TDateTime value);
TDateTime fromQDateTime(const QDateTime &value);
QTime toQTime(TDateTime value);

void decodeDate(TDateTime value, int &year, int &month, int &day);

// Whole day of a value, truncated toward zero as the day counts require.
TDateTime wholeDay(TDateTime value);
// Time of day of a value (always non-negative, also before 30 December 1899).
TDateTime timeOfDay(TDateTime value);

// The value of a day count and a time of day (a fraction, 0 <= time < 1): before 30 December 1899
// the fraction still moves forward in the day, so -1.25 is 29 December 1899, 06:00.
TDateTime fromDayAndTime(qint64 day, double time);

// Day of the week, Monday = 1 to Sunday = 7.
int dayOfTheWeek(TDateTime value);
bool isLeapYear(int year);
int daysInMonth(int year, int month);

// True when a value names a day from 1 January 1 to 31 December 9999.
bool isValidDay(TDateTime value);

TDateTime today();
TDateTime now();

} // namespace datetime
