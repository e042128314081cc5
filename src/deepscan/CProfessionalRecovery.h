#pragma once
// The deep scan: one engine over one target that runs the quick engine of
// the target's file system first, then sweeps the unallocated sectors (the
// whole target when no allocation map is known) once, handing each sector to
// the deep NTFS search, the deep FAT search or the carver. Results stay in
// the four engines' scan logs; this engine merges, routes and de-duplicates
// them, and saves its position so an interrupted scan can be continued.
#include <cstdint>
#include <memory>
#include <string>

#include "carve/CFileTypeRecovery.h"
#include "deepscan/CarvedDuplicates.h"
#include "deepscan/FoundTwice.h"
#include "deepscan/IResumableScan.h"
#include "deepscan/SweepPosition.h"
#include "disk/ByteRanges.h"
#include "disk/SalvageScope.h"
#include "disk/SectorSource.h"
#include "exfat/CProfessionalExfatRecovery.h"
#include "engine/EngineWithCallbacks.h"
#include "engine/IFileRecoveryParse.h"
#include "engine/ScanHistory.h"
#include "fat/CProfessionalFatRecovery.h"
#include "ntfs/CProfessionalNtfsRecovery.h"

namespace pictorix {

class CProfessionalRecovery : public EngineWithCallbacks, public IResumableScan {
 public:
  // Drive number the deep scan uses for an image file.
  static constexpr int kImageDrive = 128;
  static constexpr int kSweepShare = 90;
  static constexpr int kQuickShare = 9;

