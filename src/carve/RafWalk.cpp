// Fujifilm's RAF raw files: a header that names the camera, then the
// preview JPEG, the CFA header and the CFA (sensor) data, each placed by an
// offset and a length in the header (big-endian). The file ends with the
// farthest of the three.
#include <algorithm>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint64_t kPartsAt = 84;  // three (offset, length) pairs of u32
constexpr int kParts = 3;

}  // namespace

WalkResult WalkRaf(CarvedFileBytes& bytes) {
  const uint8_t* header = bytes.Get(0, kPartsAt + 8 * kParts);
  if (header == nullptr) return bytes.Finish(WalkOutcome::kUndecided, 0);
  uint64_t end = kPartsAt + 8 * kParts;
  for (int i = 0; i < kParts; ++i) {
    const uint64_t offset = ReadBe32(header + kPartsAt + 8 * i);
    const uint64_t length = ReadBe32(header + kPartsAt + 8 * i + 4);
    if (length != 0) end = std::max(end, offset + length);
  }
  // Cut off: what there is of it.
  if (end > bytes.Size()) return bytes.Finish(WalkOutcome::kBroken, bytes.Size());
  return bytes.Finish(WalkOutcome::kEnded, end);
}

}  // namespace pictorix
