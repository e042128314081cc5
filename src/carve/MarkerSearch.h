#pragma once
// End markers searched in the windows of a block scan.
#include <cstdint>
#include <optional>
#include <string_view>

#include "carve/BlockScan.h"

namespace pictorix {

// Where to start searching `window` for a marker of `markerLength` bytes so
// that occurrences ending in the window's block are found (also those that
// began in the bytes carried over from before it) and none is found twice.
inline uint64_t SearchStart(const ScanWindow& window, size_t markerLength) {
  const uint64_t back = markerLength > 0 ? markerLength - 1 : 0;
  return window.blockOffset >= back ? window.blockOffset - back : 0;
}

// The first occurrence of `marker` at or after `from` in the window whose end
// is aligned (IsAlignedEnd); returns the offset just after it.
inline std::optional<uint64_t> FindAlignedMarkerEnd(const ScanWindow& window, uint64_t from, std::string_view marker) {
  while (auto found = FindInWindow(window, from, marker)) {
    const uint64_t end = *found + marker.size();
    if (IsAlignedEnd(window, end)) return end;
    from = *found + 1;
  }
  return std::nullopt;
}

}  // namespace pictorix
