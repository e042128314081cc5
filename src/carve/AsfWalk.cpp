// ASF (WMV, WMA): the file-properties object in the header states the file's
// size. A broadcast stream, or one whose stated size is not sane, is walked
// by its top-level objects instead: the header, the data object and the
// index objects, each sized by its own header.
#include <algorithm>
#include <cstring>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

using Guid = uint8_t[16];

constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kData = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kSimpleIndex = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                               0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
constexpr Guid kIndex = {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
constexpr Guid kMediaObjectIndex = {0xF8, 0x03, 0xB1, 0xFE, 0xAD, 0x12, 0x64, 0x4C,
                                    0x84, 0x0F, 0x2A, 0x1D, 0x2F, 0x7A, 0xD4, 0x8C};
constexpr Guid kTimecodeIndex = {0xD0, 0x3F, 0xB7, 0x3C, 0x4A, 0x0C, 0x03, 0x48,
                                 0x95, 0x3D, 0xED, 0xF7, 0xB6, 0x22, 0x8F, 0x0C};

constexpr uint64_t kObjectHeaderBytes = 24;  // GUID and 64-bit size
constexpr uint64_t kHeaderObjectBytes = 30;  // plus object count and two reserved bytes
constexpr uint32_t kMaxHeaderObjects = 1024;
constexpr size_t kFileSizeAt = 40;
constexpr size_t kFlagsAt = 88;
constexpr uint32_t kBroadcast = 1;

bool Is(const uint8_t* guid, const Guid& expected) { return std::memcmp(guid, expected, sizeof expected) == 0; }

bool IsTrailingObject(const uint8_t* guid) {
  return Is(guid, kSimpleIndex) || Is(guid, kIndex) || Is(guid, kMediaObjectIndex) || Is(guid, kTimecodeIndex);
}

// The file size that the header's file-properties object states, or 0.
uint64_t StatedFileSize(CarvedFileBytes& bytes, uint64_t headerSize, uint32_t objects) {
  uint64_t at = kHeaderObjectBytes;
  for (uint32_t i = 0; i < objects && i < kMaxHeaderObjects && headerSize - at >= kObjectHeaderBytes; ++i) {
    const uint8_t* object = bytes.Get(at, kObjectHeaderBytes);
    if (object == nullptr) return 0;
    const uint64_t size = ReadLe64(object + 16);
    if (size < kObjectHeaderBytes || size > headerSize - at) return 0;
    if (Is(object, kFileProperties)) {
      const uint8_t* properties = size >= kFlagsAt + 4 ? bytes.Get(at, kFlagsAt + 4) : nullptr;
      if (properties == nullptr || (ReadLe32(properties + kFlagsAt) & kBroadcast) != 0) return 0;
      return ReadLe64(properties + kFileSizeAt);
    }
    at += size;
  }
  return 0;
}

}  // namespace

WalkResult WalkAsf(CarvedFileBytes& bytes) {
  const uint8_t* header = bytes.Get(0, kHeaderObjectBytes);
  if (header == nullptr) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const uint64_t headerSize = ReadLe64(header + 16);
  if (headerSize < kHeaderObjectBytes) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const uint64_t stated = headerSize <= bytes.Size() ? StatedFileSize(bytes, headerSize, ReadLe32(header + 24)) : 0;
  if (stated > headerSize) {
    // A file larger than the limit or cut off by the target's end is as long as may be read.
    if (stated > bytes.Size()) return bytes.Finish(WalkOutcome::kBroken, bytes.Size());
    return bytes.Finish(WalkOutcome::kEnded, stated);
  }
  if (headerSize > bytes.Size()) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const uint8_t* data = bytes.Get(headerSize, kObjectHeaderBytes);
  if (data == nullptr || !Is(data, kData)) return bytes.Finish(WalkOutcome::kUndecided, 0);
  const uint64_t dataSize = ReadLe64(data + 16);
  // A live broadcast leaves the data object's size unset.
  if (dataSize < kObjectHeaderBytes) return bytes.Finish(WalkOutcome::kUndecided, 0);
  if (bytes.Size() - headerSize < dataSize) return bytes.Finish(WalkOutcome::kBroken, headerSize);
  uint64_t at = headerSize + dataSize;
  while (const uint8_t* object = bytes.Get(at, kObjectHeaderBytes)) {
    const uint64_t size = ReadLe64(object + 16);
    if (!IsTrailingObject(object) || size < kObjectHeaderBytes || bytes.Size() - at < size) break;
    at += size;
  }
  return bytes.Finish(WalkOutcome::kEnded, at);
}

}  // namespace pictorix
