// PNG and GIF: both are a run of self-sized parts up to a closing one.
#include <algorithm>
#include <array>
#include <cstring>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint64_t kPngSignatureBytes = 8;
constexpr uint64_t kPngChunkOverhead = 12;  // length, type, checksum
constexpr uint32_t kPngMaxChunkLength = 0x7FFFFFFF;

// The CRC-32 that PNG chunks carry (polynomial EDB88320).
class PngCrc {
 public:
  PngCrc() {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table_[n] = c;
    }
  }
  uint32_t Update(uint32_t crc, const uint8_t* data, size_t length) const {
    for (size_t i = 0; i < length; ++i) crc = table_[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
  }

 private:
  std::array<uint32_t, 256> table_{};
};

bool IsChunkTypeByte(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether the chunk's type and data at `chunk` match the checksum after them.
bool ChunkChecksumHolds(CarvedFileBytes& bytes, uint64_t chunk, uint32_t length) {
  static const PngCrc crc;
  uint32_t value = 0xFFFFFFFFu;
  uint64_t at = chunk + 4;
  uint64_t left = uint64_t{length} + 4;  // type and data
  while (left > 0) {
    size_t available = 0;
    const uint8_t* span = bytes.Span(at, available);
    if (span == nullptr) return false;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(available, left));
    value = crc.Update(value, span, count);
    at += count;
    left -= count;
  }
  const uint8_t* stored = bytes.Get(at, 4);
  return stored != nullptr && ReadBe32(stored) == (value ^ 0xFFFFFFFFu);
}

// Sub-blocks (a length byte, then that many bytes) up to the empty one;
// returns the offset after it, or 0 when they run past the readable bytes.
uint64_t SkipSubBlocks(CarvedFileBytes& bytes, uint64_t at) {
  while (true) {
    const uint8_t* length = bytes.Get(at, 1);
    if (length == nullptr) return 0;
    at += 1u + *length;
    if (*length == 0) return at;
    if (at > bytes.Size()) return 0;
  }
}

}  // namespace

WalkResult WalkPng(CarvedFileBytes& bytes) {
  uint64_t at = kPngSignatureBytes;
  uint64_t lastWhole = kPngSignatureBytes;
  bool sawHeader = false;
  while (true) {
    const uint8_t* header = bytes.Get(at, 8);
    if (header == nullptr) break;
    const uint32_t length = ReadBe32(header);
    if (length > kPngMaxChunkLength || !std::all_of(header + 4, header + 8, IsChunkTypeByte)) break;
    if (!sawHeader && std::memcmp(header + 4, "IHDR", 4) != 0) break;
    const bool isEnd = std::memcmp(header + 4, "IEND", 4) == 0;
    if (bytes.Size() - at < kPngChunkOverhead + length || !ChunkChecksumHolds(bytes, at, length)) break;
    sawHeader = true;
    at += kPngChunkOverhead + length;
    lastWhole = at;
    if (isEnd) return bytes.Finish(WalkOutcome::kEnded, at);
  }
  if (!sawHeader) return bytes.Finish(WalkOutcome::kUndecided, 0);
  return bytes.Finish(WalkOutcome::kBroken, lastWhole);
}

WalkResult WalkGif(CarvedFileBytes& bytes) {
  constexpr uint64_t kScreenDescriptorEnd = 13;  // signature, version, logical screen descriptor
  constexpr uint8_t kExtension = 0x21;
  constexpr uint8_t kImage = 0x2C;
  constexpr uint8_t kTrailer = 0x3B;
  constexpr uint8_t kHasColourTable = 0x80;
  const uint8_t* screen = bytes.Get(0, kScreenDescriptorEnd);
  if (screen == nullptr) return bytes.Finish(WalkOutcome::kUndecided, 0);
  uint64_t at = kScreenDescriptorEnd;
  if ((screen[10] & kHasColourTable) != 0) at += 3u << ((screen[10] & 7) + 1);
  if (at > bytes.Size()) return bytes.Finish(WalkOutcome::kBroken, kScreenDescriptorEnd);
  uint64_t lastWhole = at;
  uint64_t lastBlock = at;  // start of the last block walked
  while (true) {
    const uint8_t* introducer = bytes.Get(at, 1);
    if (introducer == nullptr) break;
    uint64_t next = 0;
    if (*introducer == kTrailer) {
      return bytes.Finish(WalkOutcome::kEnded, at + 1);
    } else if (*introducer == kExtension) {
      next = SkipSubBlocks(bytes, at + 2);  // after the label
    } else if (*introducer == kImage) {
      const uint8_t* descriptor = bytes.Get(at, 10);
      if (descriptor == nullptr) break;
      uint64_t data = at + 10;
      if ((descriptor[9] & kHasColourTable) != 0) data += 3u << ((descriptor[9] & 7) + 1);
      const uint8_t* codeSize = bytes.Get(data, 1);
      if (codeSize == nullptr || *codeSize < 1 || *codeSize > 11) break;
      next = SkipSubBlocks(bytes, data + 1);
    }
    if (next == 0) break;
    lastBlock = at;
    at = next;
    lastWhole = at;
  }
  // Sub-blocks hold no check of their own: bytes that took the place of a
  // cut-off picture's last block show only where the next block should have
  // begun. Media are overwritten in whole sectors, so that block ends at the
  // start of the sector where the break showed.
  if (lastWhole > lastBlock) {
    const uint64_t sectorStart = at / bytes.SectorSize() * bytes.SectorSize();
    lastWhole = std::max(lastBlock, std::min(lastWhole, sectorStart));
  }
  return bytes.Finish(WalkOutcome::kBroken, lastWhole);
}

}  // namespace pictorix
