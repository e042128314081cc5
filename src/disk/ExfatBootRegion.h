#pragma once
// The exFAT boot region: the main boot sector's geometry fields and the
// checksum sector that closes the region's first twelve sectors. Positions
// are in the volume's own sectors, relative to the partition start.
#include <cstddef>
#include <cstdint>

namespace pictorix {

struct ExfatGeometry {
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 1;
  uint64_t volumeLength = 0;      // sectors
  uint32_t fatOffset = 0;         // first sector of the first FAT
  uint32_t fatLength = 0;         // sectors of one FAT
  uint32_t clusterHeapOffset = 0; // first sector of cluster 2
  uint32_t clusterCount = 0;      // data clusters 2 .. clusterCount + 1
  uint32_t rootCluster = 0;       // first cluster of the root directory
  uint32_t numberOfFats = 1;

  uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
};

// Sectors of the main boot region that the checksum sector covers (boot
// sector, extended boot sectors, OEM parameters, reserved) and the checksum
// sector itself.
inline constexpr uint32_t kExfatChecksummedSectors = 11;
inline constexpr uint32_t kExfatBootRegionSectors = 12;

// Whether `sector` (at least 512 bytes) is an exFAT main boot sector: the
// "EXFAT   " name, the zeroed BIOS parameter block, the boot signature and
// fields that describe a volume whose areas lie in order inside it.
bool ParseExfatBootSector(const uint8_t* sector, size_t length, ExfatGeometry& geometry);

// The boot region checksum of the first eleven sectors of `region` (the
// volume flags and percent-in-use bytes are left out, as they change).
uint32_t ExfatBootChecksum(const uint8_t* region, uint32_t bytesPerSector);

// A boot sector that parses and whose checksum sector (the twelfth) repeats
// the checksum of the eleven before it. `length` must cover all twelve
// sectors; a shorter buffer is not an exFAT boot region.
bool ParseExfatBootRegion(const uint8_t* region, size_t length, ExfatGeometry& geometry);

}  // namespace pictorix
