// Length rules of JPEG, GIF and PNG pictures: their structure is followed to
// the exact end (StructureWalks.h). Only a hit whose structure cannot even be
// begun is read on to an aligned end marker.
#include "carve/BlockScan.h"
#include "carve/LengthRules.h"
#include "carve/MarkerSearch.h"
#include "carve/StructureWalks.h"

namespace pictorix {
namespace {

using namespace std::string_view_literals;

// The first aligned occurrence of `marker`, in the hit sector and then block
// by block. The marker wins over a boundary met earlier in the same block.
uint64_t EndAtAlignedMarker(CarveState& state, const uint8_t* buffer, size_t length, std::string_view marker) {
  if (buffer == nullptr) return 0;
  const ScanWindow hit = HitSectorWindow(state, buffer, length);
  if (auto end = FindAlignedMarkerEnd(hit, 0, marker)) return *end;
  BlockScan scan(state, buffer, length, kLimit128MiB, BoundaryRule::kAnyFile);
  while (scan.Next()) {
    const ScanWindow& window = scan.Window();
    if (auto end = FindAlignedMarkerEnd(window, SearchStart(window, marker.size()), marker)) {
      scan.SetResult(*end);
      break;
    }
    if (!scan.Continue()) break;
  }
  return scan.Result();
}

uint64_t LengthOfPicture(CarveState& state, const uint8_t* buffer, size_t length, StructureWalk walk,
                         std::string_view endMarker) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit128MiB, walk)) return *end;
  return EndAtAlignedMarker(state, buffer, length, endMarker);
}

}  // namespace

uint64_t LengthJpeg(CarveState& state, const uint8_t* buffer, size_t length) {
  return LengthOfPicture(state, buffer, length, WalkJpeg, "\xFF\xD9"sv);
}

uint64_t LengthGif(CarveState& state, const uint8_t* buffer, size_t length) {
  // The last block terminator and the trailer.
  return LengthOfPicture(state, buffer, length, WalkGif, "\x00\x3B"sv);
}

uint64_t LengthPng(CarveState& state, const uint8_t* buffer, size_t length) {
  // The IEND chunk's type and its fixed checksum.
  return LengthOfPicture(state, buffer, length, WalkPng, "IEND\xAE\x42\x60\x82"sv);
}

uint64_t LengthTiff(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kLimit128MiB, WalkTiff)) return *end;
  return LengthScan128MiB(state, buffer, length);
}

}  // namespace pictorix
