/*
 * Classifies the start of a partition by testing its first bytes against each supported file
 * system. Each predicate refuses a null or too-short buffer, then checks fixed signatures and
 * fields that must be nonzero, powers of two or consistent with each other. ClassifyVolume tries
 * the tests in a fixed order, so a buffer that would pass more than one is reported by its first
 * match. The ext test is given the buffer shifted by kExtSuperblockOffset. IsFatBootSector runs
 * IsEncryptedVolume first, so an encrypted volume with a FAT-looking boot sector is not reported
 * as FAT.
 */
#include "disk/FileSystemDetection.h"

#include <cstring>
#include <initializer_list>

#include "disk/ExfatBootRegion.h"
#include "fat/format/FatBootSector.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr size_t kBootSectorBytes = 512;
// The ext fields read below end with the first-inode field at 84.
constexpr size_t kExtSuperblockFieldBytes = 88;
// These cluster-count limits choose which FAT test runs first; counts above the FAT32 limit are
// refused.
constexpr uint32_t kMaxFat16Clusters = 65524;
constexpr uint32_t kMaxFat32Clusters = 0x0FFFFFEF;

bool HasBootSignature(const uint8_t* sector) {
  return sector[kFatBootSignature] == 0x55 && sector[kFatBootSignature + 1] == 0xAA;
}

// Accepts 1, 2, 4 and so on up to 128. Zero would pass the bit test (0 & (0 - 1) is 0), so it is
// excluded explicitly.
bool IsPowerOfTwoUpTo128(uint32_t value) { return value != 0 && value <= 128 && (value & (value - 1)) == 0; }

bool HasText(const uint8_t* bytes, size_t offset, const char* text) {
  return std::memcmp(bytes + offset, text, std::strlen(text)) == 0;
}

// The FAT12/16 test accepts either total-sector field and requires the 16-bit FAT size to be
// nonzero.
bool PassesFat1216Test(const uint8_t* sector) {
  const uint8_t fatCount = sector[kFatBootFatCount];
  const uint16_t totalSectors16 = ReadLe16(sector + kFatBootTotalSectors16);
  const uint32_t totalSectors32 = ReadLe32(sector + kFatBootTotalSectors32);
  return fatCount != 0 && (totalSectors16 != 0 || totalSectors32 != 0) &&
         IsPowerOfTwoUpTo128(sector[kFatBootSectorsPerCluster]) && ReadLe16(sector + kFatBootSectorsPerFat16) != 0 &&
         HasBootSignature(sector);
}

// The FAT32 test requires the type text and nonzero 32-bit total-sector and FAT-size fields.
bool PassesFat32Test(const uint8_t* sector) {
  return HasText(sector, kFatBootFat32TypeText, kFat32TypeText) && sector[kFatBootFatCount] != 0 &&
         ReadLe32(sector + kFatBootTotalSectors32) != 0 && IsPowerOfTwoUpTo128(sector[kFatBootSectorsPerCluster]) &&
         ReadLe32(sector + kFatBootSectorsPerFat32) != 0 && HasBootSignature(sector);
}

}  // namespace

bool IsNtfsBootSector(const uint8_t* sector, size_t length) {
  if (sector == nullptr || length < kBootSectorBytes) return false;
  if (!HasText(sector, 3, "NTFS    ")) return false;
  // A zero sector size would pass "a multiple of 512" but describes no
  // volume that can be read, so it is refused as well.
  const uint16_t bytesPerSector = ReadLe16(sector + 11);
  if (bytesPerSector == 0 || bytesPerSector % 512 != 0) return false;
  if (ReadLe16(sector + 14) != 0) return false;
  if (!IsPowerOfTwoUpTo128(sector[13])) return false;
  if (ReadLe64(sector + 40) == 0) return false;
  // Every listed byte must be zero; offset 21 is not among them.
  for (size_t offset : {16, 17, 18, 19, 20, 22, 23, 32, 33, 34, 35}) {
    if (sector[offset] != 0) return false;
  }
  return HasBootSignature(sector);
}

bool IsEncryptedVolume(const uint8_t* sector, size_t length) {
  if (sector == nullptr) return false;
  // Eleven bytes are enough to hold the eight-byte text at offset 3.
  if (length >= 11 && HasText(sector, 3, "-FVE-FS-")) return true;
  // The signature that an encrypted FAT volume keeps near the end of its
  // boot sector: eight 'x', nineteen FF, then 00 1F 2C.
  constexpr size_t kTrailerOffset = 480;
  constexpr size_t kTrailerBytes = 30;
  // The trailer spans bytes 480 through 509, so a buffer of at least 510 bytes is needed.
  if (length < kTrailerOffset + kTrailerBytes) return false;
  const uint8_t* trailer = sector + kTrailerOffset;
  for (size_t i = 0; i < 8; ++i) {
    if (trailer[i] != 0x78) return false;
  }
  for (size_t i = 8; i < 27; ++i) {
    if (trailer[i] != 0xFF) return false;
  }
  return trailer[27] == 0x00 && trailer[28] == 0x1F && trailer[29] == 0x2C;
}

