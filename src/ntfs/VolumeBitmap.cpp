/*
 * Loads the volume's cluster allocation map from its MFT record, keeping only the map's runs and
 * size, then answers per-cluster questions by reading the map through one cached window. Load sets
 * volume_ last, and ByteAt, IsAllocated and NextFreeRange treat a null volume_ as nothing
 * readable, so Load must succeed before the others give real answers. IsAllocated and FindBit both
 * read through ByteAt, which refills the window when a byte falls outside it. NextFreeRange turns
 * sectors into clusters, calls FindBit twice to find a free stretch and where it ends, and turns
 * the result back into sectors.
 */
#include "ntfs/VolumeBitmap.h"

#include <algorithm>

#include "ntfs/FileAttributes.h"
#include "ntfs/MftRecord.h"
#include "platform/Status.h"

namespace pictorix::ntfs {

// Everything is reset first, so a load that fails leaves the object unloaded instead of still
// pointing at an earlier volume's map.
int VolumeBitmap::Load(const NtfsVolume& volume) {
  volume_ = nullptr;
  runs_.clear();
  windowValid_ = false;
  std::vector<uint8_t> record(volume.BytesPerRecord());
  int status = volume.ReadRecord(kBitmapRecord, record.data());
  if (status != kSuccess) return status;
  FileAttributes attributes(volume, record.data(), record.size(), kBitmapRecord);
  attributes.Load();
  FileData data;
  status = ReadFileData(attributes, true, data);
  if (status != kSuccess) return status;
  // ByteAt reads the map only through cluster runs, so a resident, sizeless or run-less $DATA is
  // reported as having no usable attribute.
  if (data.resident || !data.sizeKnown || data.runs.empty()) return kStatusNoAttribute;
  PlaceRuns(data.runs, volume.TotalClusters(), runs_);
  uint64_t allocated = 0;
  for (const ClusterRun& run : runs_) allocated += run.length * volume.BytesPerCluster();
  // The map's length is the smaller of what its runs cover and its recorded size: two 4096-byte
  // clusters cover 8192 bytes, and a recorded size of 6000 gives bytes_ 6000.
  bytes_ = std::min(allocated, data.size);
  // 6000 bytes hold 48000 bits; on a volume of 40000 clusters clusters_ becomes 40000, so the
  // padding bits past the last cluster are never consulted.
  clusters_ = std::min(bytes_ * 8, volume.TotalClusters());
  if (bytes_ == 0) return kStatusNoAttribute;
  volume_ = &volume;
  uint8_t first = 0;
  // Reading byte 0 proves the first window can be read; on failure volume_ is cleared again so
  // IsLoaded stays false.
  if (!ByteAt(0, first)) {
    volume_ = nullptr;
    return kErrorReadFault;
  }
  return kSuccess;
}

bool VolumeBitmap::ByteAt(uint64_t index, uint8_t& value) {
  if (volume_ == nullptr || index >= bytes_) return false;
  if (!windowValid_ || index < windowStart_ || index >= windowStart_ + window_.size()) {
    // The window stays marked invalid until every overlapping run has been read, so a failed read
    // leaves no half-filled window for the next call to reuse.
    windowValid_ = false;
    // Windows are aligned to kWindowBytes: index 1,500,000 gives windowStart_ 1,048,576.
    windowStart_ = index - index % kWindowBytes;
    // Bytes that no non-sparse run covers keep 0xFF, so their clusters read as allocated.
    window_.assign(static_cast<size_t>(std::min<uint64_t>(kWindowBytes, bytes_ - windowStart_)), 0xFF);
    // Fill the window run by run.
    const uint64_t clusterBytes = volume_->BytesPerCluster();
    uint64_t runStart = 0;  // byte of the map where the run begins
    for (const ClusterRun& run : runs_) {
      const uint64_t runBytes = run.length * clusterBytes;
      // from and to bound the part of this run's byte range that falls inside the window; when
      // from is not below to, the run and the window do not overlap.
      const uint64_t from = std::max(runStart, windowStart_);
      const uint64_t to = std::min(runStart + runBytes, windowStart_ + window_.size());
      if (from < to && !run.IsSparse()) {
        // The run's first cluster on the volume times the cluster size, plus how far into the run
        // the overlap begins, gives the volume byte to read from.
        const uint64_t at = static_cast<uint64_t>(run.lcn) * clusterBytes + (from - runStart);
        if (volume_->ReadBytes(at, window_.data() + (from - windowStart_), static_cast<size_t>(to - from)) !=
            kSuccess) {
          return false;
        }
      }
      runStart += runBytes;
      // Runs follow map order, so once a run ends at or past the window's end, no later run can
      // overlap it.
      if (runStart >= windowStart_ + window_.size()) break;
    }
    windowValid_ = true;
  }
  value = window_[static_cast<size_t>(index - windowStart_)];
  return true;
}

bool VolumeBitmap::IsAllocated(uint64_t cluster) {
  uint8_t byte = 0;
  // A cluster's bit is bit cluster % 8 of byte cluster / 8, lowest bit first: cluster 13 is bit 5
  // of byte 1. Clusters past the map, or an unreadable byte, count as in use.
  if (cluster >= clusters_ || !ByteAt(cluster / 8, byte)) return true;
  return ((byte >> (cluster % 8)) & 1) != 0;
}

uint64_t VolumeBitmap::FindBit(uint64_t cluster, uint64_t limit, bool allocated) {
  // Whole bytes are skipped only from a byte boundary: looking for a free cluster from cluster 16,
  // a byte of 0xFF moves straight on to cluster 24.
  const uint8_t skip = allocated ? 0x00 : 0xFF;  // a byte with no bit of the wanted kind
  while (cluster < limit) {
    uint8_t byte = 0;
    // An unreadable byte counts as used: a search for used clusters stops here, while a search for
    // free ones reports none before limit.
    if (!ByteAt(cluster / 8, byte)) return allocated ? cluster : limit;  // unreadable counts as in use
    if (cluster % 8 == 0 && byte == skip) {
      cluster += 8;
      continue;
    }
    if ((((byte >> (cluster % 8)) & 1) != 0) == allocated) return cluster;
    ++cluster;
  }
  return limit;
}

void VolumeBitmap::NextFreeRange(uint64_t& start, uint64_t& length) {
  length = 0;
  if (volume_ == nullptr) return;
  const uint64_t total = volume_->SectorCount();
  if (start >= total) {
    start = total;
    return;
  }
  // 4096-byte clusters over 512-byte sectors give 8 sectors per cluster.
  const uint64_t perCluster = volume_->BytesPerCluster() / volume_->SourceSectorSize();
  const uint64_t cluster = start / perCluster;
  if (cluster >= clusters_) return;
  const uint64_t freeCluster = FindBit(cluster, clusters_, false);
  if (freeCluster >= clusters_) return;  // nothing free from here on
  const uint64_t usedCluster = FindBit(freeCluster, clusters_, true);
  // When the cluster holding start is itself free, the range begins at start, even mid-cluster;
  // otherwise at the free cluster's first sector. With 8 sectors per cluster and start 19, cluster
  // 2 free gives 19, and a first free cluster 5 gives 40.
  const uint64_t first = freeCluster == cluster ? start : freeCluster * perCluster;
  // usedCluster equals clusters_ when no used cluster follows; the end is then clamped to the
  // volume's sector count.
  const uint64_t end = std::min(usedCluster * perCluster, total);
  // A range that clamping leaves empty yields length 0 and leaves start unchanged.
  if (first >= end) return;
  start = first;
  length = end - first;
}

}  // namespace pictorix::ntfs
