#pragma once
// Names of scan logs: "<prefix><partition start>_<year><month><day><hour><minute>"
// without separators or zero padding, the minute right-aligned in two places
// ("Fast_2048_2024398 5"), and a free variant when a log of that name exists.
#include <cstdint>
#include <string>

#include "platform/FileTime.h"

namespace pictorix {

std::string FormatScanLogName(const char* prefix, uint64_t partitionStart, const CalendarTime& time);

// `name`, or the first of name_2, name_3, ... that no file of `folder` has:
// a new scan never appends to an older log made in the same minute.
std::string UnusedLogName(const std::string& folder, const std::string& name);

}  // namespace pictorix