  CProfessionalRecovery();
  ~CProfessionalRecovery() override;
  CProfessionalRecovery(const CProfessionalRecovery&) = delete;
  CProfessionalRecovery& operator=(const CProfessionalRecovery&) = delete;

  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) override;
  // Hands the callbacks on to the four engines, each with its own share.
  int SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback, void* context,
                   int share) override;
  // Runs (or continues) the deep scan; the argument is not used.
  int Scan(const std::string& logName) override;
  int ListChildren(const FoundFileRecord* record, int level, RecordList& out) override;
  int CountFiles(const FoundFileRecord* record, int level, int& count) override;
  uint64_t GetRecordCount() override;
  int GetFullPath(const FoundFileRecord& record, std::string& path) override;
  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  int SetSearchCallback(SearchProgressCallback callback, void* context) override;
  // Files of the pattern's extensions from every engine; a carved file that
  // starts where a file found through a file system starts is left out.
  int SearchByExtensions(const std::string& pattern, RecordList& out) override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  // IResumableScan: the earlier scan of this target found at open.
  bool HasResumeEntry() const override { return resume_; }
  void DiscardResumeEntry() override;
  bool EarlierScanFinished() const override { return resume_ && SweepPosition::FromResume(resumeEntry_).Finished(); }
  int EarlierScanPercent() const override;
  int LoadResults() override;

  void SetQuickOnly(bool quickOnly) override { quickOnly_ = quickOnly; }

  // How often the sweep saves its position and flushes the logs, so that a
  // scan killed outright (power loss, crash) can be continued from there.
  void SetCheckpointInterval(uint64_t milliseconds) { checkpointMs_ = milliseconds; }

  // Sectors of the target that could not be read (zeros were scanned in
  // their place), counted in the target's sector size; kept with the scan
  // log (UnreadableSectorLogPath) and found again when it is continued or
  // its results are loaded.
  uint64_t UnreadableSectorCount() const override { return unreadable_.TotalBytes() / unreadableUnit_; }
  const ByteRanges& UnreadableRanges() const { return unreadable_; }
  std::string UnreadableSectorLogPath() const override;

  // Where the sweep stands (for tests and progress displays).
  uint64_t TotalSweepSectors() const { return totalSweep_; }
  bool FreeSpaceMode() const { return freeSpaceMode_; }
  IFileRecoveryParse* QuickEngine() { return quick_.get(); }
  // Everything the sweep carved, copies of file-system files included.
  IFileRecoveryParse* CarvedEngine() { return &carver_; }

 private:
  // One read of the sweep: `count` sectors asked for, `read` of them in the
  // buffer, and the read's status. A stretch the target could not give is
  // zeros in the buffer and counts as read; only the target's end (status
  // kErrorInvalidParameter) leaves sectors unread.
  struct BlockRead {
    uint32_t count = 0;
    uint32_t read = 0;
    int status = 0;
  };
  // What the sectors of one read gave: the sectors from the read's first
  // that the sweep is done with (more than were read when a carved file runs
  // on past the read; fewer after a cancel, whose sector the next read starts
  // again at), and kSuccess or kUserCancel.
  struct Dispatched {
    uint64_t consumed = 0;
    int status = 0;
  };
  // The sweep's clock: when the estimate of the seconds left and the last
  // checkpoint were made.
  struct SweepClock {
    uint64_t startTick = 0;
    uint64_t lastEstimate = 0;
    uint64_t lastCheckpoint = 0;
    int secondsLeft = -1;
  };

  int OpenCommon();
  // What the engines found twice, gathered from their logs on first use
  // after a scan or load.
  FoundTwice& Twice();
  bool IsRepeat(const FoundFileRecord& record);
  void DropRepeats(RecordList& records);
  // Children of one folder as listed: its engine's, and for a quick folder
  // that a deep engine found again, that copy's children too.
  int ListMerged(const FoundFileRecord& record, int level, RecordList& out);
  IFileRecoveryParse* EngineOf(const FoundFileRecord& record);
  // Where a file-system file's data lie, as the carved-copy test sees them.
  void DataExtentsOf(const FoundFileRecord& record, FoundTwice::Extents& extents);
  // Before the sweep: the quick engine's file data, and the carved copies
  // of them already in the log (a continued scan).
  void NoteQuickData();
  // The count the sweep's progress shows: carved copies of the quick
  // engine's files left out.
  uint64_t ShownCount() { return GetRecordCount() - carvedCopies_; }
  int BeginLogs(bool resuming);
  uint64_t CountFreeSectors();
  bool NextRange(SweepPosition& position, bool first);

  // The sweep (DeepSweep.cpp), step by step: read a block, dispatch its
  // sectors, keep time and checkpoints, report progress.
  int Sweep(SweepPosition& position, uint64_t startTick);
  [[nodiscard]] BlockRead ReadBlock(const SweepPosition& position, uint8_t* buffer, uint64_t perRead);
  // Offers the sectors of one read to the deep engines and the carver; an
  // exception from one bad buffer never ends the scan (the read counts as
  // done).
  [[nodiscard]] Dispatched DispatchGuarded(const uint8_t* buffer, size_t bytes, uint64_t firstSector, uint64_t done,
                                           int secondsLeft);
  [[nodiscard]] Dispatched DispatchSectors(const uint8_t* buffer, size_t bytes, uint64_t firstSector, uint64_t done,
                                           int secondsLeft);
  // A FILE record at `sector` (`left` bytes of the read from there on), read
  // again whole when it runs past the read, for the deep NTFS engine.
  void TakeFileRecord(const uint8_t* sector, size_t left, size_t recordSize, uint64_t absolute);
  void KeepTime(const SweepPosition& position, SweepClock& clock);
  // The scan callback's answer (non-zero stops the scan); 0 without one.
  [[nodiscard]] int ReportSweepProgress(int percent, int secondsLeft, uint64_t done);
  // The second look at stretches the sweep passed over after many bad
  // sectors in a row: every sector, past the cache.
  int RevisitPassedOver(SweepPosition& position);
  // Takes the unreadable sectors of a scope (opening, scanning) into the lists.
  void KeepUnreadable(const SalvageScope& scope);
  void SaveResume(const SweepPosition& position);
  void Checkpoint(const SweepPosition& position);

  char16_t driveLetter_ = 0;
  uint32_t bytesPerSector_ = 512;
  int driveNumber_ = kImageDrive;
  uint64_t partitionStart_ = 0;
  uint64_t totalSectors_ = 0;
  std::string imagePath_;
  SectorSource source_;
  CProfessionalFatRecovery deepFat_;
  CProfessionalNtfsRecovery deepNtfs_;
  CProfessionalExfatRecovery deepExfat_;
  CFileTypeRecovery carver_;
  std::unique_ptr<IFileRecoveryParse> quick_;
  SearchProgressCallback searchCallback_ = nullptr;
  void* searchContext_ = nullptr;
  bool resume_ = false;
  ResumeEntry resumeEntry_ {};
  bool freeSpaceMode_ = false;
  bool quickOnly_ = false;
  uint64_t totalSweep_ = 0;
  uint64_t checkpointMs_ = 10000;
  std::unique_ptr<uint8_t[]> recordBuffer_;  // a FILE record that straddles the end of a read
  ByteRanges unreadable_;
  ByteRanges passedOver_;
  uint32_t unreadableUnit_ = 512;
  SalvageScope* scanScope_ = nullptr;  // while Scan runs
  std::unique_ptr<FoundTwice> twice_;
  // The data of the quick engine's files, known before the sweep, and how
  // many carved files so far are copies of them: the sweep's progress
  // counts what the listing will show.
  std::unique_ptr<CarvedDuplicates> quickData_;
  uint64_t carvedCopies_ = 0;
};

}  // namespace pictorix
