#pragma once
// Geometry of a FAT volume as its boot sector describes it: where the FAT,
// the fixed root region (FAT12/16) and the data clusters lie, and how wide a
// FAT entry is. All sector numbers are relative to the partition start and
// counted in the volume's own sector size.
#include <cstddef>
#include <cstdint>

namespace pictorix {

enum class FatType { kFat12, kFat16, kFat32 };

struct FatVolumeLayout {
  FatType type = FatType::kFat16;
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  uint32_t sectorsPerFat = 0;
  uint32_t rootDirSectors = 0;   // fixed root region; 0 on FAT32
  uint64_t totalSectors = 0;     // as the boot sector gives it
  uint32_t firstDataSector = 0;  // first sector of cluster 2
  uint32_t rootCluster = 0;      // FAT32 root directory cluster; 0 (the fixed region) otherwise
  uint32_t clusterCount = 0;     // data clusters 2 .. clusterCount + 1

  bool IsFat32() const { return type == FatType::kFat32; }
  uint32_t ClusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  uint32_t LastCluster() const { return clusterCount + 1; }
  bool IsDataCluster(uint32_t cluster) const { return cluster >= 2 && cluster <= LastCluster(); }
  // First sector of the fixed root region (FAT12/16).
  uint32_t RootRegionSector() const { return firstDataSector - rootDirSectors; }
  // First sector of a cluster; cluster 0 stands for the fixed root region.
  uint64_t ClusterSector(uint32_t cluster) const {
    if (cluster < 2) return RootRegionSector();
    return firstDataSector + uint64_t{cluster - 2} * sectorsPerCluster;
  }
  // Bytes of one FAT.
  uint64_t FatBytes() const { return uint64_t{sectorsPerFat} * bytesPerSector; }
  // End-of-chain threshold for a (masked) FAT entry.
  uint32_t EndOfChain() const {
    switch (type) {
      case FatType::kFat12: return 0xFF8;
      case FatType::kFat16: return 0xFFF8;
      case FatType::kFat32: return 0x0FFFFFF8;
    }
    return 0xFFF8;
  }
};

// Reads the boot sector at `sector` (at least 512 bytes). FAT32 is the volume
// that says "FAT32   " at offset 82 or has no 16-bit FAT size; otherwise the
// cluster count decides between FAT12 (below 4085) and FAT16. A boot sector
// whose fields cannot describe a FAT volume (sector size not 512..4096, zero
// sectors per cluster, no FAT, no data region) gives kErrorInvalidData.
int ParseFatBootSector(const uint8_t* sector, size_t length, FatVolumeLayout& layout);

}  // namespace pictorix
