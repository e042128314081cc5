/*
 * Converts between calendar fields, Unix seconds and FILETIME ticks (100 ns units counted from
 * 1601-01-01) with plain integer arithmetic and no time zone. Two private helpers map a proleptic
 * Gregorian date to a day count relative to 1970-01-01 and back, and the public functions shift
 * that count by the 1601-to-1970 gap. All four public functions go through kTicksPerSecond and
 * kDaysFrom1601To1970, so the calendar and the Unix forms agree tick for tick.
 */
#include "platform/FileTime.h"

namespace pictorix {
namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;
// 369 years of 365 days plus 89 leap days: 134685 + 89 = 134774.
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Counts years from March so the leap day falls at the end of the counted year; January and
  // February belong to the year before.
  year -= month <= 2;
  // 400-year eras of 146097 days each; negative years round toward minus infinity so that
  // yearOfEra stays within 0..399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 moves the origin from 0000-03-01 to 1970-01-01; for 1970-01-01, year 1969 gives era 4,
  // yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// Inverse of DaysFromCivil: it moves to the March-based era count, splits off the year of era and
// the day of year, and then maps the March-based month back to 1..12.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February come out as months 11 and 12 of the March-based year, so they add one to
  // the year.
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

}  // namespace

uint64_t FileTimeFromCalendar(const CalendarTime& t) {
  // The day is checked only against 1..31, not against the month's length, so a day beyond the
  // month's end is still converted as a day count.
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 ||
      t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59 ||
      t.millisecond < 0 || t.millisecond > 999) {
    return 0;
  }
  const int64_t days = DaysFromCivil(t.year, t.month, t.day) + kDaysFrom1601To1970;
  const int64_t seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  // 1970-01-01 00:00:00.000 gives 134774 days, 11644473600 seconds, 116444736000000000 ticks; one
  // millisecond is 10000 ticks.
  return static_cast<uint64_t>(seconds * kTicksPerSecond + int64_t{t.millisecond} * 10'000);
}

// Takes fileTime as a count since 1601 with no range check; 0 comes back as 1601-01-01
// 00:00:00.000, which is the default CalendarTime.
CalendarTime CalendarFromFileTime(uint64_t fileTime) {
  CalendarTime t;
  const uint64_t totalSeconds = fileTime / kTicksPerSecond;
  const int64_t days = static_cast<int64_t>(totalSeconds / 86400);
  const uint64_t secondsOfDay = totalSeconds % 86400;
  CivilFromDays(days - kDaysFrom1601To1970, t.year, t.month, t.day);
  t.hour = static_cast<int>(secondsOfDay / 3600);
  t.minute = static_cast<int>(secondsOfDay / 60 % 60);
  t.second = static_cast<int>(secondsOfDay % 60);
  // Ticks below one millisecond are dropped, not rounded.
  t.millisecond = static_cast<int>(fileTime % kTicksPerSecond / 10'000);
  return t;
}

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // Nanoseconds are truncated to whole 100 ns ticks; instants before 1601 would be negative and
  // come back as 0.
  const int64_t ticks = (seconds + kDaysFrom1601To1970 * 86400) * kTicksPerSecond + nanoseconds / 100;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

void UnixFromFileTime(uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds) {
  const uint64_t ticks = static_cast<uint64_t>(kTicksPerSecond);
  seconds = static_cast<int64_t>(fileTime / ticks) - kDaysFrom1601To1970 * 86400;
  // The remainder keeps the 100 ns resolution, so nanoseconds is always a multiple of 100.
  nanoseconds = static_cast<int64_t>(fileTime % ticks) * 100;
}

}  // namespace pictorix
