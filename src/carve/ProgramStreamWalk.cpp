// MPEG program streams: pack headers (MPEG-1 or MPEG-2, with their stuffing),
// system headers and PES packets, each sized by its header, up to the
// program end code. A stream without the end code ends after its last whole
// pack or packet. A pack whose clock does not continue the stream's (the
// stale pack of another recording) ends it too.
#include <optional>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kProgramEnd = 0xB9;
constexpr uint8_t kSystemHeader = 0xBB;  // the first code of a sized packet; all above are streams
constexpr uint64_t kMpeg1PackBytes = 12;
constexpr uint64_t kMpeg2PackBytes = 14;

// The longest gap between the clock references of two packs (0.7 s at 90 kHz).
constexpr uint64_t kMaxClockGap = 63000;

struct Pack {
  uint64_t bytes = 0;  // 0: not a pack header
  bool mpeg2 = false;
  uint64_t clock = 0;  // system clock reference, 90 kHz units
};

// The pack header whose first 14 bytes are `pack`.
Pack ParsePack(const uint8_t* pack) {
  const uint64_t b4 = pack[4], b5 = pack[5], b6 = pack[6], b7 = pack[7], b8 = pack[8];
  if ((b4 & 0xC0) == 0x40) {
    const uint64_t clock =
        ((b4 >> 3) & 7) << 30 | (b4 & 3) << 28 | b5 << 20 | (b6 >> 3) << 15 | (b6 & 3) << 13 | b7 << 5 | b8 >> 3;
    return {kMpeg2PackBytes + (pack[13] & 7), true, clock};
  }
  if ((b4 & 0xF0) == 0x20) {
    const uint64_t clock = ((b4 >> 1) & 7) << 30 | b5 << 22 | (b6 >> 1) << 15 | b7 << 7 | b8 >> 1;
    return {kMpeg1PackBytes, false, clock};
  }
  return {};
}

// Whether `next` continues the stream of `previous`: the same kind of pack,
// and a clock that neither goes back nor leaps further than the largest gap
// the standard allows (a pack of another recording left behind does).
bool Continues(const Pack& previous, const Pack& next) {
  return next.mpeg2 == previous.mpeg2 && next.clock >= previous.clock && next.clock - previous.clock <= kMaxClockGap;
}

}  // namespace

WalkResult WalkProgramStream(CarvedFileBytes& bytes) {
  uint64_t at = 0;
  uint64_t lastWhole = 0;
  std::optional<Pack> lastPack;
  while (true) {
    const uint8_t* code = bytes.Get(at, 4);
    if (code == nullptr || code[0] != 0 || code[1] != 0 || code[2] != 1) break;
    uint64_t size = 0;
    if (code[3] == kProgramEnd) {
      return bytes.Finish(WalkOutcome::kEnded, at + 4);
    } else if (code[3] == kPackStart) {
      const uint8_t* header = bytes.Get(at, kMpeg2PackBytes);
      const Pack pack = header == nullptr ? Pack{} : ParsePack(header);
      if (lastPack && !Continues(*lastPack, pack)) break;
      lastPack = pack;
      size = pack.bytes;
    } else if (code[3] >= kSystemHeader) {
      const uint8_t* packet = bytes.Get(at, 6);
      size = packet == nullptr ? 0 : 6 + uint64_t{ReadBe16(packet + 4)};
    }
    if (size == 0 || bytes.Size() - at < size) break;
    at += size;
    lastWhole = at;
  }
  if (lastWhole == 0) return bytes.Finish(WalkOutcome::kUndecided, 0);
  return bytes.Finish(WalkOutcome::kEnded, lastWhole);
}

}  // namespace pictorix
