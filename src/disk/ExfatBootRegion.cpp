/*
 * Checks that a buffer holds an exFAT main boot sector and reads its volume geometry, then can
 * also check the boot region checksum. ParseExfatBootSector first tests the name, the zeroed
 * legacy block, the boot signature and the size shifts. It then reads the layout fields into a
 * local copy and writes the caller's geometry only after every consistency test passes.
 * ParseExfatBootRegion parses the sector first, because the sector size it yields fixes how many
 * bytes the checksum covers and where the checksum sector lies. ExfatBootChecksum folds the first
 * eleven sectors, and every 32-bit word of the twelfth must repeat that value.
 */
#include "disk/ExfatBootRegion.h"

#include <cstring>

#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr size_t kBootSectorBytes = 512;
// The FAT-style BIOS parameter block, all zeros on exFAT.
constexpr size_t kZeroBlockStart = 11;
constexpr size_t kZeroBlockEnd = 64;
constexpr size_t kVolumeFlagsOffset = 106;
constexpr size_t kPercentInUseOffset = 112;

}  // namespace

bool ParseExfatBootSector(const uint8_t* sector, size_t length, ExfatGeometry& geometry) {
  if (sector == nullptr || length < kBootSectorBytes) return false;
  if (std::memcmp(sector + 3, "EXFAT   ", 8) != 0) return false;
  for (size_t i = kZeroBlockStart; i < kZeroBlockEnd; ++i) {
    if (sector[i] != 0) return false;
  }
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  const uint8_t sectorShift = sector[108];
  const uint8_t clusterShift = sector[109];
  // 512..4096-byte sectors, clusters of at most 32 MiB.
  if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift) return false;
  ExfatGeometry parsed;
  parsed.bytesPerSector = 1u << sectorShift;
  parsed.sectorsPerCluster = 1u << clusterShift;
  parsed.volumeLength = ReadLe64(sector + 72);
  parsed.fatOffset = ReadLe32(sector + 80);
  parsed.fatLength = ReadLe32(sector + 84);
  parsed.clusterHeapOffset = ReadLe32(sector + 88);
  parsed.clusterCount = ReadLe32(sector + 92);
  parsed.rootCluster = ReadLe32(sector + 96);
  parsed.numberOfFats = sector[110];
  if (parsed.numberOfFats != 1 && parsed.numberOfFats != 2) return false;
  if (parsed.fatOffset < 24 || parsed.fatLength == 0 || parsed.clusterCount == 0) return false;
  // Keeps the highest cluster number, clusterCount + 1, at or below 0xFFFFFFF5.
  if (parsed.clusterCount > 0xFFFFFFF5u - 1) return false;
  // The FAT holds an entry for every cluster, and the areas lie in order.
  if (uint64_t{parsed.fatLength} * parsed.bytesPerSector < (uint64_t{parsed.clusterCount} + 2) * 4) return false;
  // This is computed in 64 bits so that fatLength times two FATs cannot wrap before it is compared
  // with clusterHeapOffset.
  const uint64_t fatsEnd = parsed.fatOffset + uint64_t{parsed.fatLength} * parsed.numberOfFats;
  if (parsed.clusterHeapOffset < fatsEnd) return false;
  // For example, a heap at sector 2048 with 1000 clusters of 8 sectors ends at 10048, which must
  // not pass volumeLength.
  const uint64_t heapEnd = parsed.clusterHeapOffset + uint64_t{parsed.clusterCount} * parsed.sectorsPerCluster;
  if (heapEnd > parsed.volumeLength) return false;
  // The root directory must start at a real data cluster, from 2 through clusterCount + 1.
  if (parsed.rootCluster < 2 || parsed.rootCluster > parsed.clusterCount + 1) return false;
  geometry = parsed;
  return true;
}

uint32_t ExfatBootChecksum(const uint8_t* region, uint32_t bytesPerSector) {
  uint32_t checksum = 0;
  const size_t total = size_t{bytesPerSector} * kExfatChecksummedSectors;
  for (size_t i = 0; i < total; ++i) {
    // i counts from the start of the region, so only these three bytes of the first sector are
    // skipped; the same positions in later sectors are summed.
    if (i == kVolumeFlagsOffset || i == kVolumeFlagsOffset + 1 || i == kPercentInUseOffset) continue;
    // This rotates the sum right by one bit and then adds the byte. For example, a sum of 3
    // becomes 0x80000001 plus the byte.
    checksum = ((checksum & 1) != 0 ? 0x80000000u : 0) + (checksum >> 1) + region[i];
  }
  return checksum;
}

bool ParseExfatBootRegion(const uint8_t* region, size_t length, ExfatGeometry& geometry) {
  ExfatGeometry parsed;
  if (!ParseExfatBootSector(region, length, parsed)) return false;
  const size_t sector = parsed.bytesPerSector;
  // The buffer must cover twelve sectors; for example, 4096-byte sectors need 49152 bytes.
  if (length < sector * kExfatBootRegionSectors) return false;
  const uint32_t checksum = ExfatBootChecksum(region, parsed.bytesPerSector);
  const uint8_t* stored = region + sector * kExfatChecksummedSectors;
  // Each 4-byte word of the twelfth sector is compared, which is 128 words for 512-byte sectors;
  // one mismatch rejects the region.
  for (size_t offset = 0; offset + 4 <= sector; offset += 4) {
    if (ReadLe32(stored + offset) != checksum) return false;
  }
  geometry = parsed;
  return true;
}

}  // namespace pictorix
