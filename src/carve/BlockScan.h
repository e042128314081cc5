#pragma once
// Reading on from a carving hit: the sectors after the hit sector are read in
// blocks of up to 64 KiB into the shared block buffer, progress is reported
// after every block, and each sector is checked for the start of another file
// or for file-system metadata (a boundary that ends the carved file). The
// length rules drive the scan block by block and look for their own end
// markers in each block.
//
// Offsets below are byte offsets from the first byte of the hit sector.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "carve/CarveState.h"
#include "carve/TypeCode.h"

namespace pictorix {

// Bytes that one scan may attribute to a file.
inline constexpr uint64_t kLimit8MiB = 0x800000;
inline constexpr uint64_t kLimit128MiB = 0x8000000;
inline constexpr uint64_t kLimit256MiB = 0x10000000;
inline constexpr uint64_t kLimit2GiB = 0x80000000;
inline constexpr uint64_t kLimit4GiB = 0x100000000;
inline constexpr uint64_t kLimit6GiB = 0x180000000;
inline constexpr uint64_t kLimit64GiB = 0x1000000000;

// Which sectors end a carved file.
enum class BoundaryRule {
  kAnyFile,     // any recognised file start, or a metadata sector
  kAnyButOwn,   // the same, except a start of the carved file's own type: MPEG
                // streams repeat their pack and sequence headers, MPEG audio its
                // frame headers, and such a sector continues the file
};

// A run of bytes of the carved file: the hit sector, or one block preceded by
// up to CarveState::kReadBufferLookback bytes carried over from before it.
struct ScanWindow {
  const uint8_t* bytes = nullptr;  // bytes[0] is the byte at offset `first`
  uint64_t first = 0;              // offset of bytes[0]
  uint64_t blockOffset = 0;        // offset of the block's first byte (first + carried bytes)
  uint64_t end = 0;                // offset just past the last byte
  uint32_t sectorSize = 512;

  const uint8_t* At(uint64_t offset) const { return bytes + (offset - first); }
  // Whether [offset, offset + count) lies in the window.
  bool Holds(uint64_t offset, uint64_t count) const {
    return offset >= first && offset <= end && end - offset >= count;
  }
};

// An end marker ending at `endOffset` ends the file only when that offset is
// a sector boundary, or every byte from there to the next sector boundary is
// zero. False when the window does not reach that sector boundary.
bool IsAlignedEnd(const ScanWindow& window, uint64_t endOffset);

// The first occurrence of `marker` that starts at or after `from` and lies
// wholly in the window; nullopt when there is none.
std::optional<uint64_t> FindInWindow(const ScanWindow& window, uint64_t from, std::string_view marker);

// The window of the hit sector itself: min(length, sector size) bytes.
ScanWindow HitSectorWindow(const CarveState& state, const uint8_t* buffer, size_t length);

// Reports the state's progress (done and total sectors, found count) through
// its scan callback, if one is installed, and keeps the answer in
// `callbackResult`. Returns the answer: non-zero asks the length rule to stop.
int ReportScanProgress(CarveState& state);

// One scan. Use:
//   BlockScan scan(state, buffer, length, limit, BoundaryRule::kAnyFile);
//   while (scan.Next()) {
//     ... look at scan.Window(), maybe scan.SetResult(...) and break ...
//     if (!scan.Continue()) break;
//   }
//   return scan.Result();
class BlockScan {
 public:
  // `limit`: the carved file never grows beyond limit / S whole sectors,
  // hit sector included.
  // `ownType`: the carved file's type, for BoundaryRule::kAnyButOwn.
  BlockScan(CarveState& state, const uint8_t* hit, size_t hitLength, uint64_t limit, BoundaryRule rule,
            TypeCode ownType = TypeCode::kNoMatch);

  // Reads the next block, reports progress and looks for a boundary in it.
  // False when nothing more can be read: the limit or the target's end was
  // reached, the read failed, or the progress callback asked to stop.
  bool Next();
  // Ends the block: false when it held a boundary (the result is then the
  // boundary's offset); otherwise the block becomes part of the file.
  bool Continue();

  const ScanWindow& Window() const { return window_; }
  // Offset of the first boundary sector of the current block.
  std::optional<uint64_t> Boundary() const { return boundary_; }
  // Where the current block's own bytes end for the file: the boundary, or
  // the block's end.
  uint64_t FileBytesEnd() const { return boundary_.value_or(window_.end); }

  uint64_t Result() const { return result_; }
  void SetResult(uint64_t result) { result_ = result; }
  // Whether the scan stopped because the progress callback answered non-zero.
  bool Stopped() const { return stopped_; }

 private:
  void CarryOver();
  void FindBoundary(const uint8_t* block, uint32_t sectors);

  CarveState& state_;
  const uint8_t* hit_;
  size_t hitBytes_;
  BoundaryRule rule_;
  TypeCode ownType_;
  uint32_t sectorSize_;
  uint64_t result_;
  uint64_t blockOffset_;
  uint64_t remaining_;  // sectors that may still be read
  uint64_t readSoFar_ = 0;
  uint32_t blockSectors_ = 0;
  bool readFailed_ = false;
  bool stopped_ = false;
  bool haveBlock_ = false;
  std::optional<uint64_t> boundary_;
  ScanWindow window_;
};

}  // namespace pictorix
