// Length rules of formats whose header states the file's size: BMP, RIFF
// (AVI, WAV), uncompressed SWF, ASF and ICO. No result reaches past the end
// of the target.
#include <algorithm>
#include <cstring>
#include <optional>

#include "carve/BlockScan.h"
#include "carve/ByteMatch.h"
#include "carve/LengthRules.h"
#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint64_t kBmpLimit = kLimit128MiB;
constexpr uint64_t kSwfLimit = kLimit256MiB;
// An ASF header states the size of a whole video; it is bounded like the
// other videos that are read on.
constexpr uint64_t kAsfLimit = kLimit6GiB;
// Further RIFF chunks that an OpenDML AVI appends beyond its first one.
constexpr int kMaxRiffChunks = 1024;

// Bytes some writers add after the pixel array to round the file up.
constexpr uint64_t kBmpTrailingPadding = 4;

// Where the pixel array of a BMP ends by its info header: the data offset
// plus the rows (or, compressed, the stated image size). nullopt when the
// header does not tell.
std::optional<uint64_t> BmpPixelArrayEnd(const uint8_t* buffer, size_t length) {
  constexpr size_t kInfoHeaderAt = 14;
  constexpr uint32_t kInfoHeaderBytes = 40;
  if (length < kInfoHeaderAt + kInfoHeaderBytes || ReadLe32(buffer + 14) < kInfoHeaderBytes) return std::nullopt;
  const uint64_t dataOffset = ReadLe32(buffer + 10);
  const auto width = static_cast<int32_t>(ReadLe32(buffer + 18));
  const auto height = static_cast<int32_t>(ReadLe32(buffer + 22));
  const uint32_t bitsPerPixel = ReadLe16(buffer + 28);
  const uint32_t compression = ReadLe32(buffer + 30);
  const uint64_t imageSize = ReadLe32(buffer + 34);
  if (dataOffset < kInfoHeaderAt + ReadLe32(buffer + 14) || width <= 0 || height == 0) return std::nullopt;
  constexpr uint32_t kRgb = 0;
  constexpr uint32_t kBitFields = 3;
  constexpr uint32_t kAlphaBitFields = 6;
  if (compression != kRgb && compression != kBitFields && compression != kAlphaBitFields) {
    if (imageSize == 0) return std::nullopt;
    return dataOffset + imageSize;
  }
  if (bitsPerPixel == 0 || bitsPerPixel > 32) return std::nullopt;
  const uint64_t rowBytes = (uint64_t(width) * bitsPerPixel + 31) / 32 * 4;
  const uint64_t rows = height < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{height}) : uint64_t(height);
  return dataOffset + rowBytes * rows;
}

// Where the colour profile that a version 5 header may place after the
// pixels ends (0 when there is none).
uint64_t BmpProfileEnd(const uint8_t* buffer, size_t length) {
  constexpr uint32_t kV5HeaderBytes = 124;
  if (length < 14 + kV5HeaderBytes || ReadLe32(buffer + 14) < kV5HeaderBytes) return 0;
  const uint64_t profileOffset = ReadLe32(buffer + 14 + 112);
  if (profileOffset == 0) return 0;
  return 14 + profileOffset + ReadLe32(buffer + 14 + 116);
}

uint64_t WithinTarget(const CarveState& state, uint64_t bytes) {
  return std::min(bytes, state.BytesToTargetEnd(state.startSector));
}

// Reads the 12 bytes at `offset` from the hit sector's first byte; false
// when they cannot be read.
bool ReadBytesAt(CarveState& state, uint64_t offset, uint8_t (&out)[12]) {
  const uint32_t sectorSize = state.sectorSize;
  if (sectorSize < CarveState::kMinSectorSize || sectorSize > CarveState::kMaxSectorSize) return false;
  const uint64_t sector = state.startSector + offset / sectorSize;
  const size_t within = static_cast<size_t>(offset % sectorSize);
  const uint32_t sectors = within + sizeof out > sectorSize ? 2 : 1;
  if (state.BytesToTargetEnd(sector) < uint64_t{sectors} * sectorSize) return false;
  const uint8_t* bytes = state.ReadSectors(sector, sectors);
  if (bytes == nullptr) return false;
  std::memcpy(out, bytes + within, sizeof out);
  return true;
}

