// TIFF and the camera raw files built on it: the file ends at the farthest
// byte that its image file directories reference: the directories
// themselves, values that do not fit in an entry, strips, tiles, the JPEG
// thumbnail, and the Exif, GPS, interoperability and sub-image directories
// with what they reference in turn.
#include <algorithm>
#include <vector>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint32_t kMaxDirectories = 256;
constexpr uint32_t kMaxEntries = 4096;
constexpr uint32_t kMaxArrayValues = 1u << 20;  // strips or tiles of one image
constexpr uint64_t kMaxValuesRead = 1u << 22;   // strip and tile values of the whole file

constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kTileOffsets = 324;
constexpr uint16_t kTileByteCounts = 325;
constexpr uint16_t kSubDirectories = 330;
constexpr uint16_t kThumbnailOffset = 513;
constexpr uint16_t kThumbnailLength = 514;
constexpr uint16_t kExifDirectory = 34665;
constexpr uint16_t kGpsDirectory = 34853;
constexpr uint16_t kInteroperabilityDirectory = 40965;

// Bytes of one value of each field type (0 for an unknown type).
uint32_t TypeBytes(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // byte, ASCII, signed byte, undefined
    case 3: case 8: return 2;                   // short, signed short
    case 4: case 9: case 11: case 13: return 4; // long, signed long, float, IFD
    case 5: case 10: case 12: return 8;         // rational, signed rational, double
    default: return 0;
  }
}

struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint64_t valueAt = 0;  // where the values lie (inside the entry when they fit)
};

