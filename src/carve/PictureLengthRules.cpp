// Length rules of JPEG, GIF and PNG pictures: they end at an end marker.
#include "carve/BlockScan.h"
#include "carve/JpegEndFinder.h"
#include "carve/LengthRules.h"
#include "carve/MarkerSearch.h"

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

}  // namespace

uint64_t LengthJpeg(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  JpegEndFinder finder;
  const ScanWindow hit = HitSectorWindow(state, buffer, length);
  if (auto end = finder.Feed(hit, 0, hit.end, true)) return *end;
  if (hit.end < state.sectorSize) finder.LoseStructure(hit.end);  // the rest of the hit sector is unknown

  BlockScan scan(state, buffer, length, kLimit128MiB, BoundaryRule::kAnyFile);
  while (scan.Next()) {
    const ScanWindow& window = scan.Window();
    // Bytes from the boundary on belong to another file.
    if (auto end = finder.Feed(window, window.blockOffset, scan.FileBytesEnd(), false)) {
      scan.SetResult(*end);
      break;
    }
    if (!scan.Continue()) break;
  }
  uint64_t result = scan.Result();
  if (finder.Candidate() && *finder.Candidate() < result) result = *finder.Candidate();
  return result;
}

uint64_t LengthGif(CarveState& state, const uint8_t* buffer, size_t length) {
  // The last block terminator and the trailer.
  return EndAtAlignedMarker(state, buffer, length, "\x00\x3B"sv);
}

uint64_t LengthPng(CarveState& state, const uint8_t* buffer, size_t length) {
  // The IEND chunk's type and its fixed checksum.
  return EndAtAlignedMarker(state, buffer, length, "IEND\xAE\x42\x60\x82"sv);
}

}  // namespace pictorix
