// Length rules of the ISO base media family: MP4, QuickTime MOV and 3GPP.
// Their top-level boxes are walked (IsoBoxWalk.h), which gives the exact
// length and reads only the box headers. When the structure cannot tell the
// end (a box running to the end of the file, a file cut off by the target's
// end or larger than the limit, a damaged header), the rules read on as
// before: MP4 to the note that GPAC-built writers put in its last box, else
// to the next boundary; MOV and 3GPP to the next boundary.
#include <algorithm>
#include <optional>
#include <string_view>

#include "carve/BlockScan.h"
#include "carve/IsoBoxWalk.h"
#include "carve/LengthRules.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

using namespace std::string_view_literals;

// The text of the "free" box that GPAC-built writers put last in an MP4 file.
constexpr std::string_view kMp4WriterNote = "freeIsoMedia File Produced"sv;

// Reads on to the writer's note when it ends the file, else to the boundary.
uint64_t LengthToWriterNote(CarveState& state, const uint8_t* buffer, size_t length) {
  BlockScan scan(state, buffer, length, kLimit6GiB, BoundaryRule::kAnyFile);
  uint64_t nextSearch = 0;
  while (scan.Next()) {
    const ScanWindow& window = scan.Window();
    std::optional<uint64_t> end;
    uint64_t from = std::max(nextSearch, window.first);
    nextSearch = window.end - (kMp4WriterNote.size() - 1);
    while (auto found = FindInWindow(window, from, kMp4WriterNote)) {
      from = *found + 1;
      // The note ends the file only as the last box: the box's own size
      // gives its end, and nothing but zeros may follow up to the sector's end.
      const uint64_t boxStart = *found - 4;
      if (*found < 4 || !window.Holds(boxStart, 8)) continue;
      const uint64_t boxEnd = boxStart + ReadBe32(window.At(boxStart));
      if (boxEnd < *found + kMp4WriterNote.size()) continue;
      if (boxEnd > window.end) {
        // Decided once the next block is read (a short box is carried over).
        if (boxEnd - window.end < CarveState::kReadBufferLookback / 2) {
          nextSearch = std::min(nextSearch, *found);
          break;
        }
        continue;
      }
      if (IsAlignedEnd(window, boxEnd)) {
        end = boxEnd;
        break;
      }
    }
    if (end) {
      scan.SetResult(*end);
      break;
    }
    if (!scan.Continue()) break;
  }
  return scan.Result();
}

// The walk's answer, if it has one.
std::optional<uint64_t> LengthByBoxes(CarveState& state, const uint8_t* buffer, size_t length) {
  const BoxWalkResult walk = WalkTopLevelBoxes(state, buffer, length, kLimit6GiB);
  if (walk.outcome == BoxWalkOutcome::kUndecided) return std::nullopt;
  return walk.end;
}

}  // namespace

uint64_t LengthMp4(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByBoxes(state, buffer, length)) return *end;
  return LengthToWriterNote(state, buffer, length);
}

uint64_t LengthIsoMedia(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByBoxes(state, buffer, length)) return *end;
  return LengthScan6GiB(state, buffer, length);
}

}  // namespace pictorix
