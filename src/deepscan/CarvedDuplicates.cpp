/*
 * Records file-system file data as half-open sector ranges and answers whether a sector falls
 * inside any of them. Add appends ranges and marks the index stale; the first Covers afterwards
 * sorts them and rebuilds the running maximum of their ends. FatFirstDataSector derives a FAT
 * record's absolute first data sector.
 */
#include "deepscan/CarvedDuplicates.h"

#include <algorithm>

namespace pictorix {

void CarvedDuplicates::Add(uint64_t firstSector, uint64_t sectorCount) {
  if (sectorCount == 0) return;
  // The end is exclusive and is clamped to UINT64_MAX when the sum would wrap.
  const uint64_t end = firstSector + sectorCount < firstSector ? UINT64_MAX : firstSector + sectorCount;
  extents_.emplace_back(firstSector, end);
  prepared_ = false;
}

void CarvedDuplicates::Prepare() {
  std::sort(extents_.begin(), extents_.end());
  reach_.resize(extents_.size());
  uint64_t reach = 0;
  for (size_t i = 0; i < extents_.size(); ++i) {
    // reach_[i] is the farthest end among extents 0..i. For example, (10,20),(12,15) gives 20,20,
    // so Covers(16) is true through the first extent.
    reach = std::max(reach, extents_[i].second);
    reach_[i] = reach;
  }
  prepared_ = true;
}

bool CarvedDuplicates::Covers(uint64_t start) {
  if (!prepared_) Prepare();
  // The extents that begin at or before the carved start; one of them holds
  // it when the farthest end among them lies beyond it.
  const auto after = std::upper_bound(extents_.begin(), extents_.end(), std::make_pair(start, UINT64_MAX));
  if (after == extents_.begin()) return false;
  return reach_[static_cast<size_t>(after - extents_.begin()) - 1] > start;
}

bool FatFirstDataSector(const FoundFileRecord& record, uint32_t bytesPerSector, uint64_t& sector) {
  if (record.isDirectory != 0 || bytesPerSector == 0 || record.clusterSize <= 0) return false;
  const uint64_t sectorsPerCluster = static_cast<uint64_t>(record.clusterSize) / bytesPerSector;
  const uint64_t dataArea = record.partitionStart + record.firstDataSector;
  if (record.entryKey == 0) {
    if (dataArea < 32) return false;
    sector = dataArea - 32;
    return true;
  }
  if (record.entryKey < 2 || sectorsPerCluster == 0) return false;
  // Clusters are numbered from 2. With entryKey 3 and 8 sectors per cluster, the result is
  // dataArea+8.
  sector = dataArea + (static_cast<uint64_t>(record.entryKey) - 2) * sectorsPerCluster;
  return true;
}

}  // namespace pictorix
