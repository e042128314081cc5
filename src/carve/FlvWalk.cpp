// FLV: the header gives where the tags begin; each tag (audio, video or
// script data) is an 11-byte header, its data, and the previous-tag-size
// that repeats the tag's length. The file ends after the last tag whose
// previous-tag-size matches.
#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint64_t kHeaderBytes = 9;
constexpr uint64_t kTagHeaderBytes = 11;
constexpr uint64_t kTagSizeBytes = 4;

bool IsTagType(uint8_t type) {
  const uint8_t kind = type & 0x1F;  // bit 5 marks filtered (encrypted) tags
  return (type & 0xC0) == 0 && (kind == 8 || kind == 9 || kind == 18);
}

}  // namespace

WalkResult WalkFlv(CarvedFileBytes& bytes) {
  const uint8_t* header = bytes.Get(0, kHeaderBytes);
  if (header == nullptr) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const uint64_t dataOffset = ReadBe32(header + 5);
  if (dataOffset < kHeaderBytes) return bytes.Finish(WalkOutcome::kUndecided, 0);
  // The first previous-tag-size (zero) follows the header.
  uint64_t at = dataOffset + kTagSizeBytes;
  if (at > bytes.Size()) return bytes.Finish(WalkOutcome::kBroken, kHeaderBytes);
  uint64_t lastWhole = at;
  while (true) {
    const uint8_t* tag = bytes.Get(at, kTagHeaderBytes);
    if (tag == nullptr || !IsTagType(tag[0])) break;
    const uint64_t dataSize = (uint64_t{tag[1]} << 16) | (uint64_t{tag[2]} << 8) | tag[3];
    const uint64_t tagBytes = kTagHeaderBytes + dataSize;
    if (bytes.Size() - at < tagBytes + kTagSizeBytes) break;
    const uint8_t* previous = bytes.Get(at + tagBytes, kTagSizeBytes);
    if (previous == nullptr || ReadBe32(previous) != tagBytes) break;
    at += tagBytes + kTagSizeBytes;
    lastWhole = at;
  }
  return bytes.Finish(WalkOutcome::kEnded, lastWhole);
}

}  // namespace pictorix
