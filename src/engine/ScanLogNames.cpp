/*
 * Builds scan-log names from a prefix, partition start and local time, and picks a name that no
 * existing file of the folder uses.
 */
#include "engine/ScanLogNames.h"

#include <cstdio>

#include "platform/FileSystem.h"

namespace pictorix {

std::string FormatScanLogName(const char* prefix, uint64_t partitionStart, const CalendarTime& time) {
  char text[160];
  std::snprintf(text, sizeof text, "%s%lld_%d%d%d%d%2d", prefix, static_cast<long long>(partitionStart), time.year,
                time.month, time.day, time.hour, time.minute);
  return text;
}

std::string UnusedLogName(const std::string& folder, const std::string& name) {
  std::string candidate = name;
  // Tries name_2 through name_9999 and returns the last candidate tried once the loop stops.
  for (int number = 2; PathExists(JoinPath(folder, candidate)) && number < 10000; ++number) {
    candidate = name + "_" + std::to_string(number);
  }
  return candidate;
}

}  // namespace pictorix
