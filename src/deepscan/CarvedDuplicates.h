#pragma once
// Carved files that are only a second view of a file already found through
// a file system: same first data sector, same type. Searches drop them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/FoundFileRecord.h"

namespace pictorix {

class CarvedDuplicates {
 public:
  // A file-system file whose data starts at absolute sector `firstSector`.
  void Add(uint64_t firstSector, const std::string& name);
  // True when a carved record starts where a file-system file of the same
  // extension starts (a "thm" camera thumbnail counts as a "jpg").
  bool IsDuplicate(const FoundFileRecord& carved);

 private:
  bool sorted_ = true;
  std::vector<std::pair<uint64_t, uint32_t>> starts_;  // sector, extension hash
};

// First data sector (absolute) of a FAT record: the partition start plus the
// data area plus its first cluster's offset; false when it cannot be known.
bool FatFirstDataSector(const FoundFileRecord& record, uint32_t bytesPerSector, uint64_t& sector);

}  // namespace pictorix
