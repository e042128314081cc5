// Length rules of formats whose header states the file's size: BMP, RIFF
// (AVI, WAV), uncompressed SWF, ASF and ICO. No result reaches past the end
// of the target.
#include <algorithm>
#include <cstring>

#include "carve/BlockScan.h"
#include "carve/ByteMatch.h"
#include "carve/LengthRules.h"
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
  return WithinTarget(state, std::min<uint64_t>(ReadLe32(buffer + 2), kBmpLimit));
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
  static constexpr uint8_t kFilePropertiesGuid[] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                     0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  constexpr size_t kHeaderObjectBytes = 30;
  constexpr size_t kFileSizeAt = 40;
  constexpr size_t kFlagsAt = 88;
  if (buffer == nullptr) return 0;
  const uint64_t oneSector = WithinTarget(state, state.sectorSize);
  if (length <= kHeaderObjectBytes) return oneSector;
  const uint8_t* from = buffer + kHeaderObjectBytes;
  const uint8_t* end = buffer + length;
  const uint8_t* object = std::search(from, end, std::begin(kFilePropertiesGuid), std::end(kFilePropertiesGuid));
  if (object == end || static_cast<size_t>(end - object) < kFlagsAt + 4) return oneSector;
  // A broadcast stream does not know its size.
  if ((ReadLe32(object + kFlagsAt) & 1) != 0) return oneSector;
  return WithinTarget(state, std::min<uint64_t>(ReadLe64(object + kFileSizeAt), kAsfLimit));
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
