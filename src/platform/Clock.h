#pragma once
#include <cstdint>

#include "platform/FileTime.h"

namespace pictorix {

// Milliseconds of a steady clock; only differences mean anything.
uint64_t TickCountMs();
// The current local time of the machine.
CalendarTime LocalTimeNow();

}  // namespace pictorix
