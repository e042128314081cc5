/*
 * Derives a volume's geometry from its boot sector. It reads the raw fields, rejects values that
 * cannot describe a FAT volume, picks the FAT type, and computes where the data clusters start and
 * how many there are. The cluster count is capped by the FAT's capacity and by the type's maximum.
 * The layout is filled only after every check has passed, so a failure leaves the default layout.
 */
#include "fat/FatVolumeLayout.h"

#include <algorithm>
#include <cstring>

#include "fat/format/FatBootSector.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// These are the largest cluster counts each type can address; a FAT12 volume has at most 4084
// clusters.
constexpr uint32_t kFat12MaxClusters = 4084;
constexpr uint32_t kFat16MaxClusters = 65524;
constexpr uint32_t kFat32MaxClusters = 0x0FFFFFF5;
// A fixed root region whose entry count is missing is taken as the usual 512 entries.
constexpr uint32_t kDefaultRootBytes = 512 * 32;

bool IsSectorSize(uint32_t value) { return value == 512 || value == 1024 || value == 2048 || value == 4096; }

}  // namespace

int ParseFatBootSector(const uint8_t* sector, size_t length, FatVolumeLayout& layout) {
  layout = FatVolumeLayout{};
  if (sector == nullptr || length < kFatBootSectorBytes) return kErrorInvalidData;

  const uint32_t bytesPerSector = ReadLe16(sector + kFatBootBytesPerSector);
  const uint32_t sectorsPerCluster = sector[kFatBootSectorsPerCluster];
  const uint32_t reservedSectors = ReadLe16(sector + kFatBootReservedSectors);
  const uint32_t fatCount = sector[kFatBootFatCount];
  const uint32_t rootEntries = ReadLe16(sector + kFatBootRootEntries);
  const uint32_t totalSectors16 = ReadLe16(sector + kFatBootTotalSectors16);
  const uint32_t sectorsPerFat16 = ReadLe16(sector + kFatBootSectorsPerFat16);
  const uint32_t totalSectors32 = ReadLe32(sector + kFatBootTotalSectors32);
  const uint32_t sectorsPerFat32 = ReadLe32(sector + kFatBootSectorsPerFat32);
  const uint32_t rootCluster32 = ReadLe32(sector + kFatBootRootCluster);

  if (!IsSectorSize(bytesPerSector) || sectorsPerCluster == 0 || reservedSectors == 0 || fatCount == 0) {
    return kErrorInvalidData;
  }
  // Either the type text or a zero 16-bit FAT size marks FAT32, and a FAT32 volume then needs a
  // non-zero 32-bit FAT size.
  const bool fat32 = std::memcmp(sector + kFatBootFat32TypeText, kFat32TypeText, 8) == 0 || sectorsPerFat16 == 0;
  const uint32_t sectorsPerFat = fat32 ? sectorsPerFat32 : sectorsPerFat16;
  if (sectorsPerFat == 0) return kErrorInvalidData;

  uint32_t rootDirSectors = 0;
  if (!fat32) {
    // Each root entry takes 32 bytes, rounded up to whole sectors: 224 entries are 7168 bytes,
    // which is 14 sectors of 512 bytes.
    const uint32_t rootBytes = rootEntries != 0 ? rootEntries * 32 : kDefaultRootBytes;
    rootDirSectors = (rootBytes + bytesPerSector - 1) / bytesPerSector;
  }
  // Example: 1 reserved sector, 2 FATs of 9 sectors and 14 root sectors put the first data sector
  // at 33.
  const uint64_t firstData = uint64_t{reservedSectors} + uint64_t{fatCount} * sectorsPerFat + rootDirSectors;
  const uint64_t total = totalSectors32 != 0 ? totalSectors32 : totalSectors16;
  // The data region must be non-empty, and its start must fit the 32-bit field it is stored in.
  if (firstData >= total || firstData > UINT32_MAX) return kErrorInvalidData;

  // With 2880 total sectors and one sector per cluster, (2880 - 33) / 1 = 2847 clusters, so the
  // type is FAT12.
  uint64_t clusters = (total - firstData) / sectorsPerCluster;
  FatType type = FatType::kFat32;
  if (!fat32) type = clusters <= kFat12MaxClusters ? FatType::kFat12 : FatType::kFat16;
  // Never more clusters than the FAT has entries for, nor than the type allows.
  const uint32_t entryBits = type == FatType::kFat12 ? 12 : type == FatType::kFat16 ? 16 : 32;
  // Here the FAT holds 9 * 512 * 8 / 12 = 3072 entries; minus the reserved entries 0 and 1 that
  // leaves 3070, which caps the 2847 clusters without changing them.
  const uint64_t fatEntries = uint64_t{sectorsPerFat} * bytesPerSector * 8 / entryBits;
  clusters = std::min<uint64_t>(clusters, fatEntries > 2 ? fatEntries - 2 : 0);
  const uint32_t typeLimit = type == FatType::kFat12   ? kFat12MaxClusters
                             : type == FatType::kFat16 ? kFat16MaxClusters
                                                       : kFat32MaxClusters;
  clusters = std::min<uint64_t>(clusters, typeLimit);
  if (clusters == 0) return kErrorInvalidData;

  uint32_t rootCluster = 0;
  if (fat32) {
    rootCluster = rootCluster32;
    // The FAT32 root cluster must be a data cluster, from 2 through clusters + 1.
    if (rootCluster < 2 || rootCluster > clusters + 1) return kErrorInvalidData;
  }

  layout.type = type;
  layout.bytesPerSector = bytesPerSector;
  layout.sectorsPerCluster = sectorsPerCluster;
  layout.reservedSectors = reservedSectors;
  layout.fatCount = fatCount;
  layout.sectorsPerFat = sectorsPerFat;
  layout.rootDirSectors = rootDirSectors;
  layout.totalSectors = total;
  layout.firstDataSector = static_cast<uint32_t>(firstData);
  layout.rootCluster = rootCluster;
  // The cast loses no bits, because clusters was capped at the type limit.
  layout.clusterCount = static_cast<uint32_t>(clusters);
  return kSuccess;
}

}  // namespace pictorix
