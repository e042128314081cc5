#pragma once
// Where an ISO base media file (MP4, QuickTime MOV, 3GPP) ends, found by
// walking its top-level boxes. Each box starts with a 32-bit big-endian size
// and a four-letter type; size 1 means a 64-bit size follows the type, size 0
// that the box runs to the end of the file. Only the header at each box start
// is read (through the state's sector source, never past the target); the
// media data between headers is stepped over unread, so a video of gigabytes
// costs a handful of sector reads.
//
// The file ends where the next box is not a box of the file: an unknown type
// (zeros, garbage, another file's header), an impossible size, a second "ftyp"
// (another file of the same family) or a second "moov". A walk that meets a
// box of size 0, a box reaching past the limit or the target, a failed read,
// or too many boxes cannot tell the end; nor can one that saw neither media
// data nor a movie box, as its structure is too thin to trust.
//
// Offsets are byte offsets from the first byte of the hit sector.
#include <cstddef>
#include <cstdint>

#include "carve/CarveState.h"

namespace pictorix {

// Boxes one walk accepts at most (a fragmented MP4 has two per fragment);
// a file of more is left to the rules' reading on.
inline constexpr uint32_t kMaxTopLevelBoxes = 1u << 20;

enum class BoxWalkOutcome {
  kEnded,      // `end` is the file's length
  kUndecided,  // the structure does not tell the end; the state's progress is as before the walk
  kStopped,    // the progress callback answered non-zero; `end` is where the walk got to
};

struct BoxWalkResult {
  BoxWalkOutcome outcome = BoxWalkOutcome::kUndecided;
  uint64_t end = 0;
};

// Whether the four bytes at `type` name a box that may stand at the top
// level of a file ("moov", "mdat", "free", ...).
bool IsTopLevelBoxType(const uint8_t* type);

// Walks the boxes of the file that starts at the hit sector (`hit`, `hitLength`
// bytes of it; the rest of the file is read through `state`). No box may end
// beyond `limit` bytes (rounded down to whole sectors) nor beyond the target.
// Reports progress through the state's callback after each read, with the
// done sectors advanced to the box being read.
BoxWalkResult WalkTopLevelBoxes(CarveState& state, const uint8_t* hit, size_t hitLength, uint64_t limit);

}  // namespace pictorix
