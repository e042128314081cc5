#pragma once
// The geometry of a FAT volume as the deep scan works it out without a
// trustworthy boot sector: sectors per cluster and the sector of cluster 2,
// all in the sector size of the scanned target and counted from its first
// sector. Cluster c lies at base + firstDataSector + (c - 2) x
// sectorsPerCluster; clusters below 2 stand for the fixed root region of
// FAT12/16 that lies in front of the data region.
#include <cstdint>

namespace pictorix {

// FAT32 cluster numbers have 28 bits.
inline constexpr uint32_t kFatClusterMask = 0x0FFFFFFF;

struct DeepFatGeometry {
  uint32_t sectorsPerCluster = 0;  // 0: not known
  uint64_t firstDataSector = 0;    // sector of cluster 2, relative to base
  uint64_t base = 0;               // first sector of the scanned area
  // Sectors of the fixed root region in front of the data region; the
  // boot sector gives it, a geometry found from directories assumes the
  // usual 32 (512 entries of 32 bytes in 512-byte sectors).
  uint32_t rootRegionSectors = 32;
  bool fromBootSector = false;
  bool fat32 = false;  // only known from a boot sector

  bool IsKnown() const { return sectorsPerCluster != 0; }
  uint64_t DataStart() const { return base + firstDataSector; }
  // The first sector of a cluster; clusters below 2 give the root region.
  uint64_t ClusterSector(uint32_t cluster) const;
  // The cluster-to-sector rule gives exactly `sector`.
  bool PlacesCluster(uint32_t cluster, uint64_t sector) const;
  // `sector` is the first sector of a data cluster; `cluster` is that one.
  bool ClusterStartingAt(uint64_t sector, uint32_t& cluster) const;
  // The data cluster whose sectors hold `sector`.
  bool ClusterHolding(uint64_t sector, uint32_t& cluster) const;
  // `sector` lies in the fixed root region in front of the data region.
  bool RootRegionHolds(uint64_t sector) const;
  bool SameLayout(const DeepFatGeometry& other) const {
    return sectorsPerCluster == other.sectorsPerCluster && firstDataSector == other.firstDataSector &&
           base == other.base;
  }
};

// A directory's first sector met during the sweep, with the cluster that its
// "." entry names.
struct DeepFatDirectoryStart {
  uint32_t cluster = 0;
  uint64_t sector = 0;
};

// The geometry in which both directory starts lie where their clusters say:
// the higher cluster must lie at the higher sector, the sector distance must
// be a whole multiple 1, 2, 4, ... 128 of the cluster distance, and cluster 2
// must not lie in front of `base`. False when the two starts cannot belong to
// one volume.
bool GeometryFromDirectoryStarts(const DeepFatDirectoryStart& first, const DeepFatDirectoryStart& second, uint64_t base,
                                 DeepFatGeometry& geometry);

}  // namespace pictorix
