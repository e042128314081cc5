// Matroska and WebM: the EBML header, then the segment. A segment of known
// size ends the file where its size says, once its top-level elements have
// been walked up to there; one of unknown size (a live recording) ends where
// the next element is none of its own. Clusters are walked by their blocks,
// so that a cluster cut off or overwritten ends the file after its last
// whole block.
#include <algorithm>
#include <optional>

#include "carve/StructureWalks.h"

namespace pictorix {
namespace {

constexpr uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kVoid = 0xEC;
constexpr uint32_t kCrc32 = 0xBF;

bool IsSegmentChild(uint32_t id) {
  switch (id) {
    case 0x114D9B74:  // SeekHead
    case 0x1549A966:  // Info
    case 0x1654AE6B:  // Tracks
    case kCluster:
    case 0x1C53BB6B:  // Cues
    case 0x1941A469:  // Attachments
    case 0x1043A770:  // Chapters
    case 0x1254C367:  // Tags
    case kVoid:
    case kCrc32:
      return true;
    default:
      return false;
  }
}

bool IsClusterChild(uint32_t id) {
  switch (id) {
    case 0xE7:    // Timestamp
    case 0xA7:    // Position
    case 0xAB:    // PrevSize
    case 0xA3:    // SimpleBlock
    case 0xA0:    // BlockGroup
    case 0xAF:    // EncryptedBlock
    case 0x5854:  // SilentTracks
    case kVoid:
    case kCrc32:
      return true;
    default:
      return false;
  }
}

// The size of an element that does not state it (a live recording), and the
// end of one whose end is not known.
constexpr uint64_t kUnknown = UINT64_MAX;

struct Element {
  uint32_t id = 0;
  uint64_t dataAt = 0;  // first byte after the header
  uint64_t size = kUnknown;
  bool SizeKnown() const { return size != kUnknown; }
  uint64_t End() const { return SizeKnown() ? dataAt + size : kUnknown; }
};

std::optional<Element> ReadElement(CarvedFileBytes& bytes, uint64_t at) {
  if (at >= bytes.Size()) return std::nullopt;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(12, bytes.Size() - at));
  const uint8_t* p = bytes.Get(at, count);
  if (p == nullptr) return std::nullopt;
  // The ID keeps its length marker: 1 to 4 bytes.
  const int idBytes = p[0] >= 0x80 ? 1 : p[0] >= 0x40 ? 2 : p[0] >= 0x20 ? 3 : p[0] >= 0x10 ? 4 : 0;
  if (idBytes == 0 || static_cast<size_t>(idBytes) >= count) return std::nullopt;
  Element element;
  for (int i = 0; i < idBytes; ++i) element.id = (element.id << 8) | p[i];
  // The size: 1 to 8 bytes, its length given by the leading zeros.
  const uint8_t lead = p[idBytes];
  int sizeBytes = 1;
  while (sizeBytes <= 8 && (lead & (0x80 >> (sizeBytes - 1))) == 0) ++sizeBytes;
  if (sizeBytes > 8 || static_cast<size_t>(idBytes + sizeBytes) > count) return std::nullopt;
  uint64_t size = lead & (0xFFu >> sizeBytes);
  bool allOnes = size == (0xFFu >> sizeBytes);
  for (int i = 1; i < sizeBytes; ++i) {
    size = (size << 8) | p[idBytes + i];
    allOnes = allOnes && p[idBytes + i] == 0xFF;
  }
  element.dataAt = at + static_cast<uint64_t>(idBytes + sizeBytes);
  if (!allOnes) element.size = size;  // sizes stop short of 2^56
  return element;
}

// Whether `element` lies whole in the readable bytes and before `end`.
bool Fits(const CarvedFileBytes& bytes, const Element& element, uint64_t end) {
  const uint64_t limit = std::min(end, bytes.Size());
  return element.SizeKnown() && element.dataAt <= limit && limit - element.dataAt >= element.size;
}

struct ClusterWalk {
  uint64_t end = 0;    // after the last whole child
  bool whole = false;  // the cluster ended where its size (or the next element) says
};

// The children of a cluster whose data starts at `at`; `end` is the
// cluster's end (kUnknown: the cluster ends at the first element that is not
// its child).
ClusterWalk WalkCluster(CarvedFileBytes& bytes, uint64_t at, uint64_t end, uint64_t parentEnd) {
  const bool sized = end != kUnknown;
  const uint64_t bound = sized ? end : parentEnd;
  uint64_t lastChild = kUnknown;
  // Where the cluster breaks: a block that spans a sector boundary before the
  // break may have been cut there (media are overwritten in whole sectors),
  // so the cluster then ends before that block.
  const auto broken = [&bytes, &lastChild](uint64_t breakAt) {
    const uint32_t sectorSize = bytes.SectorSize();
    if (lastChild != kUnknown && breakAt > 0 && (breakAt - 1) / sectorSize * sectorSize > lastChild) {
      breakAt = lastChild;
    }
    return ClusterWalk{breakAt, false};
  };
  while (!sized || at < end) {
    const auto child = ReadElement(bytes, at);
    if (!child || !IsClusterChild(child->id)) {
      if (!sized && child.has_value()) return {at, true};
      return broken(at);
    }
    if (!Fits(bytes, *child, bound)) return broken(at);
    lastChild = at;
    at = child->End();
  }
  return at == end ? ClusterWalk{at, true} : broken(at);
}

}  // namespace

WalkResult WalkMatroska(CarvedFileBytes& bytes) {
  const auto ebml = ReadElement(bytes, 0);
  if (!ebml || ebml->id != kEbmlHeader || !Fits(bytes, *ebml, UINT64_MAX)) {
    return bytes.Finish(WalkOutcome::kUndecided, 0);
  }
  const auto segment = ReadElement(bytes, ebml->End());
  if (!segment || segment->id != kSegment) return bytes.Finish(WalkOutcome::kBroken, ebml->End());
  const uint64_t segmentEnd = segment->End();
  const bool sized = segment->SizeKnown();

  uint64_t at = segment->dataAt;
  while (!sized || at < segmentEnd) {
    const auto child = ReadElement(bytes, at);
    if (!child || !IsSegmentChild(child->id)) {
      // A live recording's segment ends at the first element not its own.
      if (!sized && child) return bytes.Finish(WalkOutcome::kEnded, at);
      return bytes.Finish(WalkOutcome::kBroken, at);
    }
    if (child->id == kCluster) {
      const ClusterWalk cluster = WalkCluster(bytes, child->dataAt, child->End(), segmentEnd);
      if (!cluster.whole) return bytes.Finish(WalkOutcome::kBroken, cluster.end);
      at = cluster.end;
      continue;
    }
    if (!Fits(bytes, *child, segmentEnd)) return bytes.Finish(WalkOutcome::kBroken, at);
    at = child->End();
  }
  return bytes.Finish(at == segmentEnd ? WalkOutcome::kEnded : WalkOutcome::kBroken, at);
}

}  // namespace pictorix
