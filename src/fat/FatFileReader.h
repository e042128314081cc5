#pragma once
// Reads the data of a found FAT file cluster by cluster, from its record
// alone (first cluster, cluster size, size, first data sector, partition
// start) and the volume's chain rule, or (deep scan) the clusters that follow
// the first one on the disk. Never more than the recorded size (or
// a smaller limit) is delivered; a chain that ends early or runs in a circle
// ends the file with a status instead of inventing data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/FoundFileRecord.h"
#include "fat/FatTable.h"
#include "fat/FatVolume.h"

namespace pictorix {

// Clusters larger than this are refused (kErrorClusterTooLarge).
inline constexpr uint64_t kMaxFatClusterBytes = 104'857'600;

// How the cluster after a cluster is found: through the volume's FAT (the
// quick engine), or always the next cluster on the disk (the deep engine,
// which has no FAT it can trust).
enum class FatClusterOrder { kChain, kContiguous };

class FatFileReader {
 public:
  // Reads at most `limit` bytes of the file (its size when larger).
  FatFileReader(FatVolume& volume, const FoundFileRecord& record, uint64_t limit,
                FatClusterOrder order = FatClusterOrder::kChain);

  // 0 when the record can be read: kErrorClusterTooLarge for a cluster above
  // 100 MiB, kErrorInvalidParameter for a cluster size that is not a whole
  // number of sectors.
  int Check() const { return check_; }
  uint64_t Total() const { return total_; }
  uint64_t Remaining() const { return remaining_; }
  bool Done() const { return remaining_ == 0; }

  // The next cluster's bytes (at most what remains). Statuses: kErrorReadFault
  // when no sector arrived, kErrorHandleEof when the chain ends before the size is
  // reached, kErrorInvalidData when it loops, or the read error
  // (kStatusPastEnd once a contiguous file runs past the end of the volume).
  int ReadNext(const uint8_t*& data, size_t& length);

 private:
  FatVolume& volume_;
  uint64_t partitionStart_;
  uint64_t firstDataSector_;
  uint32_t sectorsPerCluster_ = 0;
  uint32_t cluster_;
  FatClusterOrder order_;
  uint64_t total_;
  uint64_t remaining_;
  int check_ = 0;
  int pendingError_ = 0;
  bool started_ = false;
  ChainLoopGuard guard_;
  std::vector<uint8_t> buffer_;
};

}  // namespace pictorix
