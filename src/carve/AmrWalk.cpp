// AMR speech recordings (the storage format of RFC 4867): the magic line,
// then frames, each a header byte and the speech bits of its mode. Nothing
// marks the last frame, so the recording ends at the first byte that is no
// frame header: one with its padding bits set, the quality bit clear (which
// encoders never write to a file) or a mode that no file holds.
#include <array>
#include <cstring>

#include "carve/StructureWalks.h"

namespace pictorix {
namespace {

constexpr char kNarrowMagic[] = "#!AMR\n";
constexpr char kWideMagic[] = "#!AMR-WB\n";
constexpr uint8_t kNoFrame = 0xFF;

// Bytes after the header byte for each frame type; kNoFrame where a file
// holds none.
constexpr std::array<uint8_t, 16> kNarrowFrameBytes = {12, 13, 15, 17, 19, 20, 26, 31, 5,
                                                       kNoFrame, kNoFrame, kNoFrame, kNoFrame, kNoFrame, kNoFrame, 0};
constexpr std::array<uint8_t, 16> kWideFrameBytes = {17, 23, 32, 36, 40, 46, 50, 58, 60, 5,
                                                     kNoFrame, kNoFrame, kNoFrame, kNoFrame, 0, 0};

}  // namespace

WalkResult WalkAmr(CarvedFileBytes& bytes) {
  const uint8_t* head = bytes.Get(0, sizeof kWideMagic - 1);
  if (head == nullptr) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const bool wide = std::memcmp(head, kWideMagic, sizeof kWideMagic - 1) == 0;
  if (!wide && std::memcmp(head, kNarrowMagic, sizeof kNarrowMagic - 1) != 0) {
    return bytes.Finish(WalkOutcome::kUndecided, 0);
  }
  const std::array<uint8_t, 16>& frameBytes = wide ? kWideFrameBytes : kNarrowFrameBytes;
  uint64_t at = wide ? sizeof kWideMagic - 1 : sizeof kNarrowMagic - 1;
  uint64_t frames = 0;
  while (at < bytes.Size()) {
    const uint8_t* header = bytes.Get(at, 1);
    if (header == nullptr) break;
    const uint8_t type = (*header >> 3) & 0x0F;
    const bool quality = (*header & 0x04) != 0;
    if ((*header & 0x83) != 0 || !quality || frameBytes[type] == kNoFrame) break;
    const uint64_t next = at + 1 + frameBytes[type];
    if (next > bytes.Size()) return bytes.Finish(WalkOutcome::kBroken, at);  // cut off inside a frame
    at = next;
    ++frames;
  }
  if (bytes.Stopped()) return bytes.Finish(WalkOutcome::kStopped, at);
  // A magic line without one frame is no recording worth a file.
  return bytes.Finish(frames == 0 ? WalkOutcome::kUndecided : WalkOutcome::kEnded, at);
}

}  // namespace pictorix
