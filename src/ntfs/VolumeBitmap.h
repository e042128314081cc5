#pragma once
// The volume's cluster allocation map ($Bitmap, MFT record 6): one bit per
// cluster, set when the cluster is in use. It is read on demand through a
// window of at most 1 MiB, so a volume of many terabytes costs no more
// memory than a small one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ntfs/DataRuns.h"
#include "ntfs/NtfsVolume.h"

namespace pictorix::ntfs {

class VolumeBitmap {
 public:
  static constexpr size_t kWindowBytes = 1024 * 1024;

  // Finds $Bitmap's runs and size and reads its first window: 0, the read
  // error, kStatusNoFileSignature / kErrorInvalidData for a damaged record
  // 6, kStatusNoAttribute without a usable $DATA.
  int Load(const NtfsVolume& volume);
  bool IsLoaded() const { return volume_ != nullptr; }
  // Clusters the map describes (its bits, capped at the volume's clusters).
  uint64_t ClusterCount() const { return clusters_; }

  // From `start` (source sectors from the partition start), the next run of
  // free clusters: `start` moves to its first sector and `length` is its
  // size in sectors, clamped to the volume. With no free cluster left,
  // `start` stays and `length` is 0; a start at or past the end of the
  // volume becomes the end with length 0.
  void NextFreeRange(uint64_t& start, uint64_t& length);

  // Whether a cluster is in use; a cluster the map cannot tell (outside it,
  // or unreadable) counts as in use.
  bool IsAllocated(uint64_t cluster);

 private:
  // The byte of the map holding `cluster`'s bit; false when unreadable.
  bool ByteAt(uint64_t index, uint8_t& value);
  // First cluster at or after `cluster` whose bit equals `allocated`;
  // `limit` when there is none before it.
  uint64_t FindBit(uint64_t cluster, uint64_t limit, bool allocated);

  const NtfsVolume* volume_ = nullptr;
  std::vector<ClusterRun> runs_;
  uint64_t bytes_ = 0;     // length of the map in bytes
  uint64_t clusters_ = 0;  // clusters it describes
  std::vector<uint8_t> window_;
  uint64_t windowStart_ = 0;
  bool windowValid_ = false;
};

}  // namespace pictorix::ntfs
