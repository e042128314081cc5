#pragma once
// Whether the first sector of a found file agrees with the type its name's
// extension claims; the quick scan's intact flag and its search for the high
// cluster word of deleted FAT32 files both ask this.
#include <cstddef>
#include <cstdint>
#include <string>

#include "disk/SectorSource.h"

namespace pictorix {

// `sector` holds `length` bytes read at absolute sector `sectorNumber` of
// `source`. An extension the signature table does not know passes.
bool FirstSectorMatchesExtension(const uint8_t* sector, size_t length, const std::string& extension,
                                 SectorSource* source, uint32_t sectorSize, uint64_t sectorNumber);

}  // namespace pictorix
