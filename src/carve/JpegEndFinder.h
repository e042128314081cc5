#pragma once
// Where a JPEG ends, found by following its structure: marker segments are
// stepped over by their lengths (so the end marker FF D9 of an Exif thumbnail
// inside APP1 is never taken for the picture's end), entropy-coded data is
// searched for the next marker, and the picture ends at an end-of-image
// marker that is sector-aligned (followed only by zeros up to the sector's
// end, or ending right at a sector boundary). An end-of-image marker that is
// not aligned but followed by another start-of-image (the further pictures of
// a multi-picture file) leads on into that picture.
//
// When the structure breaks (a damaged header, data appended after the last
// picture, stale bytes in the last sector), the finder falls back to looking
// at the first FF D9 of each block: an aligned one becomes a candidate end,
// a later block's candidate replacing an earlier one.
#include <cstdint>
#include <optional>

#include "carve/BlockScan.h"

namespace pictorix {

class JpegEndFinder {
 public:
  // Feeds the file's bytes at offsets [from, to) of `window`, in order and
  // without gaps from offset 0. Returns the file's end once an aligned end of
  // image is met in the structure (or, for the hit sector, the first aligned
  // FF D9 after the structure broke).
  std::optional<uint64_t> Feed(const ScanWindow& window, uint64_t from, uint64_t to, bool hitSector);
  // The fallback's candidate end, if any.
  std::optional<uint64_t> Candidate() const { return candidate_; }
  // Bytes are missing after the ones fed so far: the structure cannot be followed.
  void LoseStructure(uint64_t offset);

 private:
  enum class State {
    kMarkerStart,   // expecting FF
    kMarkerCode,    // after FF
    kLengthHigh,
    kLengthLow,
    kSkip,          // inside a marker segment
    kEntropy,       // entropy-coded data
    kEntropyMarker, // entropy-coded data, after FF
    kBroken,
  };

  // Handles the marker code at `offset`; returns the end when it is an aligned end of image.
  std::optional<uint64_t> OnMarkerCode(const ScanWindow& window, uint64_t offset, uint8_t code);
  std::optional<uint64_t> FallbackSearch(const ScanWindow& window, uint64_t from, uint64_t to, bool hitSector);

  State state_ = State::kMarkerStart;
  bool segmentIsScan_ = false;  // the segment being skipped is a start-of-scan header
  uint16_t segmentLength_ = 0;
  uint64_t skipLeft_ = 0;
  uint64_t brokenAt_ = 0;
  std::optional<uint64_t> candidate_;
};

}  // namespace pictorix
