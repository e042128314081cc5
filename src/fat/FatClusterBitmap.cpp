/*
 * Keeps one bit per data cluster and answers two questions from it: whether a cluster is used, and
 * where the next run of free sectors lies for the deep scan. Build or Assign must run first; until
 * then IsUsed is false and NextFreeRange gives no run. Both copy the cluster count, cluster size
 * and data-region start from the layout, so bit k maps to cluster k + 2 at sector firstDataSector
 * + k * sectorsPerCluster.
 */
#include "fat/FatClusterBitmap.h"

#include <algorithm>
#include <utility>

#include "platform/Status.h"

namespace pictorix {

void FatClusterBitmap::Build(FatTable& table, const FatVolumeLayout& layout) {
  clusterCount_ = layout.clusterCount;
  sectorsPerCluster_ = std::max<uint32_t>(1, layout.sectorsPerCluster);
  firstDataSector_ = layout.firstDataSector;
  bits_.assign(static_cast<size_t>((clusterCount_ + 7) / 8), 0);
  auto mark = [this](uint32_t cluster) {
    const uint64_t index = cluster - 2;
    bits_[index / 8] = static_cast<uint8_t>(bits_[index / 8] | (1u << (index % 8)));
  };
  for (uint32_t cluster = 2; cluster <= layout.LastCluster(); ++cluster) {
    uint32_t value = 0;
    if (table.ReadEntry(cluster, value) != kSuccess || value == 0) continue;
    // A non-zero entry marks its own cluster, and a next-cluster value inside the data area marks
    // that cluster too: entry 2 holding 3 sets bits 0 and 1 whatever entry 3 reads.
    mark(cluster);
    if (value < layout.EndOfChain() && layout.IsDataCluster(value)) mark(value);
  }
  loaded_ = true;
}

void FatClusterBitmap::Assign(std::vector<uint8_t> bits, const FatVolumeLayout& layout) {
  clusterCount_ = layout.clusterCount;
  sectorsPerCluster_ = std::max<uint32_t>(1, layout.sectorsPerCluster);
  firstDataSector_ = layout.firstDataSector;
  bits_ = std::move(bits);
  bits_.resize(static_cast<size_t>((clusterCount_ + 7) / 8), 0);
  loaded_ = true;
}

bool FatClusterBitmap::IsUsed(uint32_t cluster) const {
  if (!loaded_ || cluster < 2 || cluster - 2 >= clusterCount_) return false;
  return Bit(cluster - 2);
}

void FatClusterBitmap::NextFreeRange(uint64_t& position, uint64_t& length, uint64_t partitionSectors) const {
  length = 0;
  if (position >= partitionSectors) {
    position = partitionSectors;
    return;
  }
  if (!loaded_) return;
  // Sectors in front of the data region (boot sector, FATs, root region)
  // are never free space: start at the first data cluster.
  const uint64_t relative = position > firstDataSector_ ? position - firstDataSector_ : 0;
  uint64_t index = relative / sectorsPerCluster_;
  if (index >= clusterCount_) return;

  uint64_t free = index;
  while (free < clusterCount_) {
    if (free % 8 == 0 && bits_[free / 8] == 0xFF) {
      free += 8;
      continue;
    }
    if (!Bit(free)) break;
    ++free;
  }
  if (free >= clusterCount_) return;  // no free cluster after the position
  uint64_t end = free;
  while (end < clusterCount_) {
    if (end % 8 == 0 && bits_[end / 8] == 0 && end + 8 <= clusterCount_) {
      end += 8;
      continue;
    }
    if (Bit(end)) break;
    ++end;
  }
  // A position inside a free cluster keeps its offset within that cluster.
  const uint64_t start = free == index ? std::max<uint64_t>(position, firstDataSector_ + index * sectorsPerCluster_)
                                       : firstDataSector_ + free * sectorsPerCluster_;
  const uint64_t runEnd = firstDataSector_ + end * sectorsPerCluster_;
  // With data at sector 100, 4 sectors per cluster and position 110, index is 2; if bits 2 to 4
  // are clear and bit 5 is set, position stays 110 and length is 120 - 110 = 10.
  position = start;
  if (position >= partitionSectors) {
    position = partitionSectors;
    return;
  }
  length = std::min(runEnd, partitionSectors) - position;
}

}  // namespace pictorix
