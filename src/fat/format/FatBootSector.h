#pragma once
// Where the fields of a FAT boot sector lie (byte offsets from its start, all
// little-endian): one place for the detection of FAT volumes and for the
// volume layout that the FAT engines read.
#include <cstddef>
#include <cstdint>

namespace pictorix {

inline constexpr size_t kFatBootSectorBytes = 512;
inline constexpr size_t kFatBootBytesPerSector = 11;     // 16-bit
inline constexpr size_t kFatBootSectorsPerCluster = 13;  // 8-bit
inline constexpr size_t kFatBootReservedSectors = 14;    // 16-bit
inline constexpr size_t kFatBootFatCount = 16;           // 8-bit
inline constexpr size_t kFatBootRootEntries = 17;        // 16-bit, 0 on FAT32
inline constexpr size_t kFatBootTotalSectors16 = 19;     // 16-bit, 0 when the 32-bit count holds it
inline constexpr size_t kFatBootSectorsPerFat16 = 22;    // 16-bit, 0 on FAT32
inline constexpr size_t kFatBootTotalSectors32 = 32;     // 32-bit
inline constexpr size_t kFatBootSectorsPerFat32 = 36;    // 32-bit (FAT32)
inline constexpr size_t kFatBootRootCluster = 44;        // 32-bit (FAT32)
inline constexpr size_t kFatBootFat32TypeText = 82;      // "FAT32   " (FAT32)
inline constexpr size_t kFatBootSignature = 510;         // 0x55 0xAA
inline constexpr const char* kFat32TypeText = "FAT32   ";

}  // namespace pictorix
