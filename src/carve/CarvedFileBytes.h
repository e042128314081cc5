#pragma once
// Random access to the bytes of a candidate file for the rules that follow a
// format's structure to its end: the hit sector's bytes, then the sectors
// after it read through the carving state's reader in windows of up to
// 64 KiB (into a buffer of its own, so the type tests may run between). Every
// read stays below the rule's limit (rounded down to whole sectors) and
// inside the target; progress is reported through the state's callback after
// each window read, and a non-zero answer stops all further reads.
//
// Offsets are byte offsets from the first byte of the hit sector.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "carve/CarveState.h"

namespace pictorix {

// How a structure walk ended.
enum class WalkOutcome {
  kEnded,      // the structure gave the file's end
  kBroken,     // the structure broke (damaged, overwritten or cut off): the end is that of its last whole part
  kUndecided,  // not enough structure to tell anything: the format's reading-on rule decides
  kStopped,    // the progress callback asked to stop
};

struct WalkResult {
  WalkOutcome outcome = WalkOutcome::kUndecided;
  uint64_t end = 0;
};

class CarvedFileBytes {
 public:
  // Bytes that one window holds at most.
  static constexpr size_t kWindowBytes = CarveState::kReadBufferBytes;

  CarvedFileBytes(CarveState& state, const uint8_t* hit, size_t hitLength, uint64_t limit);

  // Bytes of the file that may be read: from the hit on, whole sectors up to
  // the limit and the target's end (at least the hit's own bytes).
  uint64_t Size() const { return size_; }
  uint32_t SectorSize() const { return sectorSize_; }

  // The `count` (at most kWindowBytes) bytes at `offset`, or nullptr when
  // they reach past Size(), a read fails or the walk was stopped. The pointer
  // stays valid up to the next call.
  const uint8_t* Get(uint64_t offset, size_t count);
  // The bytes from `offset` up to the end of the window that holds it (at
  // least one byte, at most kWindowBytes): `available` tells how many.
  // nullptr as for Get.
  const uint8_t* Span(uint64_t offset, size_t& available);

  // Whether the whole sector at `offset` (a multiple of the sector size)
  // starts another recognised file or is file-system metadata: where a
  // structure without lengths of its own was overwritten.
  bool StartsOtherFile(uint64_t offset);

  // Whether the progress callback asked to stop.
  bool Stopped() const { return stopped_; }
  // A result that turns a stop into kStopped.
  WalkResult Finish(WalkOutcome outcome, uint64_t end) const;

 private:
  bool Load(uint64_t offset, size_t count);

  CarveState& state_;
  const uint8_t* hit_;
  size_t hitBytes_;
  uint32_t sectorSize_;
  uint64_t size_ = 0;
  uint64_t doneBefore_;
  std::vector<uint8_t> buffer_;
  const uint8_t* window_ = nullptr;  // bytes [windowFirst_, windowEnd_) of the file
  uint64_t windowFirst_ = 0;
  uint64_t windowEnd_ = 0;
  bool stopped_ = false;
};

}  // namespace pictorix
