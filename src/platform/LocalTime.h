#pragma once
// The machine's time zone: wall-clock calendar times to instants and back,
// with the offset and the zone's name, as the C library's zone rules (TZ,
// /etc/localtime) give them.
#include <cstdint>
#include <string>

#include "platform/FileTime.h"

namespace pictorix {

// An instant as the local wall clock shows it.
struct ZonedTime {
  CalendarTime local;
  int offsetSeconds = 0;  // local minus UTC
  std::string zone;       // "CET", "CEST", "UTC", ...
};

// The instant (seconds since 1970, UTC) at which the local wall clock
// showed `local` (milliseconds ignored); false when it does not convert.
// In the hour repeated at the end of summer time the earlier one is taken
// as the C library chooses.
bool UnixFromLocalCalendar(const CalendarTime& local, int64_t& seconds);
// The local wall clock at `seconds` since 1970; false when it does not convert.
bool LocalFromUnix(int64_t seconds, ZonedTime& out);

}  // namespace pictorix
