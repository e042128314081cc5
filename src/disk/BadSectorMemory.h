#pragma once
// While a BadSectorMemory lives (one command of the command line, one job of
// the desktop program), a sector that one SectorSource found unreadable is
// not read again by any other source of the same target: a command opens
// the first sectors of a disk several times (its identity, its partition
// table, the kind of its volume, the scan itself), and a failing card costs
// up to a second per failed read. Memories nest; what they hold is dropped
// when the outermost ends, so a later job (an image rerun that retries the
// bad sectors) reads them afresh.
#include <cstdint>
#include <string>

#include "disk/ByteRanges.h"

namespace pictorix {

class BadSectorMemory {
 public:
  BadSectorMemory();
  ~BadSectorMemory();
  BadSectorMemory(const BadSectorMemory&) = delete;
  BadSectorMemory& operator=(const BadSectorMemory&) = delete;

  // Unreadable bytes of target `key` (the target's device and inode), kept while a memory lives.
  static void Note(const std::string& key, uint64_t offset, uint64_t length);
  // True when some of [offset, offset + length) of `key` is known unreadable.
  static bool Overlaps(const std::string& key, uint64_t offset, uint64_t length);
  // Where the first known unreadable range of `key` that ends after `offset`
  // begins (UINT64_MAX when none).
  static uint64_t NextFrom(const std::string& key, uint64_t offset);
};

}  // namespace pictorix