class TiffWalker {
 public:
  TiffWalker(CarvedFileBytes& bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  // Follows the directory chain from `first`; false when the first directory is unusable.
  bool Walk(uint64_t first) {
    std::vector<uint64_t> pending{first};
    bool any = false;
    while (!pending.empty() && directories_ < kMaxDirectories && !broken_) {
      const uint64_t at = pending.back();
      pending.pop_back();
      if (at == 0 || std::find(seen_.begin(), seen_.end(), at) != seen_.end()) continue;
      seen_.push_back(at);
      ++directories_;
      if (!ReadDirectory(at, pending)) {
        if (!any) return false;
        broken_ = true;
        break;
      }
      any = true;
    }
    return any;
  }

  uint64_t End() const { return end_; }
  bool Broken() const { return broken_; }
  bool OpenEnded() const { return openEnded_; }

 private:
  uint16_t U16(const uint8_t* p) const { return bigEndian_ ? ReadBe16(p) : ReadLe16(p); }
  uint32_t U32(const uint8_t* p) const { return bigEndian_ ? ReadBe32(p) : ReadLe32(p); }

  // Whether [offset, offset + size) lies in the readable bytes; extends the
  // end. A part that does not marks the file as cut off.
  bool Reference(uint64_t offset, uint64_t size) {
    if (offset > bytes_.Size() || bytes_.Size() - offset < size) {
      broken_ = true;
      return false;
    }
    end_ = std::max(end_, offset + size);
    return true;
  }

  // The value at `index` of an entry of type short or long.
  bool Value(const Entry& entry, uint32_t index, uint64_t& out) {
    const uint32_t size = entry.type == 3 ? 2 : 4;
    const uint8_t* p = bytes_.Get(entry.valueAt + uint64_t{index} * size, size);
    if (p == nullptr) return false;
    out = size == 2 ? U16(p) : U32(p);
    return true;
  }

  // Extends the end by each data run that `offsets` and `counts` describe.
  void References(const Entry& offsets, const Entry& counts) {
    if (offsets.count != counts.count || offsets.count > kMaxArrayValues || offsets.count > valuesLeft_) {
      broken_ = true;
      return;
    }
    valuesLeft_ -= offsets.count;
    for (uint32_t i = 0; i < offsets.count && !broken_; ++i) {
      uint64_t offset = 0;
      uint64_t size = 0;
      if (!Value(offsets, i, offset) || !Value(counts, i, size)) {
        broken_ = true;
        return;
      }
      // A strip without a byte count (as Panasonic writes its raw data)
      // leaves the file's end to be found otherwise.
      if (size == 0 && offset != 0) openEnded_ = true;
      Reference(offset, size);
    }
  }

  bool ReadDirectory(uint64_t at, std::vector<uint64_t>& pending) {
    const uint8_t* countBytes = bytes_.Get(at, 2);
    if (countBytes == nullptr) return false;
    const uint32_t count = U16(countBytes);
    if (count == 0 || count > kMaxEntries) return false;
    const uint64_t size = 2 + 12 * uint64_t{count} + 4;
    if (at > bytes_.Size() || bytes_.Size() - at < size) return false;

    std::vector<Entry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t entryAt = at + 2 + 12 * uint64_t{i};
      const uint8_t* raw = bytes_.Get(entryAt, 12);
      if (raw == nullptr) return false;
      Entry entry{U16(raw), U16(raw + 2), U32(raw + 4), entryAt + 8};
      const uint32_t unit = TypeBytes(entry.type);
      if (unit == 0) return false;  // not a directory of this file
      const uint64_t valueBytes = uint64_t{unit} * entry.count;
      if (valueBytes > 4) {
        entry.valueAt = U32(raw + 8);
        Reference(entry.valueAt, valueBytes);
      }
      entries.push_back(entry);
    }
    const uint8_t* next = bytes_.Get(at + size - 4, 4);
    if (next == nullptr) return false;
    Reference(at, size);
    pending.push_back(U32(next));

    const auto find = [&entries](uint16_t tag) -> const Entry* {
      for (const Entry& entry : entries) {
        if (entry.tag == tag && (entry.type == 3 || entry.type == 4 || entry.type == 13)) return &entry;
      }
      return nullptr;
    };
    const std::pair<uint16_t, uint16_t> runs[] = {
        {kStripOffsets, kStripByteCounts}, {kTileOffsets, kTileByteCounts}, {kThumbnailOffset, kThumbnailLength}};
    for (const auto& [offsetsTag, countsTag] : runs) {
      const Entry* offsets = find(offsetsTag);
      const Entry* counts = find(countsTag);
      if (offsets != nullptr && counts != nullptr) References(*offsets, *counts);
    }
    for (uint16_t tag : {kSubDirectories, kExifDirectory, kGpsDirectory, kInteroperabilityDirectory}) {
      const Entry* entry = find(tag);
      if (entry == nullptr) continue;
      for (uint32_t i = 0; i < entry->count && i < kMaxDirectories; ++i) {
        uint64_t offset = 0;
        if (Value(*entry, i, offset)) pending.push_back(offset);
      }
    }
    return true;
  }

  CarvedFileBytes& bytes_;
  bool bigEndian_;
  uint64_t end_ = 8;
  uint32_t directories_ = 0;
  uint64_t valuesLeft_ = kMaxValuesRead;
  bool broken_ = false;
  bool openEnded_ = false;
  std::vector<uint64_t> seen_;
};

}  // namespace

WalkResult WalkTiff(CarvedFileBytes& bytes) {
  const uint8_t* header = bytes.Get(0, 8);
  if (header == nullptr) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const bool bigEndian = header[0] == 'M';
  TiffWalker walker(bytes, bigEndian);
  // Without a readable first directory nothing of the file can be used:
  // only the header is certain.
  if (!walker.Walk(bigEndian ? ReadBe32(header + 4) : ReadLe32(header + 4))) {
    return bytes.Finish(WalkOutcome::kBroken, 8);
  }
  if (walker.OpenEnded() && !walker.Broken()) return bytes.Finish(WalkOutcome::kUndecided, 0);
  return bytes.Finish(walker.Broken() ? WalkOutcome::kBroken : WalkOutcome::kEnded, walker.End());
}

}  // namespace pictorix
