/*
 * Converts between cluster numbers and sector numbers for one geometry, and derives a geometry
 * from two directory starts. Cluster numbers are cut to 28 bits before mapping, and clusters below
 * 2 map to the fixed root region.
 */
#include "fat/DeepFatGeometry.h"

namespace pictorix {
namespace {

// A power of two from 1 to 128; x & (x - 1) is zero only for powers of two.
bool IsClusterSize(uint64_t sectors) { return sectors >= 1 && sectors <= 128 && (sectors & (sectors - 1)) == 0; }

}  // namespace

uint64_t DeepFatGeometry::ClusterSector(uint32_t cluster) const {
  if (cluster < 2) {
    // The root region ends at the data start; when firstDataSector is smaller than the region,
    // base is used so the result never lies in front of the scanned area.
    return firstDataSector >= rootRegionSectors ? DataStart() - rootRegionSectors : base;
  }
  return DataStart() + uint64_t{(cluster & kFatClusterMask) - 2} * sectorsPerCluster;
}

bool DeepFatGeometry::PlacesCluster(uint32_t cluster, uint64_t sector) const {
  return IsKnown() && ClusterSector(cluster) == sector;
}

bool DeepFatGeometry::ClusterStartingAt(uint64_t sector, uint32_t& cluster) const {
  if (!IsKnown() || sector < DataStart()) return false;
  const uint64_t offset = sector - DataStart();
  // A sector inside a cluster is rejected here, while ClusterHolding accepts it.
  if (offset % sectorsPerCluster != 0) return false;
  const uint64_t index = offset / sectorsPerCluster + 2;
  if (index > kFatClusterMask) return false;
  cluster = static_cast<uint32_t>(index);
  return true;
}

bool DeepFatGeometry::ClusterHolding(uint64_t sector, uint32_t& cluster) const {
  if (!IsKnown() || sector < DataStart()) return false;
  const uint64_t index = (sector - DataStart()) / sectorsPerCluster + 2;
  if (index > kFatClusterMask) return false;
  cluster = static_cast<uint32_t>(index);
  return true;
}

bool DeepFatGeometry::RootRegionHolds(uint64_t sector) const {
  return IsKnown() && sector < DataStart() && sector >= ClusterSector(0);
}

bool GeometryFromDirectoryStarts(const DeepFatDirectoryStart& first, const DeepFatDirectoryStart& second, uint64_t base,
                                 DeepFatGeometry& geometry) {
  const DeepFatDirectoryStart& high = first.cluster > second.cluster ? first : second;
  const DeepFatDirectoryStart& low = first.cluster > second.cluster ? second : first;
  if (high.cluster == low.cluster || low.cluster < 2) return false;
  // Clusters lie in ascending order on the disk: a pair whose higher
  // cluster lies at the lower sector belongs to two different volumes.
  if (high.sector <= low.sector) return false;
  const uint64_t clusterDistance = high.cluster - low.cluster;
  const uint64_t sectorDistance = high.sector - low.sector;
  if (sectorDistance % clusterDistance != 0) return false;
  const uint64_t sectorsPerCluster = sectorDistance / clusterDistance;
  if (!IsClusterSize(sectorsPerCluster)) return false;
  // Example: cluster 10 at sector 1100 and cluster 14 at 1132 give 32 / 4 = 8 sectors per cluster,
  // and front = 8 x 8 = 64, so cluster 2 lies at 1036; with base 1000, firstDataSector is 36.
  const uint64_t front = uint64_t{low.cluster - 2} * sectorsPerCluster;
  if (front > low.sector || low.sector - front < base) return false;
  geometry = DeepFatGeometry{};
  geometry.sectorsPerCluster = static_cast<uint32_t>(sectorsPerCluster);
  geometry.firstDataSector = low.sector - front - base;
  geometry.base = base;
  return true;
}

}  // namespace pictorix
