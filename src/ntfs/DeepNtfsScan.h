#pragma once
// The record processor of the deep NTFS scan. The deep scan hands it every
// sector that starts a FILE record, in ascending order; each file record
// (live or deleted, above the volume's own records 0..11) is attributed to
// its volume (DeepNtfsVolumes), placed under the folders its parent
// references lead to, and written to the scan log at once. Folder records
// met in the sweep are not kept for themselves: Finish adds the folders
// above the files found (or "LostFolder<n>" where a chain breaks).
//
// Memory stays flat on any disk: records go to the log as they are found;
// what is kept is one record buffer, the volumes (bounded there) and the
// places of the folders above found files, at most kMaxPlacedFolders of
// them (a few dozen bytes each); files whose folder would need more are
// listed at the top level instead.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "disk/SectorSource.h"
#include "engine/ScanLogStore.h"
#include "ntfs/DeepNtfsVolumes.h"
#include "ntfs/FolderPlacement.h"

namespace pictorix::ntfs {

struct DeepScanCounters {
  uint64_t candidates = 0;     // records handed in
  uint64_t files = 0;          // file records added
  uint64_t directories = 0;    // folder records passed over in the sweep
  uint64_t damaged = 0;        // unreadable, bad fix-up, header out of bounds
  uint64_t withoutNumber = 0;  // records that do not name themselves (NTFS before 3.1)
  uint64_t unattributed = 0;   // files no volume could be worked out for
  uint64_t unplaced = 0;       // files listed at the top as the folder cap was reached
  uint64_t mftRecords = 0;     // "$MFT" records that made a volume known
  uint64_t folders = 0;        // folder records added by Finish
  uint64_t lostFolders = 0;
};

class DeepNtfsScan {
 public:
  static constexpr size_t kMaxPlacedFolders = size_t{1} << 20;

  // `areaStart`: first sector of the scanned area. `clusterEstimate`: the
  // engine's current cluster size estimate in bytes, updated by every
  // record whose data tell their cluster size.
  DeepNtfsScan(DeepNtfsVolumes& volumes, ScanLogStore& store, SectorSource& source, char16_t driveLetter,
               uint64_t areaStart, uint32_t& clusterEstimate);

  // One candidate: `length` bytes at absolute sector `sector` (read again
  // from the source when they hold less than the whole record). 0 when the
  // record was used or passed over; kStatusNoFileSignature for no FILE
  // record; kErrorInvalidData / kErrorInvalidParameter for a damaged one;
  // or the read error.
  int TakeCandidate(const uint8_t* data, size_t length, uint64_t sector);
  // Adds the folders above the files found and flushes the log.
  int Finish();

  const DeepScanCounters& Counters() const { return counters_; }

 private:
  int ProcessRecord(uint64_t sector);
  void RegisterMft(uint64_t sector);
  void AddFolders();
  void AddFolder(DeepNtfsVolume& volume, uint64_t number, const FolderPlacement::Place& place);
  void AddLostFolder(const DeepNtfsVolume& volume, uint64_t number);
  // Remembers a folder link; false when the same folder is already linked
  // under the same key (by an earlier run into the same log, or by another
  // volume with the same numbers).
  bool MarkLinked(RelationKey key, int32_t entryKey);

  DeepNtfsVolumes& volumes_;
  ScanLogStore& store_;
  SectorSource& source_;
  char16_t driveLetter_;
  uint64_t areaStart_;
  uint32_t& clusterEstimate_;
  std::vector<uint8_t> record_;
  size_t placedFolders_ = 0;
  std::set<std::pair<RelationKey, int32_t>> linkedFolders_;
  DeepScanCounters counters_;
};

}  // namespace pictorix::ntfs
