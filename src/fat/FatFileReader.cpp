/*
 * Streams one found file a cluster per call. The constructor validates the cluster size taken from
 * the record. ReadNext reads the first cluster on its first call, then steps either through the
 * FAT chain or in disk order. Reads stop at the recorded size or at the caller's limit.
 */
#include "fat/FatFileReader.h"

#include <algorithm>

#include "platform/Status.h"

namespace pictorix {

FatFileReader::FatFileReader(FatVolume& volume, const FoundFileRecord& record, uint64_t limit, FatClusterOrder order)
    : volume_(volume),
      partitionStart_(record.partitionStart),
      firstDataSector_(record.firstDataSector),
      cluster_(static_cast<uint32_t>(record.entryKey)),
      order_(order),
      total_(std::min(static_cast<uint64_t>(record.size), limit)),
      remaining_(total_) {
  const uint32_t sectorSize = volume_.layout.bytesPerSector;
  if (record.clusterSize > 0 && static_cast<uint64_t>(record.clusterSize) > kMaxFatClusterBytes) {
    check_ = kErrorClusterTooLarge;
  } else if (!volume_.ready || record.clusterSize <= 0 || sectorSize == 0 ||
             static_cast<uint32_t>(record.clusterSize) % sectorSize != 0) {
    check_ = kErrorInvalidParameter;
  } else {
    sectorsPerCluster_ = static_cast<uint32_t>(record.clusterSize) / sectorSize;
  }
  // The first cluster is recorded so that a chain leading back to it counts as a loop.
  guard_.Visit(cluster_);
}

int FatFileReader::ReadNext(const uint8_t*& data, size_t& length) {
  data = nullptr;
  length = 0;
  if (check_ != kSuccess) return check_;
  if (pendingError_ != kSuccess) return pendingError_;
  if (remaining_ == 0) return kSuccess;
  if (started_ && order_ == FatClusterOrder::kContiguous) {
    // Stops before the increment would wrap to 0.
    if (cluster_ == UINT32_MAX) return kErrorHandleEof;
    ++cluster_;
  } else if (started_) {
    uint32_t next = 0;
    int status = volume_.fat.NextCluster(cluster_, next);
    if (status != kSuccess) return status;
    if (next == 0) return kErrorHandleEof;
    if (guard_.Visit(next)) return kErrorInvalidData;
    cluster_ = next;
  }
  started_ = true;
  if (cluster_ < 2) return kErrorHandleEof;  // no first cluster, yet bytes to read
  // With partition start 2048, data start 100, cluster 5 and 8 sectors per cluster, this gives
  // sector 2048 + 100 + 24 = 2172.
  const uint64_t sector = partitionStart_ + firstDataSector_ + uint64_t{cluster_ - 2} * sectorsPerCluster_;
  uint32_t got = 0;
  int status = volume_.ReadAbsolute(sector, sectorsPerCluster_, buffer_, got);
  if (status != kSuccess) {
    if (got == 0) return status;
    pendingError_ = status;  // hand over what arrived; the next call reports the failure
  }
  // The last cluster is cut to what remains: a 5000-byte file in 4096-byte clusters yields 4096
  // bytes, then 904.
  length = static_cast<size_t>(std::min<uint64_t>(uint64_t{got} * volume_.layout.bytesPerSector, remaining_));
  data = buffer_.data();
  remaining_ -= length;
  return kSuccess;
}

}  // namespace pictorix
