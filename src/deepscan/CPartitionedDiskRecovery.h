#pragma once
// A whole disk, or an image of one, that holds a partition table: each
// partition is scanned as the volume it is (its file system's quick engine
// and the deep sweep of its free space), the stretches no partition covers
// are swept as raw space, and the results are shown per area, one top-level
// folder each ("Partition 1 (FAT32)", "Partition 5 (NTFS)", "Unpartitioned
// space"). Each area is an engine of its own over the same drive, with its
// own scan logs and its own resume entry, so a cancelled scan continues
// where it stopped.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "deepscan/IResumableScan.h"
#include "disk/DiskLayout.h"
#include "engine/EngineWithCallbacks.h"
#include "engine/IFileRecoveryParse.h"

namespace pictorix {

// Source kind of the folder records that stand for the areas of a disk.
inline constexpr int32_t kSourceDiskArea = 5;

class CPartitionedDiskRecovery : public EngineWithCallbacks, public IResumableScan {
 public:
  // deep: the deep scan of every partition and the sweep of the stretches;
  // otherwise the quick scan of each partition whose file system is known.
  explicit CPartitionedDiskRecovery(bool deep) : deep_(deep) {}
  ~CPartitionedDiskRecovery() override;
  CPartitionedDiskRecovery(const CPartitionedDiskRecovery&) = delete;
  CPartitionedDiskRecovery& operator=(const CPartitionedDiskRecovery&) = delete;

  // An image file (or a whole-disk device given by path) holding a table.
  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;
  // A whole disk by drive number; the start must be 0 (a table lies there).
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) override;
  // The areas of `layout` on drive `driveNumber` (a disk, or a registered image).
  int OpenLayout(int driveNumber, const DiskLayout& layout);

  int SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback, void* context,
                   int share) override;
  // Scans the areas one after the other in disk order; a cancel stops at
  // once (each area keeps what it found and where it stood).
  int Scan(const std::string& logName) override;
  int ListChildren(const FoundFileRecord* record, int level, RecordList& out) override;
  int CountFiles(const FoundFileRecord* record, int level, int& count) override;
  uint64_t GetRecordCount() override;
  int GetFullPath(const FoundFileRecord& record, std::string& path) override;
  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  int SetSearchCallback(SearchProgressCallback callback, void* context) override;
  int SearchByExtensions(const std::string& pattern, RecordList& out) override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  bool HasResumeEntry() const override;
  void DiscardResumeEntry() override;
  bool EarlierScanFinished() const override;
  int EarlierScanPercent() const override;
  int LoadResults() override;
  void SetQuickOnly(bool quickOnly) override;
  uint64_t UnreadableSectorCount() const override;
  // The list of the first area that holds unreadable sectors.
  std::string UnreadableSectorLogPath() const override;

  const DiskLayout& Layout() const { return layout_; }
  // Number of areas that have an engine (partitions, and stretches when deep).
  size_t EngineCount() const { return members_.size(); }

 private:
  struct Member {
    std::unique_ptr<IFileRecoveryParse> engine;
    size_t folder = 0;   // index into folders_
    uint64_t start = 0;
    uint64_t count = 0;
    bool ready = false;  // scanned or loaded: its results can be listed
  };
  struct Folder {
    std::string name;
    std::vector<size_t> members;
  };

  static int OnMemberProgress(void* context, int percent, int share, int secondsLeft, uint64_t done, uint64_t total,
                              uint64_t found, int reserved);
  Member* MemberOf(const FoundFileRecord& record);
  const Folder* FolderOf(const FoundFileRecord& record) const;
  FoundFileRecord FolderRecord(size_t index) const;
  IResumableScan* Resumable(const Member& member) const;
  int RecoverFolder(const Folder& folder, const std::string& destination);

  bool deep_;
  DiskLayout layout_;
  std::vector<Member> members_;  // partitions by start, then the stretches
  std::vector<size_t> scanOrder_;  // members_ in disk order
  std::vector<Folder> folders_;  // as shown: partitions in disk order, then the stretches
  // Progress of the scan running now.
  size_t current_ = 0;
  uint64_t sectorsBefore_ = 0;
  uint64_t totalSectors_ = 0;
  uint64_t foundBefore_ = 0;
  uint64_t scanStartMs_ = 0;
};

}  // namespace pictorix
