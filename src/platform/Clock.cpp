/*
 * Gives a steady millisecond count for measuring intervals, and the machine's current local time
 * split into calendar fields.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>

namespace pictorix {

uint64_t TickCountMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CalendarTime LocalTimeNow() {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local {};
  ::localtime_r(&now.tv_sec, &local);
  CalendarTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // The milliseconds come from the same clock reading as the seconds, so the fields agree;
  // 999,999,999 nanoseconds give 999.
  t.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
  return t;
}

}  // namespace pictorix
