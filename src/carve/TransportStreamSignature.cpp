// MPEG transport streams: 188-byte packets that each begin with 0x47. A
// sector is the start of a stream when its packets line up, the 4 KiB that
// begin there line up too, and (while continuations are rejected) the
// stream did not already run through the sector before it and was not
// carved already.
#include "carve/TypeTests.h"

namespace pictorix {
namespace {

constexpr size_t kPacketSize = 188;
constexpr uint8_t kSyncByte = 0x47;
constexpr size_t kLookaheadBytes = 4096;
constexpr size_t kLookaheadPackets = 22;  // packets wholly inside 4096 bytes

bool PacketsLineUp(const uint8_t* bytes, size_t length, size_t packets) {
  for (size_t i = 0; i < packets; ++i) {
    const size_t offset = i * kPacketSize;
    if (offset >= length) break;
    if (bytes[offset] != kSyncByte) return false;
  }
  return true;
}

bool LookaheadLinesUp(CarveState& state) {
  const uint32_t sectorSize = state.sectorSize;
  if (sectorSize == 0) return false;
  const uint32_t sectors = static_cast<uint32_t>((kLookaheadBytes + sectorSize - 1) / sectorSize);
  const uint8_t* bytes = state.ReadSectors(state.currentSector, sectors);
  return bytes != nullptr && PacketsLineUp(bytes, kLookaheadBytes, kLookaheadPackets);
}

// A packet start found in the sector before marks the middle of a stream.
bool ContinuesPreviousSector(CarveState& state, bool& readFailed) {
  readFailed = false;
  // Nothing lies before the first sector of the target.
  if (state.currentSector == 0) return false;
  const uint8_t* previous = state.ReadSectors(state.currentSector - 1, 1);
  if (previous == nullptr) {
    readFailed = true;
    return false;
  }
  const size_t sectorSize = state.sectorSize;
  for (size_t j = 1; j <= sectorSize / kPacketSize; ++j) {
    if (previous[sectorSize - j * kPacketSize] == kSyncByte) return true;
  }
  return false;
}

bool AlreadyCarved(const CarveState& state) {
  for (const SectorRange& range : state.carvedTsRanges) {
    if (range.first <= state.startSector && state.startSector <= range.last) return true;
  }
  return false;
}

}  // namespace

TypeCode TestTransportStream(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < kPacketSize) return TypeCode::kNoMatch;
  if (buffer[0] != kSyncByte || (buffer[1] == 0 && buffer[2] == 0 && buffer[3] == 0)) return TypeCode::kNoMatch;
  if (!PacketsLineUp(buffer, length, length / kPacketSize + 1)) return TypeCode::kNoMatch;
  if (!LookaheadLinesUp(state)) return TypeCode::kNoMatch;
  if (state.tsContinuation) {
    bool readFailed = false;
    if (ContinuesPreviousSector(state, readFailed) || readFailed) return TypeCode::kNoMatch;
    if (AlreadyCarved(state)) return TypeCode::kNoMatch;
  }
  return TypeCode::kTs;
}

}  // namespace pictorix
