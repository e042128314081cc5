// FLAC: the "fLaC" marker, metadata blocks (each a 4-byte header with its
// length, the last one flagged), then audio frames. A frame has no length of
// its own: it starts with a sync code and a header checked by CRC-8, and ends
// with a CRC-16 over the whole frame. A frame ends where that CRC-16 holds
// and the next frame's header follows; the last one where it holds and the
// samples counted reach the stream's total (the place nearest to the size
// the stream's bytes per sample predict, should the CRC hold twice).
#include <algorithm>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint64_t kMarkerBytes = 4;
constexpr uint64_t kBlockHeaderBytes = 4;
constexpr uint64_t kStreamInfoBytes = 34;
constexpr uint64_t kMaxFrameHeaderBytes = 16;
// A frame's size when the stream information does not bound it: the
// largest block (65535 samples of 8 channels of 32 bits) uncompressed.
constexpr uint64_t kMaxFrameBytes = 2u << 20;
constexpr uint32_t kMaxMetadataBlocks = 1024;

uint8_t Crc8(const uint8_t* bytes, size_t count) {
  uint8_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
  }
  return crc;
}

uint16_t Crc16Step(uint16_t crc, uint8_t byte) {
  crc ^= static_cast<uint16_t>(byte << 8);
  for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
  return crc;
}

// The samples of the frame whose header lies in `header` (up to
// kMaxFrameHeaderBytes readable bytes), or 0 when it is no valid header.
uint32_t FrameSamples(const uint8_t* header, size_t count) {
  if (count < 6 || header[0] != 0xFF || (header[1] & 0xFE) != 0xF8) return 0;
  const uint8_t sizeCode = header[2] >> 4;
  const uint8_t rateCode = header[2] & 0x0F;
  const uint8_t channels = header[3] >> 4;
  const uint8_t depthCode = (header[3] >> 1) & 0x07;
  if (sizeCode == 0 || rateCode == 15 || channels > 10 || depthCode == 3 || (header[3] & 1) != 0) return 0;
  // The frame or sample number, UTF-8 coded in one to seven bytes.
  size_t at = 4;
  int extra = 0;
  if ((header[at] & 0x80) == 0) {
    extra = 0;
  } else if ((header[at] & 0xE0) == 0xC0) {
    extra = 1;
  } else if ((header[at] & 0xF0) == 0xE0) {
    extra = 2;
  } else if ((header[at] & 0xF8) == 0xF0) {
    extra = 3;
  } else if ((header[at] & 0xFC) == 0xF8) {
    extra = 4;
  } else if ((header[at] & 0xFE) == 0xFC) {
    extra = 5;
  } else if (header[at] == 0xFE) {
    extra = 6;
  } else {
    return 0;
  }
  ++at;
  for (int i = 0; i < extra; ++i, ++at) {
    if (at >= count || (header[at] & 0xC0) != 0x80) return 0;
  }
  uint32_t samples = 0;
  if (sizeCode == 1) {
    samples = 192;
  } else if (sizeCode <= 5) {
    samples = 576u << (sizeCode - 2);
  } else if (sizeCode == 6) {
    if (at + 1 > count) return 0;
    samples = uint32_t{header[at]} + 1;
    at += 1;
  } else if (sizeCode == 7) {
    if (at + 2 > count) return 0;
    samples = ((uint32_t{header[at]} << 8) | header[at + 1]) + 1;
    at += 2;
  } else {
    samples = 256u << (sizeCode - 8);
  }
  if (rateCode == 12) at += 1;
  if (rateCode == 13 || rateCode == 14) at += 2;
  if (at >= count || Crc8(header, at) != header[at]) return 0;
  return samples;
}

// The frame header at `offset`, if one is there: its samples, else 0.
uint32_t FrameAt(CarvedFileBytes& bytes, uint64_t offset) {
  if (bytes.Size() - std::min(offset, bytes.Size()) < 6) return 0;
  const auto count = static_cast<size_t>(std::min<uint64_t>(kMaxFrameHeaderBytes, bytes.Size() - offset));
  const uint8_t* header = bytes.Get(offset, count);
  return header == nullptr ? 0 : FrameSamples(header, count);
}

struct StreamInfo {
  uint64_t minFrame = 0;
  uint64_t maxFrame = 0;
  uint64_t totalSamples = 0;  // 0: not known
};

}  // namespace