bool IsFatBootSector(const uint8_t* sector, size_t length) {
  if (sector == nullptr || length < kFatBootSectorBytes) return false;
  if (IsEncryptedVolume(sector, length)) return false;

  // A zero 16-bit FAT size means the 32-bit field is used. For the total, the 32-bit field is
  // preferred and the 16-bit one is the fallback.
  uint32_t fatSize = ReadLe16(sector + kFatBootSectorsPerFat16);
  if (fatSize == 0) fatSize = ReadLe32(sector + kFatBootSectorsPerFat32);
  uint32_t totalSectors = ReadLe32(sector + kFatBootTotalSectors32);
  if (totalSectors == 0) totalSectors = ReadLe16(sector + kFatBootTotalSectors16);

  const uint16_t bytesPerSector = ReadLe16(sector + kFatBootBytesPerSector);
  const uint8_t sectorsPerCluster = sector[kFatBootSectorsPerCluster];
  if (bytesPerSector == 0 || sectorsPerCluster == 0 || bytesPerSector % 512 != 0) return false;

  // The division rounds down; for example, 512 root entries with 512-byte sectors give 32 sectors.
  const uint32_t rootDirSectors = uint32_t{ReadLe16(sector + kFatBootRootEntries)} * 32 / bytesPerSector;
  // Unsigned 32-bit on purpose: a layout whose areas exceed the volume gives
  // a huge count and is refused below.
  const uint32_t clusters = (totalSectors - ReadLe16(sector + kFatBootReservedSectors) -
                             fatSize * sector[kFatBootFatCount] - rootDirSectors) /
                            sectorsPerCluster;

  // Both tests are pure, so either order gives the same result; the count only decides which test
  // runs first.
  if (clusters <= kMaxFat16Clusters) return PassesFat1216Test(sector) || PassesFat32Test(sector);
  if (clusters <= kMaxFat32Clusters) return PassesFat32Test(sector) || PassesFat1216Test(sector);
  return false;
}

bool IsExtSuperblock(const uint8_t* superblock, size_t length) {
  if (superblock == nullptr || length < kExtSuperblockFieldBytes) return false;
  if (ReadLe16(superblock + 56) != 0xEF53) return false;

  const uint32_t inodesCount = ReadLe32(superblock + 0);
  const uint32_t blocksCount = ReadLe32(superblock + 4);
  const uint32_t firstDataBlock = ReadLe32(superblock + 20);
  const uint32_t logBlockSize = ReadLe32(superblock + 24);
  const uint32_t blocksPerGroup = ReadLe32(superblock + 32);
  const uint32_t inodesPerGroup = ReadLe32(superblock + 40);
  const uint32_t firstInode = ReadLe32(superblock + 84);
  if (inodesCount == 0 || blocksCount == 0 || blocksPerGroup == 0 || inodesPerGroup == 0) return false;
  if (firstInode <= 2) return false;

  // Both counts must give the same number of block groups (32-bit arithmetic,
  // as the fields are stored).
  const uint32_t groupsByBlocks = (blocksCount - firstDataBlock - 1) / blocksPerGroup + 1;
  const uint32_t groupsByInodes = (inodesCount - 1) / inodesPerGroup + 1;
  if (groupsByBlocks != groupsByInodes) return false;

  // 1 KiB blocks (log 0) keep the superblock in block 1; larger blocks in block 0.
  const bool oneKiBBlocks = logBlockSize == 0;
  if (firstDataBlock != (oneKiBBlocks ? 1u : 0u)) return false;

  // The first usable inode must lie inside the inode count.
  return firstInode < inodesCount;
}

bool IsExfatBootSector(const uint8_t* sector, size_t length) {
  ExfatGeometry geometry;
  if (!ParseExfatBootSector(sector, length, geometry)) return false;
  // When the buffer covers too few sectors, the boot sector alone decides. A 16384-byte probe
  // covers twelve sectors only for 512- or 1024-byte sectors (6144 or 12288 bytes); 2048-byte
  // sectors would need 24576 bytes.
  if (length < size_t{geometry.bytesPerSector} * kExfatBootRegionSectors) return true;
  return ParseExfatBootRegion(sector, length, geometry);
}

VolumeKind ClassifyVolume(const uint8_t* partitionStart, size_t length) {
  if (IsNtfsBootSector(partitionStart, length)) return VolumeKind::kNtfs;
  if (IsExfatBootSector(partitionStart, length)) return VolumeKind::kExfat;
  if (IsFatBootSector(partitionStart, length)) return VolumeKind::kFat;
  // length must exceed 1024 before the pointer is offset; IsExtSuperblock then needs 88 bytes from
  // there.
  if (partitionStart != nullptr && length > kExtSuperblockOffset &&
      IsExtSuperblock(partitionStart + kExtSuperblockOffset, length - kExtSuperblockOffset)) {
    return VolumeKind::kExt;
  }
  return VolumeKind::kNone;
}

}  // namespace pictorix
