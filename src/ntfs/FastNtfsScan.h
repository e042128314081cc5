#pragma once
// The quick scan of an NTFS volume: one sequential sweep over the whole MFT
// that keeps every deleted file record (pass 1), then one record per folder
// above those files (pass 2), so that the store can show each file under its
// folder path, or under "LostFolder<n>" when the path is broken.
//
// Memory stays flat however large the MFT is: records go to the scan log as
// they are found; the sweep holds one buffer of up to 1024 records, and the
// only per-scan state is the place of each folder that has deleted files
// below it (FolderPlacement).
#include <cstdint>
#include <vector>

#include "engine/IFileRecoveryParse.h"
#include "engine/ScanLogStore.h"
#include "ntfs/FileAttributes.h"
#include "ntfs/FolderPlacement.h"
#include "ntfs/NtfsVolume.h"

namespace pictorix::ntfs {

struct QuickScanCounters {
  uint64_t recordsSwept = 0;
  uint64_t deletedFiles = 0;     // file records added
  uint64_t damagedRecords = 0;   // deleted records skipped for a bad fix-up or damaged attributes
  uint64_t unreadableRecords = 0;
  uint64_t folders = 0;          // folder records added in pass 2
  uint64_t lostFolders = 0;
};

class FastNtfsScan {
 public:
  static constexpr uint32_t kRecordsPerRead = 1024;

  FastNtfsScan(const NtfsVolume& volume, ScanLogStore& store, char16_t driveLetter);

  void SetProgress(ScanProgressCallback callback, void* context, int share);
  // Sweeps the MFT and adds the folders. Returns 0, or what the progress
  // callback answered when it asked to stop (the store keeps what was
  // found, with the folders above it).
  int Run();
  const QuickScanCounters& Counters() const { return counters_; }

 private:
  int Sweep();
  void ProcessDeletedRecord(uint8_t* record, uint64_t number);
  bool AddDeletedFile(uint8_t* record, uint64_t number);
  void AddFolders();
  void AddFolder(uint64_t number, const FolderPlacement::Place& place);
  void AddLostFolder(uint64_t number);
  FolderPlacement::FolderRecord ReadFolder(uint64_t number);
  int ReportProgress(uint64_t done, uint64_t total, uint64_t startTick);

  const NtfsVolume& volume_;
  ScanLogStore& store_;
  char16_t driveLetter_;
  FolderPlacement placement_;
  ScanProgressCallback callback_ = nullptr;
  void* context_ = nullptr;
  int share_ = 100;
  int secondsLeft_ = -1;
  uint64_t lastEstimateTick_ = 0;
  std::vector<uint8_t> folderRecord_;
  QuickScanCounters counters_;
};

}  // namespace pictorix::ntfs