// An AVI larger than about 1 GiB continues in "RIFF" chunks of form "AVIX"
// right after the first one; the file ends after the last of them.
uint64_t FollowAvixChunks(CarveState& state, uint64_t end) {
  const uint64_t targetBytes = state.BytesToTargetEnd(state.startSector);
  for (int i = 0; i < kMaxRiffChunks && end < targetBytes; ++i) {
    uint8_t header[12];
    if (!ReadBytesAt(state, end, header)) break;
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "AVIX", 4) != 0) break;
    end += uint64_t{ReadLe32(header + 4)} + 8;
  }
  return end;
}

}  // namespace

uint64_t LengthBmp(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 6) return 0;
  const uint64_t sizeField = ReadLe32(buffer + 2);
  const std::optional<uint64_t> pixelsEnd = BmpPixelArrayEnd(buffer, length);
  uint64_t size = sizeField;
  if (pixelsEnd) {
    // The size field counts only when the header and the pixel array agree
    // with it: a damaged one would take in what follows the picture.
    const uint64_t latest = std::max(*pixelsEnd, BmpProfileEnd(buffer, length)) + kBmpTrailingPadding;
    if (sizeField < *pixelsEnd || sizeField > latest) size = *pixelsEnd;
  }
  return WithinTarget(state, std::min(size, kBmpLimit));
}

uint64_t LengthRiff(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 8) return 0;
  const uint32_t chunkSize = ReadLe32(buffer + 4);
  // A size that cannot even hold the form type is left unset, as by a
  // recording that never finished: the file is read on instead.
  if (chunkSize < 4) {
    BlockScan scan(state, buffer, length, kLimit4GiB, BoundaryRule::kAnyFile);
    while (scan.Next() && scan.Continue()) {
    }
    return scan.Result();
  }
  // The chunk size plus its 8-byte header, without 32-bit overflow.
  uint64_t end = uint64_t{chunkSize} + 8;
  if (HasTextAt(buffer, length, 8, "AVI ")) end = FollowAvixChunks(state, end);
  return WithinTarget(state, end);
}

uint64_t LengthSwf(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 8) return 0;
  // A compressed movie states only its uncompressed length.
  if (buffer[0] != 'F') return WithinTarget(state, state.sectorSize);
  return WithinTarget(state, std::min<uint64_t>(ReadLe32(buffer + 4), kSwfLimit));
}

uint64_t LengthAsf(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  if (auto end = LengthByStructure(state, buffer, length, kAsfLimit, WalkAsf)) return *end;
  // A broadcast stream does not know its size.
  return WithinTarget(state, state.sectorSize);
}

uint64_t LengthIco(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 6) return 0;
  const uint64_t oneSector = WithinTarget(state, state.sectorSize);
  const size_t count = ReadLe16(buffer + 4);
  if (count == 0) return oneSector;
  const size_t directoryEnd = 16 * count + 6;
  const uint8_t* directory = buffer;
  if (length < directoryEnd) {
    // The directory runs past the hit sector: read one block from the hit on.
    const uint32_t sectorSize = state.sectorSize;
    if (sectorSize < CarveState::kMinSectorSize || sectorSize > CarveState::kMaxSectorSize) return oneSector;
    const uint64_t sectors = std::min<uint64_t>(CarveState::kReadBufferBytes / sectorSize,
                                                state.BytesToTargetEnd(state.startSector) / sectorSize);
    if (uint64_t{sectors} * sectorSize < directoryEnd) return oneSector;
    directory = state.ReadSectors(state.startSector, static_cast<uint32_t>(sectors));
    if (directory == nullptr) return oneSector;
  }
  // The images lie back to back: the last one ends the file.
  const uint64_t lastOffset = ReadLe32(directory + directoryEnd - 4);
  const uint64_t lastSize = ReadLe32(directory + directoryEnd - 8);
  return WithinTarget(state, lastOffset + lastSize);
}

}  // namespace pictorix
