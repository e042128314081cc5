// MP3: an ID3v2 tag by its size, then MPEG audio frames, each stepped over by
// the length its header gives (every frame must keep the first frame's
// version, layer and sample rate), then an APE tag and an ID3v1 tag if they
// follow. The file ends after the last whole frame or tag.
#include <cstring>
#include <optional>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint64_t kId3v2HeaderBytes = 10;
constexpr uint8_t kId3v2HasFooter = 0x10;
constexpr uint64_t kId3v1Bytes = 128;
constexpr uint64_t kApeFooterBytes = 32;
constexpr uint32_t kApeHasHeader = 0x80000000u;
// How far after the ID3v2 tag the first frame may lie (padding some taggers add).
constexpr uint64_t kFirstFrameSearch = 4096;

struct FrameHeader {
  uint8_t version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  uint8_t layer = 0;    // 3 layer I, 2 layer II, 1 layer III
  uint8_t rateIndex = 0;
  uint32_t length = 0;
};

std::optional<FrameHeader> ParseFrameHeader(const uint8_t* h) {
  static constexpr uint16_t kBitrates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
  };
  static constexpr uint32_t kSampleRates[3] = {44100, 48000, 32000};
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  FrameHeader frame;
  frame.version = (h[1] >> 3) & 3;
  frame.layer = (h[1] >> 1) & 3;
  const uint8_t bitrateIndex = h[2] >> 4;
  frame.rateIndex = (h[2] >> 2) & 3;
  if (frame.version == 1 || frame.layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || frame.rateIndex == 3) {
    return std::nullopt;
  }
  const bool mpeg1 = frame.version == 3;
  const int table = mpeg1 ? 3 - frame.layer : (frame.layer == 3 ? 3 : 4);
  const uint32_t bitrate = kBitrates[table][bitrateIndex] * 1000u;
  const uint32_t sampleRate = kSampleRates[frame.rateIndex] >> (mpeg1 ? 0 : frame.version == 2 ? 1 : 2);
  const uint32_t padding = (h[2] >> 1) & 1;
  if (frame.layer == 3) {
    frame.length = (12 * bitrate / sampleRate + padding) * 4;
  } else {
    const uint32_t factor = frame.layer == 1 && !mpeg1 ? 72 : 144;
    frame.length = factor * bitrate / sampleRate + padding;
  }
  return frame;
}

bool SameStream(const FrameHeader& a, const FrameHeader& b) {
  return a.version == b.version && a.layer == b.layer && a.rateIndex == b.rateIndex;
}

// The frame at `at` if it is whole and of the stream of `first` (of any
// stream when `first` is null).
std::optional<FrameHeader> FrameAt(CarvedFileBytes& bytes, uint64_t at, const FrameHeader* first) {
  const uint8_t* header = bytes.Get(at, 4);
  if (header == nullptr) return std::nullopt;
  const auto frame = ParseFrameHeader(header);
  if (!frame || (first != nullptr && !SameStream(*frame, *first))) return std::nullopt;
  if (bytes.Size() - at < frame->length) return std::nullopt;
  return frame;
}

// The first frame in [from, from + kFirstFrameSearch) that another frame of
// the same stream follows.
std::optional<uint64_t> FindFirstFrame(CarvedFileBytes& bytes, uint64_t from) {
  for (uint64_t at = from; at < from + kFirstFrameSearch; ++at) {
    const uint8_t* lead = bytes.Get(at, 1);
    if (lead == nullptr) return std::nullopt;
    if (*lead != 0xFF) continue;
    const auto frame = FrameAt(bytes, at, nullptr);
    if (frame && FrameAt(bytes, at + frame->length, &*frame)) return at;
  }
  return std::nullopt;
}

// The end of a tag that starts at `at` (APE, then ID3v1), or `at` without one.
uint64_t AfterTrailingTags(CarvedFileBytes& bytes, uint64_t at) {
  if (const uint8_t* ape = bytes.Get(at, kApeFooterBytes); ape != nullptr && std::memcmp(ape, "APETAGEX", 8) == 0) {
    const uint64_t size = ReadLe32(ape + 12);  // items and footer
    const bool hasHeader = (ReadLe32(ape + 20) & kApeHasHeader) != 0;
    const uint64_t end = at + size + (hasHeader ? kApeFooterBytes : 0);
    if (size >= kApeFooterBytes && end <= bytes.Size()) at = end;
  }
  if (const uint8_t* tag = bytes.Get(at, kId3v1Bytes); tag != nullptr && std::memcmp(tag, "TAG", 3) == 0) {
    at += kId3v1Bytes;
  }
  return at;
}

}  // namespace

WalkResult WalkMp3(CarvedFileBytes& bytes) {
  uint64_t at = 0;
  if (const uint8_t* id3 = bytes.Get(0, kId3v2HeaderBytes); id3 != nullptr && std::memcmp(id3, "ID3", 3) == 0) {
    const uint64_t size = (uint64_t{id3[6] & 0x7Fu} << 21) | (uint64_t{id3[7] & 0x7Fu} << 14) |
                          (uint64_t{id3[8] & 0x7Fu} << 7) | (id3[9] & 0x7Fu);
    at = kId3v2HeaderBytes + size + ((id3[5] & kId3v2HasFooter) != 0 ? kId3v2HeaderBytes : 0);
  }
  const auto firstAt = FindFirstFrame(bytes, at);
  if (!firstAt) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const FrameHeader first = *FrameAt(bytes, *firstAt, nullptr);
  at = *firstAt;
  while (const auto frame = FrameAt(bytes, at, &first)) at += frame->length;
  return bytes.Finish(WalkOutcome::kEnded, AfterTrailingTags(bytes, at));
}

}  // namespace pictorix
