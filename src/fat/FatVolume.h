#pragma once
// An opened FAT volume: its sector source, geometry and FAT, with the
// partition's place on the source. Reads are bounds-checked against both the
// partition and the source, in the volume's own sector size.
#include <cstdint>
#include <vector>

#include "disk/SectorSource.h"
#include "fat/FatTable.h"
#include "fat/FatVolumeLayout.h"

namespace pictorix {

struct FatVolume {
  SectorSource source;
  FatVolumeLayout layout;
  FatTable fat;
  uint64_t partitionStart = 0;    // absolute, in layout.bytesPerSector units
  uint64_t partitionSectors = 0;  // in layout.bytesPerSector units
  uint64_t sourceSectors = 0;     // the source's length in layout.bytesPerSector units
  bool ready = false;             // boot sector read and understood

  // Reads `count` sectors at absolute sector `start` into `buffer` (resized
  // to hold them). kStatusPastEnd when the run leaves the partition or the
  // source; kErrorReadFault when fewer sectors arrive (`got` tells how many did).
  int ReadAbsolute(uint64_t start, uint32_t count, std::vector<uint8_t>& buffer, uint32_t& got);
  // The same at a sector relative to the partition start.
  int ReadRelative(uint64_t relative, uint32_t count, std::vector<uint8_t>& buffer, uint32_t& got) {
    return ReadAbsolute(partitionStart + relative, count, buffer, got);
  }
};

}  // namespace pictorix
