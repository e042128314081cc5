// JPEG: marker segments are stepped over by their lengths, so an Exif
// thumbnail inside APP1 (with its own end of image) goes with its segment.
// After a start of scan the entropy-coded data runs to the next marker that
// is not a stuffed FF 00 or the restart marker due next; tables and further
// scans of a progressive picture follow, and the end of image ends the file.
// A picture that announces further pictures (an MPF segment) goes on into a
// start of image that follows its end.
//
// Scan data has no length: where a picture was cut off and other bytes took
// the place of its data, the break shows only some bytes later. Media are
// overwritten in whole sectors, so a picture that breaks after scan data ends
// at the start of the sector where its last scan data stopped being valid
// (never before that data began): a sector of zeros or one that starts
// another file ends the data at once.
#include <algorithm>
#include <cstring>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint8_t kPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kApp2 = 0xE2;

bool IsRestart(uint8_t code) { return code >= kFirstRestart && code <= 0xD7; }

// Markers with a length that may stand between the start of image and its end.
bool IsSegmentMarker(uint8_t code) {
  return (code >= 0xC0 && code <= 0xCF && code != 0xC8) || (code >= 0xDA && code <= 0xDF) ||
         (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
}

// Whether the sector that starts at `offset` is all zeros: entropy-coded
// data never holds a whole sector of them, a wiped or never-written one does.
bool IsZeroSectorAt(CarvedFileBytes& bytes, uint64_t offset) {
  const uint8_t* sector = bytes.Get(offset, bytes.SectorSize());
  if (sector == nullptr) return false;
  return std::all_of(sector, sector + bytes.SectorSize(), [](uint8_t b) { return b == 0; });
}

struct EntropyRun {
  uint64_t start = 0;
  uint64_t end = 0;     // the FF of the marker that ends the data, or where the data breaks
  bool marker = false;  // a marker that may follow scan data is at `end`
};

// Entropy-coded data from `from`: up to the first FF that is neither stuffed
// (FF 00) nor the restart marker due next, or up to a sector that is all
// zeros or starts another file, or up to the readable end.
EntropyRun SkipEntropyData(CarvedFileBytes& bytes, uint64_t from) {
  const uint32_t sectorSize = bytes.SectorSize();
  uint8_t nextRestart = kFirstRestart;
  uint64_t at = from;
  while (true) {
    size_t available = 0;
    const uint8_t* span = bytes.Span(at, available);
    if (span == nullptr) return {from, at, false};
    if (at % sectorSize == 0 && ((span[0] == 0 && IsZeroSectorAt(bytes, at)) || bytes.StartsOtherFile(at))) {
      return {from, at, false};
    }
    // Up to the next sector start, which is tested in turn.
    span = bytes.Span(at, available);  // the tests above may have moved the window
    if (span == nullptr) return {from, at, false};
    const uint64_t nextSector = (at / sectorSize + 1) * sectorSize;
    const auto count = static_cast<size_t>(std::min<uint64_t>(available, nextSector - at));
    const void* found = std::memchr(span, kPrefix, count);
    if (found == nullptr) {
      at += count;
      continue;
    }
    const uint64_t prefix = at + static_cast<uint64_t>(static_cast<const uint8_t*>(found) - span);
    const uint8_t* code = bytes.Get(prefix + 1, 1);
    if (code == nullptr) return {from, prefix, false};
    if (*code == 0x00) {
      at = prefix + 2;
    } else if (*code == kPrefix) {
      at = prefix + 1;  // fill bytes before a marker
    } else if (IsRestart(*code)) {
      if (*code != nextRestart) return {from, prefix, false};
      nextRestart = static_cast<uint8_t>(kFirstRestart + ((*code - kFirstRestart + 1) & 7));
      at = prefix + 2;
    } else {
      return {from, prefix, IsSegmentMarker(*code) || *code == kEndOfImage};
    }
  }
}

bool IsMpfSegment(CarvedFileBytes& bytes, uint64_t segment, uint16_t length) {
  if (length < 6) return false;
  const uint8_t* id = bytes.Get(segment + 4, 4);
  return id != nullptr && std::memcmp(id, "MPF\0", 4) == 0;
}

}  // namespace

WalkResult WalkJpeg(CarvedFileBytes& bytes) {
  const uint8_t* start = bytes.Get(0, 2);
  if (start == nullptr || start[0] != kPrefix || start[1] != kStartOfImage) {
    return bytes.Finish(WalkOutcome::kUndecided, 0);
  }
  uint64_t lastWhole = 2;  // end of the last whole segment
  uint64_t at = 2;         // where the next marker should start
  bool morePictures = false;
  EntropyRun lastRun;
  bool afterScan = false;  // lastRun holds the last scan's data
  while (true) {
    const uint8_t* marker = bytes.Get(at, 2);
    if (marker == nullptr || marker[0] != kPrefix) break;
    const uint8_t code = marker[1];
    if (code == kPrefix) {
      ++at;  // a fill byte
      continue;
    }
    if (code == kEndOfImage) {
      const uint64_t end = at + 2;
      const uint8_t* next = morePictures ? bytes.Get(end, 3) : nullptr;
      if (next != nullptr && next[0] == kPrefix && next[1] == kStartOfImage && next[2] == kPrefix) {
        lastWhole = end;
        afterScan = false;
        at = end + 2;
        continue;
      }
      return bytes.Finish(WalkOutcome::kEnded, end);
    }
    if (code == 0x01 || IsRestart(code)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (!IsSegmentMarker(code)) break;
    const uint8_t* lengthBytes = bytes.Get(at + 2, 2);
    if (lengthBytes == nullptr) break;
    const uint16_t length = ReadBe16(lengthBytes);
    if (length < 2 || bytes.Size() - (at + 2) < length) break;
    if (code == kApp2 && IsMpfSegment(bytes, at, length)) morePictures = true;
    at += 2u + length;
    lastWhole = at;
    if (code != kStartOfScan) continue;
    lastRun = SkipEntropyData(bytes, at);
    afterScan = true;
    if (!lastRun.marker) break;
    at = lastRun.end;
  }
  if (!afterScan) return bytes.Finish(WalkOutcome::kBroken, lastWhole);
  // The scan data counts up to the sector where it stopped being valid: a
  // cut-off picture keeps what of it can still be shown.
  const uint64_t sectorStart = lastRun.end / bytes.SectorSize() * bytes.SectorSize();
  return bytes.Finish(WalkOutcome::kBroken, std::max(lastRun.start, sectorStart));
}

}  // namespace pictorix
