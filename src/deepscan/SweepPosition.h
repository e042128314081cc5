#pragma once
// Where the deep scan's sweep stands, and its one conversion to and from the
// five position values a resume entry keeps (in this order: range start,
// range length, offset in the range, sectors swept, files found).
#include <algorithm>
#include <cstdint>

#include "engine/ScanHistory.h"

namespace pictorix {

struct SweepPosition {
  uint64_t rangeStart = 0;   // relative to the partition start
  uint64_t rangeLength = 0;  // 0 once the sweep has finished
  uint64_t offset = 0;       // within the range
  uint64_t done = 0;         // sectors swept so far
  uint64_t found = 0;

  bool Finished() const { return rangeLength == 0; }

  ResumeProgress ToResume() const { return {rangeStart, rangeLength, offset, done, found}; }
  // An offset past its range (a damaged entry) is taken as the range's end.
  static SweepPosition FromResume(const ResumeEntry& entry) {
    SweepPosition position;
    position.rangeStart = entry.progress[0];
    position.rangeLength = entry.progress[1];
    const uint64_t offset = entry.progress[2];  // a copy: the entry is packed, no reference may bind to it
    position.offset = std::min(offset, position.rangeLength);
    position.done = entry.progress[3];
    position.found = entry.progress[4];
    return position;
  }
};

}  // namespace pictorix
