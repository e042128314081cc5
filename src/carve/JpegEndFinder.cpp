/*
 * Follows a JPEG's marker structure byte by byte across successive feeds, so a segment or scan may
 * span many windows; the state, segment length and skip counter carry over between calls. Each
 * marker code after an FF goes through OnMarkerCode, which starts a length read, returns an
 * aligned end of image, or breaks the structure. Once the structure is broken, each later feed
 * goes to FallbackSearch. It looks only at the first FF D9 from the break point onward, returning
 * it for the hit sector and otherwise keeping it as the candidate.
 */
#include "carve/JpegEndFinder.h"

#include <algorithm>
#include <cstring>

namespace pictorix {
namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kTemporary = 0x01;

bool IsRestartMarker(uint8_t code) { return code >= 0xD0 && code <= 0xD7; }

}  // namespace

// Only the first break is recorded, so the fallback never searches before the point where the
// structure was first lost.
void JpegEndFinder::LoseStructure(uint64_t offset) {
  if (state_ == State::kBroken) return;
  state_ = State::kBroken;
  brokenAt_ = offset;
}

std::optional<uint64_t> JpegEndFinder::OnMarkerCode(const ScanWindow& window, uint64_t offset, uint8_t code) {
  if (code == kMarkerPrefix) {
    state_ = State::kMarkerCode;  // fill byte
  } else if (code == kStartOfImage || code == kTemporary || IsRestartMarker(code)) {
    state_ = State::kMarkerStart;  // markers without a segment
  } else if (code == kEndOfImage) {
    // offset is the D9 byte, so the end lies one past it; for example, a D9 at 511 gives an end of
    // 512, a sector boundary for 512-byte sectors.
    const uint64_t end = offset + 1;
    if (IsAlignedEnd(window, end)) return end;
    // Not the end of the file yet: another picture may follow (FF D8), or
    // the structure breaks at the next byte and the fallback takes over.
    state_ = State::kMarkerStart;
  } else if (code == 0x00) {
    // FF 00 outside scan data is no marker, so the structure is lost at the code byte.
    LoseStructure(offset);
  } else {
    segmentIsScan_ = code == kStartOfScan;
    state_ = State::kLengthHigh;
  }
  return std::nullopt;
}

std::optional<uint64_t> JpegEndFinder::FallbackSearch(const ScanWindow& window, uint64_t from, uint64_t to,
                                                      bool hitSector) {
  // Also an FF D9 whose FF was the last byte before `from`.
  const uint64_t searchFrom = std::max(brokenAt_, from > 0 ? from - 1 : 0);
  const std::optional<uint64_t> found = FindInWindow(window, searchFrom, "\xFF\xD9");
  // An FF D9 ending past `to` is not taken by this feed.
  if (!found || *found + 2 > to) return std::nullopt;
  const uint64_t end = *found + 2;
  if (!IsAlignedEnd(window, end)) return std::nullopt;
  if (hitSector) return end;
  // Outside the hit sector the end is only kept as a candidate; a later block's aligned FF D9
  // overwrites it.
  candidate_ = end;
  return std::nullopt;
}

std::optional<uint64_t> JpegEndFinder::Feed(const ScanWindow& window, uint64_t from, uint64_t to, bool hitSector) {
  to = std::min(to, window.end);
  // Bytes before window.first are no longer held, so feeding starts no earlier than the window's
  // first byte.
  uint64_t offset = std::max(from, window.first);
  while (offset < to) {
    switch (state_) {
      case State::kBroken:
        return FallbackSearch(window, from, to, hitSector);
      case State::kMarkerStart:
        if (*window.At(offset) != kMarkerPrefix) {
          // No advance here: the next pass sees kBroken and hands the range to the fallback.
          LoseStructure(offset);
          break;
        }
        state_ = State::kMarkerCode;
        ++offset;
        break;
      case State::kMarkerCode: {
        const uint8_t code = *window.At(offset);
        if (auto end = OnMarkerCode(window, offset, code)) return end;
        // On a break the offset stays put, so the next pass switches to the fallback.
        if (state_ != State::kBroken) ++offset;
        break;
      }
      case State::kLengthHigh:
        segmentLength_ = static_cast<uint16_t>(*window.At(offset) << 8);
        state_ = State::kLengthLow;
        ++offset;
        break;
      case State::kLengthLow:
        segmentLength_ = static_cast<uint16_t>(segmentLength_ | *window.At(offset));
        if (segmentLength_ < 2) {
          LoseStructure(offset);
          break;
        }
        // The length counts its own two bytes, which are already read: a length of 16 leaves 14
        // bytes to skip.
        skipLeft_ = segmentLength_ - 2u;
        state_ = State::kSkip;
        ++offset;
        break;
      case State::kSkip: {
        // A segment may run past `to`; the remaining skipLeft_ is skipped in later feeds.
        const uint64_t step = std::min(skipLeft_, to - offset);
        offset += step;
        skipLeft_ -= step;
        if (skipLeft_ == 0) state_ = segmentIsScan_ ? State::kEntropy : State::kMarkerStart;
        break;
      }
      case State::kEntropy: {
        const void* prefix = std::memchr(window.At(offset), kMarkerPrefix, static_cast<size_t>(to - offset));
        if (prefix == nullptr) {
          // With no FF in the range, the rest is all scan data and the state stays kEntropy for
          // the next feed.
          offset = to;
          break;
        }
        offset += static_cast<uint64_t>(static_cast<const uint8_t*>(prefix) - window.At(offset)) + 1;
        state_ = State::kEntropyMarker;
        break;
      }
      case State::kEntropyMarker: {
        const uint8_t code = *window.At(offset);
        if (code == 0x00 || IsRestartMarker(code)) {
          state_ = State::kEntropy;  // a stuffed FF, or a restart marker inside the scan
          ++offset;
          break;
        }
        // A marker after the scan: the end of the image, or the tables and
        // the next scan of a progressive picture.
        if (auto end = OnMarkerCode(window, offset, code)) return end;
        if (state_ != State::kBroken) ++offset;
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace pictorix
