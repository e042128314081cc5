#pragma once
// Whether the first bytes of a found file fit the type its name claims, by
// the signature table of the carving engine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "disk/SectorSource.h"
#include "ntfs/FileAttributes.h"
#include "ntfs/NtfsVolume.h"

namespace pictorix::ntfs {

// True when `bytes` (the file's first sector, or its resident data) fit
// `extension`; an extension the table does not know always fits. `source`,
// `sectorSize` and `startSector` let the test read on from that sector.
bool ContentFitsExtension(const uint8_t* bytes, size_t length, std::string_view extension, SectorSource* source,
                          uint32_t sectorSize, uint64_t startSector);

// The intact flag of a found file named `name` whose unnamed $DATA is
// `data` (record at `entrySector`): 0 when its resident data are empty, or
// when its resident data or the first sector of its first run contradict
// its extension; 1 otherwise, also whenever that cannot be told.
int CheckFoundContent(const NtfsVolume& volume, const std::string& name, const FileData& data, uint64_t entrySector);

}  // namespace pictorix::ntfs
