#pragma once
// Recognition of FAT directory data in a sector met anywhere on a disk,
// without any file-system metadata: the deep FAT scan takes such sectors
// apart, and the carver ends a carved file where one begins.
#include <cstddef>
#include <cstdint>

#include "fat/format/FatDirectoryEntry.h"

namespace pictorix {

// The first sector of a directory: a "." entry directly followed by "..".
bool IsDirectoryStartSector(const uint8_t* sector, size_t length);

// Every 32-byte entry of the sector is a plausible directory entry: valid by
// IsValidFatDirEntry, not a repeating byte pattern, long-name pieces that
// lead to their short entry, short entries with a decodable creation time and
// a well-formed 8.3 name. The first entry may not be an end marker (first
// byte 0); a later end marker must be followed by zeros only. Buffers shorter
// than one entry are not directory sectors.
bool IsDirectorySector(const uint8_t* sector, size_t length);

}  // namespace pictorix
