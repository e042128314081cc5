#pragma once
// One bit per data cluster (bit k for cluster k + 2, least significant bit
// first), set for every cluster the FAT marks as used, and the search for the
// next run of free clusters that the deep scan sweeps.
#include <cstdint>
#include <vector>

#include "fat/FatTable.h"
#include "fat/FatVolumeLayout.h"

namespace pictorix {

class FatClusterBitmap {
 public:
  // Builds the bitmap from the FAT. Entries that cannot be read are left
  // free (the deep scan then looks at those clusters too); an entry naming a
  // cluster outside the volume is ignored.
  void Build(FatTable& table, const FatVolumeLayout& layout);
  // Takes a bitmap in the same form read from the volume itself (exFAT keeps
  // one); missing bytes at its end count as free.
  void Assign(std::vector<uint8_t> bits, const FatVolumeLayout& layout);
  bool IsLoaded() const { return loaded_; }
  bool IsUsed(uint32_t cluster) const;

  // From `position` (sectors from the partition start), the next run of free
  // clusters: position := its first sector, length := its size in sectors
  // (0 when none). The run never reaches past `partitionSectors`.
  void NextFreeRange(uint64_t& position, uint64_t& length, uint64_t partitionSectors) const;

 private:
  bool Bit(uint64_t index) const { return (bits_[index / 8] >> (index % 8)) & 1; }

  std::vector<uint8_t> bits_;
  uint64_t clusterCount_ = 0;
  uint32_t sectorsPerCluster_ = 1;
  uint32_t firstDataSector_ = 0;
  bool loaded_ = false;
};

}  // namespace pictorix
