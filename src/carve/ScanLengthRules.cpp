// Length rules of formats without a usable end marker: the file runs up to
// the next boundary (another file's start or file-system metadata), or up to
// the format's limit.
#include "carve/BlockScan.h"
#include "carve/LengthRules.h"
#include "carve/StructureWalks.h"

namespace pictorix {
namespace {

uint64_t ScanToBoundary(CarveState& state, const uint8_t* buffer, size_t length, uint64_t limit,
                        BoundaryRule rule = BoundaryRule::kAnyFile, TypeCode ownType = TypeCode::kNoMatch) {
  if (buffer == nullptr) return 0;
  BlockScan scan(state, buffer, length, limit, rule, ownType);
  while (scan.Next() && scan.Continue()) {
  }
  return scan.Result();
}

}  // namespace

uint64_t LengthScan128MiB(CarveState& state, const uint8_t* buffer, size_t length) {
  return ScanToBoundary(state, buffer, length, kLimit128MiB);
}

uint64_t LengthScan256MiB(CarveState& state, const uint8_t* buffer, size_t length) {
  return ScanToBoundary(state, buffer, length, kLimit256MiB);
}

uint64_t LengthMp2(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  // MPEG audio frames, stepped over by their headers' lengths as for MP3.
  if (auto end = LengthByStructure(state, buffer, length, kLimit256MiB, WalkMp3)) return *end;
  // Every frame of MPEG audio starts with the header that the type test
  // knows; one that begins a sector continues the stream.
  return ScanToBoundary(state, buffer, length, kLimit256MiB, BoundaryRule::kAnyButOwn, TypeCode::kMp2);
}

uint64_t LengthMxf(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit6GiB, WalkMxf)) return *end;
  return ScanToBoundary(state, buffer, length, kLimit6GiB);
}

uint64_t LengthPsd(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit128MiB, WalkPsd)) return *end;
  return ScanToBoundary(state, buffer, length, kLimit128MiB);
}

uint64_t LengthMmf(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit256MiB, WalkMmf)) return *end;
  return ScanToBoundary(state, buffer, length, kLimit256MiB);
}

uint64_t LengthScan6GiB(CarveState& state, const uint8_t* buffer, size_t length) {
  return ScanToBoundary(state, buffer, length, kLimit6GiB);
}

uint64_t LengthScan64GiB(CarveState& state, const uint8_t* buffer, size_t length) {
  return ScanToBoundary(state, buffer, length, kLimit64GiB);
}

}  // namespace pictorix
