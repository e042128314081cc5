// Length rules of MPEG transport streams, in 188-byte packets or in the
// 192-byte ones of M2TS/MTS (a timecode before each packet): read on while
// the packets keep their sync byte; the stream ends at the first packet
// without it (or at a boundary or the limit). The sectors of a 188-byte
// stream are remembered so that the type test does not start a new stream
// inside it.
#include "carve/BlockScan.h"
#include "carve/LengthRules.h"

namespace pictorix {
namespace {

constexpr uint64_t kPacketBytes = 188;
constexpr uint64_t kM2tsPacketBytes = 192;
constexpr uint64_t kTimecodeBytes = 4;
constexpr uint8_t kSyncByte = 0x47;

// Offset just past the last packet that keeps its sync byte; packets are
// checked from `nextPacket` on, the sync byte lying `syncAt` bytes into each.
uint64_t FollowPackets(CarveState& state, const uint8_t* buffer, size_t length, uint64_t nextPacket,
                       uint64_t packetBytes, uint64_t syncAt) {
  BlockScan scan(state, buffer, length, kLimit64GiB, BoundaryRule::kAnyFile);
  while (scan.Next()) {
    const ScanWindow& window = scan.Window();
    const uint64_t fileEnd = scan.FileBytesEnd();
    bool lostSync = false;
    for (; nextPacket + syncAt < fileEnd; nextPacket += packetBytes) {
      const uint64_t sync = nextPacket + syncAt;
      if (sync < window.first) continue;  // not carried over (cannot happen with whole sectors)
      if (*window.At(sync) != kSyncByte) {
        lostSync = true;
        break;
      }
    }
    if (lostSync) {
      // Nothing after the packet that lost the sync belongs to the stream.
      scan.SetResult(nextPacket);
      break;
    }
    if (!scan.Continue()) break;
  }
  return scan.Result();
}

}  // namespace

uint64_t LengthTransportStream(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  const uint32_t sectorSize = state.sectorSize;
  if (sectorSize == 0) return 0;
  // The type test checked every packet that starts in the hit sector; the
  // next one starts after the packet that runs into the first block.
  const uint64_t nextPacket = sectorSize - sectorSize % kPacketBytes + kPacketBytes;
  const uint64_t result = FollowPackets(state, buffer, length, nextPacket, kPacketBytes, 0);

  const uint64_t lastSector = state.startSector + (result + sectorSize - 1) / sectorSize - 1;
  state.carvedTsRanges.push_back({state.startSector, lastSector});
  return result;
}

uint64_t LengthM2ts(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || state.sectorSize == 0) return 0;
  // The stream repeats its association table with a running timecode: that
  // continues this stream instead of ending it.
  state.inMts = true;
  return FollowPackets(state, buffer, length, 0, kM2tsPacketBytes, kTimecodeBytes);
}

}  // namespace pictorix
