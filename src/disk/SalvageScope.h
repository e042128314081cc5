#pragma once
// While a SalvageScope lives on a thread, every SectorSource read on that
// thread gives zeros for sectors that cannot be read (after a bounded number
// of tries) instead of failing, and lists them here: a scan or a recovery
// goes on past bad sectors and can say how many there were. Sectors listed
// are never read again within the scope, by any source of the same target.
// Outside a scope, a read still stops at the first unreadable sector.
#include <cstdint>

#include "disk/ByteRanges.h"

namespace pictorix {

class SalvageScope {
 public:
  SalvageScope();
  ~SalvageScope();
  SalvageScope(const SalvageScope&) = delete;
  SalvageScope& operator=(const SalvageScope&) = delete;

  // The innermost scope of this thread, or null.
  static SalvageScope* Current();

  // Bytes of the target (from its first byte) that could not be read.
  ByteRanges& Unreadable() { return unreadable_; }
  const ByteRanges& Unreadable() const { return unreadable_; }
  // Stretches passed over after many bad sectors in a row, not yet tried
  // sector by sector (only when SetSkipLongStretches is on).
  ByteRanges& Skipped() { return skipped_; }
  void SetSkipLongStretches(bool skip) { skipLongStretches_ = skip; }
  bool SkipsLongStretches() const { return skipLongStretches_; }

  // Unreadable sectors of the target's own size (512 until a read set it).
  uint64_t UnreadableSectors() const { return unreadable_.TotalBytes() / sectorSize_; }
  void NoteSectorSize(uint32_t bytes) { sectorSize_ = bytes == 0 ? 512 : bytes; }
  uint32_t SectorSize() const { return sectorSize_; }

 private:
  SalvageScope* outer_ = nullptr;
  ByteRanges unreadable_;
  ByteRanges skipped_;
  bool skipLongStretches_ = false;
  uint32_t sectorSize_ = 512;
};

}  // namespace pictorix
