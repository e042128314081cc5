#include "carve/IsoBoxWalk.h"

#include <algorithm>
#include <cstring>

#include "carve/BlockScan.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint64_t kBoxHeaderBytes = 8;
constexpr uint64_t kLargeBoxHeaderBytes = 16;

// Boxes that stand at the top level of MP4, QuickTime and 3GPP files, their
// fragmented and segmented forms included.
constexpr const char* kTopLevelTypes[] = {
    "ftyp", "moov", "mdat", "free", "skip", "wide", "uuid", "meta", "pdin", "moof",
    "mfra", "sidx", "ssix", "styp", "udta", "prft", "emsg", "meco", "pnot",
};

bool IsType(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Serves the bytes of box headers: from the hit sector's bytes where they
// lie there, else from the one or two sectors last read through the state,
// reading the sectors that hold the header when it is not among them.
class BoxHeaderReader {
 public:
  BoxHeaderReader(CarveState& state, const uint8_t* hit, size_t hitBytes)
      : state_(state), hit_(hit), hitBytes_(hitBytes) {}

  // Copies the `count` bytes at `offset` into `out`; `count` is at most 16
  // and the bytes lie inside whole sectors of the target. False when a read
  // fails. `didRead` tells whether sectors were read for them.
  bool Read(uint64_t offset, size_t count, uint8_t* out, bool& didRead) {
    didRead = false;
    for (size_t i = 0; i < count; ++i) {
      const uint64_t at = offset + i;
      if (at < hitBytes_) {
        out[i] = hit_[at];
        continue;
      }
      if (cached_ == nullptr || at < cachedFirst_ || at >= cachedEnd_) {
        if (!Load(at, offset + count - 1)) return false;
        didRead = true;
      }
      out[i] = cached_[at - cachedFirst_];
    }
    return true;
  }

 private:
  // Reads the sectors that hold the bytes [from, last].
  bool Load(uint64_t from, uint64_t last) {
    const uint32_t sectorSize = state_.sectorSize;
    const uint64_t firstSector = from / sectorSize;
    const uint64_t lastSector = last / sectorSize;
    const auto count = static_cast<uint32_t>(lastSector - firstSector + 1);
    cached_ = state_.ReadSectors(state_.startSector + firstSector, count);
    if (cached_ == nullptr) return false;
    cachedFirst_ = firstSector * sectorSize;
    cachedEnd_ = (lastSector + 1) * sectorSize;
    return true;
  }

  CarveState& state_;
  const uint8_t* hit_;
  size_t hitBytes_;
  const uint8_t* cached_ = nullptr;  // bytes [cachedFirst_, cachedEnd_) of the file
  uint64_t cachedFirst_ = 0;
  uint64_t cachedEnd_ = 0;
};

}  // namespace

bool IsTopLevelBoxType(const uint8_t* type) {
  if (type == nullptr) return false;
  return std::any_of(std::begin(kTopLevelTypes), std::end(kTopLevelTypes),
                     [type](const char* name) { return IsType(type, name); });
}

BoxWalkResult WalkTopLevelBoxes(CarveState& state, const uint8_t* hit, size_t hitLength, uint64_t limit) {
  const uint32_t sectorSize = state.sectorSize;
  if (hit == nullptr || sectorSize < CarveState::kMinSectorSize || sectorSize > CarveState::kMaxSectorSize) {
    return {};
  }
  // Only whole sectors can be read: no box may reach into a partial one.
  const uint64_t fileLimit =
      std::min(limit / sectorSize * sectorSize, state.BytesToTargetEnd(state.startSector) / sectorSize * sectorSize);
  const uint64_t doneBefore = state.doneSectors;
  const auto undecided = [&state, doneBefore] {
    state.doneSectors = doneBefore;
    return BoxWalkResult{};
  };

  BoxHeaderReader reader(state, hit, std::min<size_t>(hitLength, sectorSize));
  bool sawMovie = false;
  bool sawMedia = false;
  uint32_t boxes = 0;
  uint64_t offset = 0;  // start of the next box; never beyond fileLimit
  while (fileLimit - offset >= kBoxHeaderBytes) {
    uint8_t header[kLargeBoxHeaderBytes];
    const auto count = static_cast<size_t>(std::min(kLargeBoxHeaderBytes, fileLimit - offset));
    bool didRead = false;
    if (!reader.Read(offset, count, header, didRead)) return undecided();
    if (didRead) {
      state.doneSectors = doneBefore + offset / sectorSize;
      if (ReportScanProgress(state) != 0) {
        return {BoxWalkOutcome::kStopped, std::max<uint64_t>(offset, sectorSize)};
      }
    }

    const uint8_t* type = header + 4;
    if (!IsTopLevelBoxType(type)) break;
    // Another file of the family begins with its own "ftyp"; one that has
    // none begins with its movie box.
    const bool isMovie = IsType(type, "moov");
    if ((IsType(type, "ftyp") && offset != 0) || (isMovie && sawMovie)) break;

    uint64_t size = ReadBe32(header);
    if (size == 0) return undecided();  // runs to the end of the file: the very thing sought
    if (size == 1) {
      // Its 64-bit size would lie beyond the target: the box reaches past it.
      if (count < kLargeBoxHeaderBytes) return undecided();
      size = ReadBe64(header + 8);
      if (size < kLargeBoxHeaderBytes) break;
    } else if (size < kBoxHeaderBytes) {
      break;
    }
    // A real box that the target or the limit cuts off: the file goes on
    // beyond what the structure can account for.
    if (size > fileLimit - offset || boxes == kMaxTopLevelBoxes) return undecided();
    ++boxes;
    offset += size;
    sawMovie = sawMovie || isMovie;
    sawMedia = sawMedia || IsType(type, "mdat");
  }
  if (!sawMovie && !sawMedia) return undecided();
  return {BoxWalkOutcome::kEnded, offset};
}

}  // namespace pictorix
