#pragma once
// Access to the first File Allocation Table of a volume through one window
// of at most 16 MiB, reloaded when a wanted entry lies outside it, and the
// rule that gives the cluster after a cluster: live chains follow the FAT; a
// free cluster (as a deleted file's clusters are) continues into the next
// cluster while that one is free too.
#include <cstdint>
#include <vector>

#include "disk/SectorSource.h"
#include "fat/FatVolumeLayout.h"

namespace pictorix {

class FatTable {
 public:
  static constexpr uint32_t kWindowBytes = 16 * 1024 * 1024;

  // Binds the table to `source` and loads the first window. `fatStart` is the
  // absolute sector of the first FAT; `sourceSectors` is the source's length
  // in the volume's sector size (reads never reach past it). The status of
  // the first load is returned, but the table stays usable: a later entry
  // read retries the load.
  int Open(SectorSource* source, const FatVolumeLayout& layout, uint64_t fatStart, uint64_t sourceSectors);
  void Close();
  bool IsOpen() const { return source_ != nullptr; }

  // The raw entry of `cluster` (FAT32: low 28 bits). kErrorInvalidParameter
  // for an entry outside the FAT; kErrorReadFault when its sector could not
  // be read.
  int ReadEntry(uint32_t cluster, uint32_t& value);

  // The cluster after `cluster`; 0 when the chain ends (end-of-chain mark, a
  // value outside the data clusters, or a free cluster followed by an
  // allocated one). `throughFreeRun` tells that the step was taken by the
  // free-cluster rule rather than by a FAT link.
  int NextCluster(uint32_t cluster, uint32_t& next, bool* throughFreeRun = nullptr);

 private:
  int LoadWindow(uint64_t firstFatSector);

  SectorSource* source_ = nullptr;
  FatVolumeLayout layout_;
  uint64_t fatStart_ = 0;
  uint64_t sourceSectors_ = 0;
  std::vector<uint8_t> window_;
  uint64_t windowSector_ = 0;      // first FAT sector held, as an index into the FAT
  uint64_t windowValidBytes_ = 0;  // bytes of the window that hold FAT data
};

// Detects a cluster chain that runs in a circle (Brent's method): feed it the
// clusters of a chain in order; Visit answers true once a cluster repeats a
// cycle. Constant memory, whatever the chain's length.
class ChainLoopGuard {
 public:
  bool Visit(uint32_t cluster) {
    if (!started_) {
      started_ = true;
      saved_ = cluster;
      return false;
    }
    if (cluster == saved_) return true;
    if (++steps_ == power_) {
      saved_ = cluster;
      power_ *= 2;
      steps_ = 0;
    }
    return false;
  }

 private:
  bool started_ = false;
  uint32_t saved_ = 0;
  uint64_t power_ = 1;
  uint64_t steps_ = 0;
};

}  // namespace pictorix
