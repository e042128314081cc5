#pragma once
// FILETIME values: 100-nanosecond units since 1601-01-01, computed from
// calendar fields directly, with no time-zone change.
#include <cstdint>

namespace pictorix {

struct CalendarTime {
  int year = 1601;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// 0 when a field is out of range (the FILETIME of nothing).
uint64_t FileTimeFromCalendar(const CalendarTime& time);
CalendarTime CalendarFromFileTime(uint64_t fileTime);
uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
// Seconds and nanoseconds since 1970-01-01 of a FILETIME taken as UTC.
void UnixFromFileTime(uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds);

}  // namespace pictorix
