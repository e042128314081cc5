#pragma once
// Recognises what lies at the start of a partition or image from its first
// bytes: an NTFS or FAT boot sector, an ext-family superblock, or a volume
// locked by full-volume encryption. The predicates only look at the bytes
// they are given: a buffer too short for a test is simply not that file
// system.
#include <cstddef>
#include <cstdint>

namespace pictorix {

// The kind of a target, as the engine factory uses it to pick an engine.
enum class VolumeKind : int {
  kFat = 2,
  kNtfs = 3,
  kExt = 4,
  kNone = 5,
  kExfat = 6,
};

// Bytes read at the partition start for classification.
inline constexpr size_t kVolumeProbeBytes = 16384;
// The ext superblock lies this far into the partition.
inline constexpr size_t kExtSuperblockOffset = 1024;

bool IsNtfsBootSector(const uint8_t* sector, size_t length);
bool IsFatBootSector(const uint8_t* sector, size_t length);
// `superblock` points at the superblock itself (partition start + 1024).
bool IsExtSuperblock(const uint8_t* superblock, size_t length);
bool IsEncryptedVolume(const uint8_t* sector, size_t length);
// An exFAT main boot sector; its boot region checksum is checked as well
// when `length` covers the region's twelve sectors.
bool IsExfatBootSector(const uint8_t* sector, size_t length);

// NTFS first (a sector that passes both tests is NTFS), then exFAT, then FAT, then an ext
// superblock at offset 1024, else none.
VolumeKind ClassifyVolume(const uint8_t* partitionStart, size_t length);

}  // namespace pictorix
