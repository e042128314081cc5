// PDF: the file ends at the "%%EOF" marker of its final revision, with the
// end of line after it. An incremental update (or the main part of a
// linearized file) follows its marker at once with an object ("12 0 obj")
// or a cross-reference section ("xref"); a marker followed by anything else
// is the last. A file whose last revision was cut off ends at the last
// marker found.
#include <algorithm>
#include <cstring>

#include "carve/StructureWalks.h"

namespace pictorix {
namespace {

constexpr char kMarker[] = "%%EOF";
constexpr uint64_t kMarkerBytes = sizeof kMarker - 1;
// Bytes looked at after a marker: line ends and blanks, then the start of
// the next revision.
constexpr uint64_t kFollowBytes = 32;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsBlank(uint8_t c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t' || c == '\f'; }

// Whether `text` (`count` bytes) begins a revision: "xref" or "N G obj".
bool BeginsRevision(const uint8_t* text, size_t count) {
  if (count >= 4 && std::memcmp(text, "xref", 4) == 0) return true;
  size_t at = 0;
  for (int number = 0; number < 2; ++number) {
    const size_t digits = at;
    while (at < count && IsDigit(text[at])) ++at;
    if (at == digits || at >= count || text[at] != ' ') return false;
    ++at;
  }
  return count - at >= 3 && std::memcmp(text + at, "obj", 3) == 0;
}

}  // namespace

WalkResult WalkPdf(CarvedFileBytes& bytes) {
  uint64_t lastEnd = 0;
  uint64_t at = 0;
  while (bytes.Size() - at >= kMarkerBytes) {
    size_t available = 0;
    const uint8_t* run = bytes.Span(at, available);
    if (run == nullptr) break;
    const auto* found = static_cast<const uint8_t*>(std::memchr(run, '%', available));
    if (found == nullptr) {
      at += available;
      continue;
    }
    const uint64_t candidate = at + static_cast<uint64_t>(found - run);
    at = candidate + 1;
    if (bytes.Size() - candidate < kMarkerBytes) break;
    const uint8_t* marker = bytes.Get(candidate, kMarkerBytes);
    if (marker == nullptr) break;
    if (std::memcmp(marker, kMarker, kMarkerBytes) != 0) continue;

    // The marker's end of line belongs to the file.
    const uint64_t afterMarker = candidate + kMarkerBytes;
    const auto count = static_cast<size_t>(std::min<uint64_t>(kFollowBytes, bytes.Size() - afterMarker));
    const uint8_t* follow = count == 0 ? nullptr : bytes.Get(afterMarker, count);
    uint64_t end = afterMarker;
    if (follow != nullptr) {
      size_t eol = 0;
      if (eol < count && follow[eol] == '\r') ++eol;
      if (eol < count && follow[eol] == '\n') ++eol;
      end += eol;
      size_t next = eol;
      while (next < count && IsBlank(follow[next])) ++next;
      lastEnd = end;
      if (!BeginsRevision(follow + next, count - next)) return bytes.Finish(WalkOutcome::kEnded, end);
    } else {
      lastEnd = end;
      return bytes.Finish(WalkOutcome::kEnded, end);
    }
    at = end;
  }
  if (lastEnd == 0) return bytes.Finish(WalkOutcome::kUndecided, 0);
  return bytes.Finish(WalkOutcome::kBroken, lastEnd);
}

}  // namespace pictorix
