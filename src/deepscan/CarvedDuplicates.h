#pragma once
// Carved files that are only a second view of a file already found through
// a file system: the carved data begins inside that file's data, whatever
// either's extension says. Listings, counts and searches leave them out.
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/FoundFileRecord.h"

namespace pictorix {

class CarvedDuplicates {
 public:
  // A file-system file whose data takes `sectorCount` sectors from absolute
  // sector `firstSector` on.
  void Add(uint64_t firstSector, uint64_t sectorCount);
  // True when the carved record's first sector lies inside the data of a
  // file added before.
  bool IsDuplicate(const FoundFileRecord& carved) { return Covers(carved.entrySector); }
  // True when absolute sector `sector` lies inside the data of a file added before.
  bool Covers(uint64_t sector);

 private:
  void Prepare();

  bool prepared_ = true;
  std::vector<std::pair<uint64_t, uint64_t>> extents_;  // first sector, end sector; sorted by first
  std::vector<uint64_t> reach_;  // per extent: the largest end of it and all before it
};

// First data sector (absolute) of a FAT record: the partition start plus the
// data area plus its first cluster's offset; false when it cannot be known.
bool FatFirstDataSector(const FoundFileRecord& record, uint32_t bytesPerSector, uint64_t& sector);

}  // namespace pictorix
