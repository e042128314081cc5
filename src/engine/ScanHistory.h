#pragma once
// The history of resumable deep scans and the numbering of job folders, kept
// in the file "config" of the scan-log folder ("config.tmp" while saving):
//   u64 job counter, then ResumeEntry x n.
// A scan belongs to a medium, not to a path: each job folder keeps the
// identity of what it scanned in ".medium" (MediumIdentity), and a scan is
// offered again only for the same medium, and only when its logs check out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/MediumIdentity.h"

namespace pictorix {

#pragma pack(push, 1)
struct ResumeEntry {
  int32_t driveNumber;
  uint8_t zero[4];
  uint64_t partitionStart;
  uint64_t sectorCount;
  uint64_t progress[5];     // the deep scan's position values
  uint64_t freeBytes;       // free space of the volume when saved (0 for an image)
  uint64_t imageLastWrite;  // FILETIME of the image file (0 for a partition)
  uint8_t imagePath[520];   // UTF-16LE, 260 units, empty for a partition
  uint8_t jobFolder[520];   // UTF-16LE, 260 units
};
#pragma pack(pop)

static_assert(sizeof(ResumeEntry) == 1120);
static_assert(offsetof(ResumeEntry, partitionStart) == 8);
static_assert(offsetof(ResumeEntry, progress) == 24);
static_assert(offsetof(ResumeEntry, freeBytes) == 64);
static_assert(offsetof(ResumeEntry, imageLastWrite) == 72);
static_assert(offsetof(ResumeEntry, imagePath) == 80);
static_assert(offsetof(ResumeEntry, jobFolder) == 600);

// Fixed-size UTF-16 fields of a ResumeEntry, to and from UTF-8.
std::string ResumeText(const uint8_t (&field)[520]);
void SetResumeText(uint8_t (&field)[520], const std::string& text);

using ResumeProgress = std::array<uint64_t, 5>;

class ScanHistory {
 public:
  // Free bytes of the volume at (drive number, partition start); 0 when it
  // is not mounted. Replaceable for tests.
  using FreeSpaceProbe = std::function<uint64_t(int driveNumber, uint64_t partitionStart)>;

  // A history kept in `scanLogFolder`; loads "config" at once.
  explicit ScanHistory(std::string scanLogFolder, FreeSpaceProbe probe = {});
  // The process-wide history in <user data>/VeltroPictorix/ScanLog.
  static ScanHistory& Instance();
  static std::string DefaultScanLogFolder();

  // Status of the last Load: 0, kErrorReadFault for a short read, or kErrorInvalidData
  // when "config" ended in a partial entry (the whole entries are kept).
  int LoadStatus() const { return loadStatus_; }
  int Load();
  int Save();
  // Starts a new (not resumed) job: next number, its folder emptied.
  void BeginJob();
  // Gives back the number of a job that saved no resume data.
  void EndJobUnused();
  // The current job's folder, ending in "/".
  std::string GetJobFolder() const;
  const std::string& ScanLogFolder() const { return folder_; }
  uint64_t JobCounter() const { return counter_; }
  bool IsResumed() const { return resumed_; }
  const std::vector<ResumeEntry>& Entries() const { return entries_; }

  // First file name in `folder` that does not start with "." and contains
  // `prefix`; "" when none.
  static std::string FindLogByPrefix(const std::string& folder, const std::string& prefix);

  // Looks up a resumable scan of the medium now in a partition; a changed
  // free space means the volume was written since: the entry and its job
  // folder are dropped. Scans of other media at the same place are kept for
  // when those come back.
  bool FindByPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, ResumeEntry& out);
  // Looks up a resumable scan of the medium now at an image path (a file or
  // a device); a changed last-write time of an image file drops it.
  bool FindByImage(const std::string& imagePath, ResumeEntry& out);
  // Whether an entry is the scan of a partition / of an image path.
  static bool IsPartitionEntry(const ResumeEntry& entry, int driveNumber, uint64_t partitionStart, uint64_t sectorCount);
  static bool IsImageEntry(const ResumeEntry& entry, const std::string& imagePath);
  // Why the last lookup dropped a scan whose logs did not check out ("" when
  // none was); cleared by the call.
  std::string TakeRefusal();
  // The medium a job folder's scan was made of; false when it keeps none.
  static bool KeptMedium(const std::string& jobFolder, MediumIdentity& medium);
  // Whether every scan log in a job folder checks out; else what is wrong.
  static std::string CheckJobLogs(const std::string& jobFolder);
  // Makes the job of a found entry the current job again (its folder holds
  // the logs to continue).
  void ResumeJob(const ResumeEntry& entry) { Resume(entry); }
  // Forgets the entry whose job folder is `jobFolder` and deletes the folder.
  void DiscardEntry(const std::string& jobFolder);
  // Saves (or updates) the position of the current job's scan and writes "config".
  int RecordResume(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, const ResumeProgress& progress,
                   const std::string& jobFolder, const std::string& imagePath);

 private:
  // The first entry of the medium `current` among those `atTarget` picks;
  // entries at the target that are tied to no medium are dropped on the way.
  int FindMediumEntry(const std::function<bool(const ResumeEntry&)>& atTarget, const MediumIdentity& current);
  // Offers entry `index`, found for the current medium, unless `stale` or its
  // logs are damaged (then it is dropped).
  bool Offer(size_t index, bool stale, ResumeEntry& out);
  void DropEntry(size_t index);
  // A folder directly inside the scan-log folder (the only kind a job has).
  bool IsOwnJobFolder(const std::string& folder) const;
  void Resume(const ResumeEntry& entry);

  std::string folder_;
  FreeSpaceProbe probe_;
  uint64_t counter_ = 0;
  bool resumed_ = false;
  std::string resumedFolder_;
  std::vector<ResumeEntry> entries_;
  int loadStatus_ = 0;
  std::string refusal_;
};

}  // namespace pictorix