WalkResult WalkFlac(CarvedFileBytes& bytes) {
  const uint8_t* info = bytes.Get(kMarkerBytes + kBlockHeaderBytes, kStreamInfoBytes);
  if (info == nullptr) return bytes.Finish(WalkOutcome::kUndecided, 0);
  StreamInfo stream;
  stream.minFrame = (uint64_t{info[4]} << 16) | (uint64_t{info[5]} << 8) | info[6];
  stream.maxFrame = (uint64_t{info[7]} << 16) | (uint64_t{info[8]} << 8) | info[9];
  stream.totalSamples = (uint64_t{info[13]} & 0x0F) << 32 | ReadBe32(info + 14);
  const uint64_t maxFrame = stream.maxFrame != 0 ? stream.maxFrame : kMaxFrameBytes;

  // The metadata blocks.
  uint64_t at = kMarkerBytes;
  bool last = false;
  for (uint32_t blocks = 0; !last; ++blocks) {
    const uint8_t* header = bytes.Get(at, kBlockHeaderBytes);
    if (header == nullptr || blocks == kMaxMetadataBlocks || (header[0] & 0x7F) == 127) {
      return bytes.Finish(WalkOutcome::kBroken, blocks == 0 ? kMarkerBytes : at);
    }
    last = (header[0] & 0x80) != 0;
    const uint64_t size = (uint64_t{header[1]} << 16) | (uint64_t{header[2]} << 8) | header[3];
    if (bytes.Size() - at < kBlockHeaderBytes + size) return bytes.Finish(WalkOutcome::kBroken, at);
    at += kBlockHeaderBytes + size;
  }

  // The frames.
  uint64_t samples = 0;
  uint64_t audioBytes = 0;
  uint32_t frameSamples = FrameAt(bytes, at);
  if (frameSamples == 0) return bytes.Finish(WalkOutcome::kBroken, at);
  while (frameSamples != 0) {
    const bool isLast = stream.totalSamples != 0 && samples + frameSamples >= stream.totalSamples;
    // Bytes per sample so far predict the last frame's size.
    const uint64_t predicted = samples == 0 ? 0 : audioBytes * frameSamples / samples;
    const uint64_t searchEnd = std::min(bytes.Size(), at + maxFrame);
    uint16_t crc = 0;
    uint64_t end = 0;
    uint32_t nextSamples = 0;
    const uint8_t* run = nullptr;  // bytes [runFirst, runEnd) of the file
    uint64_t runFirst = 0;
    uint64_t runEnd = 0;
    bool candidateBefore = false;  // the checksum was zero one byte earlier
    for (uint64_t offset = at; offset < searchEnd; ++offset) {
      if (offset >= runEnd || offset < runFirst) {
        size_t available = 0;
        run = bytes.Span(offset, available);
        if (run == nullptr) return bytes.Finish(WalkOutcome::kBroken, at);
        runFirst = offset;
        runEnd = offset + available;
      }
      const uint8_t byte = run[offset - runFirst];
      crc = Crc16Step(crc, byte);
      const uint64_t candidate = offset + 1;
      const bool wasCandidate = candidateBefore;
      candidateBefore = crc == 0;
      if (crc != 0 || candidate - at < std::max<uint64_t>(stream.minFrame, 8)) continue;
      // A zero byte after an end keeps the checksum at zero: zeros that
      // follow a frame (the slack of its cluster) are not part of it.
      if (byte == 0 && wasCandidate) continue;
      if (isLast) {
        // Keep the candidate nearest the predicted size.
        const auto distance = [predicted, at](uint64_t e) {
          const uint64_t size = e - at;
          return size > predicted ? size - predicted : predicted - size;
        };
        if (end == 0 || distance(candidate) < distance(end)) end = candidate;
        continue;
      }
      // Another frame must follow. Reading its header may move the window.
      nextSamples = FrameAt(bytes, candidate);
      runEnd = 0;
      if (nextSamples != 0) {
        end = candidate;
        break;
      }
    }
    if (end == 0) return bytes.Finish(WalkOutcome::kBroken, at);
    audioBytes += end - at;
    samples += frameSamples;
    at = end;
    if (isLast) return bytes.Finish(WalkOutcome::kEnded, at);
    frameSamples = nextSamples;
  }
  return bytes.Finish(WalkOutcome::kBroken, at);
}

}  // namespace pictorix
