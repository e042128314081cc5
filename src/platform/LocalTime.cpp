/*
 * Converts between local wall-clock calendar fields and Unix seconds through the C library's
 * mktime and localtime_r, so the machine's TZ rules decide offsets and summer time. Each call is
 * independent and keeps no state of its own.
 */
#include "platform/LocalTime.h"

#include <ctime>

namespace pictorix {

// Fields are handed to mktime unchecked, and mktime normalises them, so an out-of-range minute or
// day rolls into the next unit instead of failing.
bool UnixFromLocalCalendar(const CalendarTime& local, int64_t& seconds) {
  std::tm fields {};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  fields.tm_isdst = -1;  // the zone's rules decide
  const time_t result = std::mktime(&fields);
  // mktime also returns -1 for the real instant one second before 1970 UTC; the normalised fields
  // tell that case apart, because a failed call does not turn them into 1969-12-31.
  if (result == static_cast<time_t>(-1) && !(fields.tm_year == 69 && fields.tm_mon == 11 && fields.tm_mday == 31)) {
    return false;
  }
  seconds = static_cast<int64_t>(result);
  return true;
}

bool LocalFromUnix(int64_t seconds, ZonedTime& out) {
  ::tzset();  // localtime_r need not read a changed TZ by itself
  const auto when = static_cast<time_t>(seconds);
  std::tm fields {};
  if (::localtime_r(&when, &fields) == nullptr) return false;
  out.local.year = fields.tm_year + 1900;
  out.local.month = fields.tm_mon + 1;
  out.local.day = fields.tm_mday;
  out.local.hour = fields.tm_hour;
  out.local.minute = fields.tm_min;
  out.local.second = fields.tm_sec;
  out.local.millisecond = 0;
  out.offsetSeconds = static_cast<int>(fields.tm_gmtoff);
  out.zone = fields.tm_zone != nullptr ? fields.tm_zone : "";
  return true;
}

}  // namespace pictorix
