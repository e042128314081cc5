// Length rule of MPEG transport streams: read on while the 188-byte packets
// keep their sync byte; the stream ends at the first packet without it (or
// at a boundary or the limit). The sectors carved are remembered so that the
// type test does not start a new stream inside this one.
#include "carve/BlockScan.h"
#include "carve/LengthRules.h"

namespace pictorix {
namespace {

constexpr uint64_t kPacketBytes = 188;
constexpr uint8_t kSyncByte = 0x47;

}  // namespace

uint64_t LengthTransportStream(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr) return 0;
  const uint32_t sectorSize = state.sectorSize;
  if (sectorSize == 0) return 0;
  // The type test checked every packet that starts in the hit sector; the
  // next one starts after the packet that runs into the first block.
  uint64_t nextPacket = sectorSize - sectorSize % kPacketBytes + kPacketBytes;
  bool lostSync = false;

  BlockScan scan(state, buffer, length, kLimit64GiB, BoundaryRule::kAnyFile);
  while (scan.Next()) {
    const ScanWindow& window = scan.Window();
    const uint64_t fileEnd = scan.FileBytesEnd();
    for (; nextPacket < fileEnd; nextPacket += kPacketBytes) {
      if (nextPacket < window.first) continue;  // not carried over (cannot happen with whole sectors)
      if (*window.At(nextPacket) != kSyncByte) {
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
  const uint64_t result = scan.Result();

  const uint64_t lastSector = state.startSector + (result + sectorSize - 1) / sectorSize - 1;
  state.carvedTsRanges.push_back({state.startSector, lastSector});
  return result;
}

}  // namespace pictorix
