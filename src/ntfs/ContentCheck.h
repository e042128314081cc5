#pragma once
// Whether the first bytes of a found file fit the type its name claims, by
// the content check of the carving engine (MatchesExtension, on a carving
// state of its own).
#include <cstddef>
#include <cstdint>
#include <string>

#include "disk/SectorSource.h"
#include "ntfs/FileAttributes.h"
#include "ntfs/NtfsVolume.h"

namespace pictorix::ntfs {

// The intact flag of a found file named `name` whose unnamed $DATA is
// `data` (record at `entrySector`): 0 when its resident data are empty, or
// when its resident data or the first sector of its first run contradict
// its extension; 1 otherwise, also whenever that cannot be told.
int CheckFoundContent(const NtfsVolume& volume, const std::string& name, const FileData& data, uint64_t entrySector);

}  // namespace pictorix::ntfs
