#pragma once
// The state that the type tests and the length rules of carving share: where
// the candidate file starts, which sector is being looked at, the sector
// source to read more from, the progress values of the running scan, and the
// few flags that link one hit to the next (transport streams).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/SectorSource.h"
#include "engine/IFileRecoveryParse.h"

namespace pictorix {

// Sectors [first, last] already carved as one transport stream.
struct SectorRange {
  uint64_t first = 0;
  uint64_t last = 0;
};

struct CarveState {
  // Bytes of one block of the length rules.
  static constexpr size_t kReadBufferBytes = 65536;
  // Bytes of the previous block kept in front of each new one, so that an
  // end marker or a header that straddles two blocks is still seen whole.
  static constexpr size_t kReadBufferLookback = 1024;
  // Sector sizes that tests read with; anything else makes a read fail.
  static constexpr uint32_t kMinSectorSize = 512;
  static constexpr uint32_t kMaxSectorSize = 65536;

  uint32_t sectorSize = 512;
  uint64_t startSector = 0;    // sector at which the candidate file begins
  uint64_t currentSector = 0;  // sector being examined
  SectorSource* reader = nullptr;

  uint64_t doneSectors = 0;
  uint64_t totalSectors = 0;
  int32_t progressExtra = 0;  // the deep scan's estimate of the seconds left
  ScanProgressCallback scanCallback = nullptr;
  void* callbackContext = nullptr;
  int32_t progressShare = 0;
  uint64_t foundCount = 0;
  int32_t callbackResult = 0;

  // Block buffer of the length rules: kReadBufferLookback bytes carried over
  // from the previous block, then one block of kReadBufferBytes. Allocated
  // while any carving engine exists (CarveBufferLease).
  std::vector<uint8_t> readBuffer;

  bool tsContinuation = true;  // the transport-stream test rejects continuations
  bool inMts = false;          // the last carved hit was an M2TS stream
  std::vector<SectorRange> carvedTsRanges;

  // Reads `count` sectors of `sectorSize` bytes from `firstSector` through
  // `reader` into the scratch buffer at byte `offset` (the buffer grows as
  // needed and is kept). Returns the start of the bytes read, or nullptr when
  // there is no reader, the sector size lies outside [kMinSectorSize,
  // kMaxSectorSize], or fewer than `count` sectors arrive.
  const uint8_t* ReadSectors(uint64_t firstSector, uint32_t count, size_t offset = 0);
  // The scratch buffer, at least `bytes` long.
  uint8_t* Scratch(size_t bytes);

  // Allocates the block buffer of the length rules.
  void EnsureReadBuffer();
  // Bytes of the reader's target from the first byte of `sector` to its
  // end; UINT64_MAX without a reader (nothing to bound by).
  uint64_t BytesToTargetEnd(uint64_t sector) const;

 private:
  std::vector<uint8_t> scratch_;
};

// The process-wide carving state: one carve runs at a time.
CarveState& SharedCarveState();

// Keeps the shared state's block buffer allocated while at least one lease
// exists (one per carving engine); the last lease to go frees it.
class CarveBufferLease {
 public:
  CarveBufferLease();
  ~CarveBufferLease();
  CarveBufferLease(const CarveBufferLease&) = delete;
  CarveBufferLease& operator=(const CarveBufferLease&) = delete;
};

}  // namespace pictorix
