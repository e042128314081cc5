#pragma once
// Whether the first bytes of a found file fit the type its name claims, by
// the signature table of the carving engine.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "disk/SectorSource.h"

namespace pictorix::ntfs {

// True when `bytes` (the file's first sector, or its resident data) fit
// `extension`; an extension the table does not know always fits. `source`,
// `sectorSize` and `startSector` let the test read on from that sector.
bool ContentFitsExtension(const uint8_t* bytes, size_t length, std::string_view extension, SectorSource* source,
                          uint32_t sectorSize, uint64_t startSector);

}  // namespace pictorix::ntfs
