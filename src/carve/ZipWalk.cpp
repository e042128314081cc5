// ZIP archives and the Office Open XML packages built on them: the local
// file headers with their members' data (and data descriptors), then the
// central directory, the ZIP64 records, and the end-of-central-directory
// record with its comment, where the file ends.
#include <algorithm>
#include <cstring>
#include <optional>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint64_t kLocalHeaderBytes = 30;
constexpr uint64_t kCentralHeaderBytes = 46;
constexpr uint64_t kEndRecordBytes = 22;
constexpr uint64_t kZip64LocatorBytes = 20;
constexpr uint64_t kZip64RecordHeadBytes = 12;
constexpr uint16_t kHasDataDescriptor = 0x0008;
constexpr uint32_t kUnknown32 = 0xFFFFFFFF;

bool IsSignature(const uint8_t* bytes, uint8_t a, uint8_t b) {
  return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == a && bytes[3] == b;
}

// The compressed size of a member whose local header defers it to a ZIP64
// extra field; nullopt without one.
// The field holds the sizes the header defers, in the order uncompressed,
// compressed: `sizeDeferred` tells whether the uncompressed one comes first.
std::optional<uint64_t> Zip64CompressedSize(const uint8_t* extra, size_t extraLength, bool sizeDeferred) {
  const size_t offset = sizeDeferred ? 12 : 4;
  for (size_t at = 0; at + 4 <= extraLength;) {
    const uint16_t id = ReadLe16(extra + at);
    const uint16_t size = ReadLe16(extra + at + 2);
    if (id == 0x0001 && size + size_t{4} >= offset + 8 && at + offset + 8 <= extraLength) {
      return ReadLe64(extra + at + offset);
    }
    at += size_t{4} + size;
  }
  return std::nullopt;
}

// Where the data descriptor that follows a member of unknown size ends:
// the first descriptor signature whose compressed size counts the bytes
// from `dataStart` to it. 0 when none is found.
uint64_t EndOfDescribedData(CarvedFileBytes& bytes, uint64_t dataStart) {
  for (uint64_t at = dataStart; bytes.Size() - at >= 16;) {
    size_t available = 0;
    const uint8_t* run = bytes.Span(at, available);
    if (run == nullptr) return 0;
    const auto* found = static_cast<const uint8_t*>(std::memchr(run, 'P', available));
    if (found == nullptr) {
      at += available;
      continue;
    }
    const uint64_t candidate = at + static_cast<uint64_t>(found - run);
    const uint8_t* descriptor = bytes.Size() - candidate >= 24 ? bytes.Get(candidate, 24) : bytes.Get(candidate, 16);
    if (descriptor == nullptr) return 0;
    if (IsSignature(descriptor, 7, 8)) {
      const uint64_t data = candidate - dataStart;
      if (ReadLe32(descriptor + 8) == data) return candidate + 16;
      if (bytes.Size() - candidate >= 24 && ReadLe64(descriptor + 8) == data) return candidate + 24;
    }
    at = candidate + 1;
  }
  return 0;
}

}  // namespace

WalkResult WalkZip(CarvedFileBytes& bytes) {
  uint64_t at = 0;
  while (bytes.Size() - at >= 4) {
    const uint8_t* signature = bytes.Get(at, 4);
    if (signature == nullptr) break;
    if (IsSignature(signature, 3, 4)) {
      if (bytes.Size() - at < kLocalHeaderBytes) break;
      const uint8_t* header = bytes.Get(at, kLocalHeaderBytes);
      if (header == nullptr) break;
      const uint16_t flags = ReadLe16(header + 6);
      uint64_t compressed = ReadLe32(header + 18);
      const uint64_t nameLength = ReadLe16(header + 26);
      const uint64_t extraLength = ReadLe16(header + 28);
      const uint64_t dataStart = at + kLocalHeaderBytes + nameLength + extraLength;
      if (dataStart > bytes.Size()) break;
      if (compressed == kUnknown32) {
        const uint8_t* extra = bytes.Get(at + kLocalHeaderBytes + nameLength, static_cast<size_t>(extraLength));
        const auto size = extra == nullptr ? std::nullopt
                                           : Zip64CompressedSize(extra, static_cast<size_t>(extraLength),
                                                                 ReadLe32(header + 22) == kUnknown32);
        if (!size) break;
        compressed = *size;
      }
      uint64_t next = 0;
      if ((flags & kHasDataDescriptor) != 0 && compressed == 0) {
        next = EndOfDescribedData(bytes, dataStart);
        if (next == 0) break;
      } else {
        if (bytes.Size() - dataStart < compressed) break;
        next = dataStart + compressed;
        if ((flags & kHasDataDescriptor) != 0) {
          // A descriptor of 12 bytes, 16 with its optional signature.
          const uint8_t* descriptor = bytes.Size() - next >= 4 ? bytes.Get(next, 4) : nullptr;
          if (descriptor == nullptr) break;
          next += IsSignature(descriptor, 7, 8) ? 16 : 12;
        }
      }
      at = next;
    } else if (IsSignature(signature, 1, 2)) {
      if (bytes.Size() - at < kCentralHeaderBytes) break;
      const uint8_t* header = bytes.Get(at, kCentralHeaderBytes);
      if (header == nullptr) break;
      at += kCentralHeaderBytes + uint64_t{ReadLe16(header + 28)} + ReadLe16(header + 30) + ReadLe16(header + 32);
    } else if (IsSignature(signature, 5, 5)) {
      const uint8_t* header = bytes.Size() - at >= 6 ? bytes.Get(at, 6) : nullptr;
      if (header == nullptr) break;
      at += 6 + uint64_t{ReadLe16(header + 4)};
    } else if (IsSignature(signature, 6, 6)) {
      const uint8_t* header = bytes.Size() - at >= kZip64RecordHeadBytes ? bytes.Get(at, kZip64RecordHeadBytes) : nullptr;
      if (header == nullptr) break;
      const uint64_t size = ReadLe64(header + 4);
      if (size > bytes.Size()) break;
      at += kZip64RecordHeadBytes + size;
    } else if (IsSignature(signature, 6, 7)) {
      at += kZip64LocatorBytes;
    } else if (IsSignature(signature, 5, 6)) {
      if (bytes.Size() - at < kEndRecordBytes) break;
      const uint8_t* record = bytes.Get(at, kEndRecordBytes);
      if (record == nullptr) break;
      const uint64_t end = at + kEndRecordBytes + ReadLe16(record + 20);
      if (end > bytes.Size()) break;
      return bytes.Finish(WalkOutcome::kEnded, end);
    } else {
      break;
    }
    if (at > bytes.Size()) break;
  }
  if (at == 0) return bytes.Finish(WalkOutcome::kUndecided, 0);
  return bytes.Finish(WalkOutcome::kBroken, std::min(at, bytes.Size()));
}

}  // namespace pictorix
