#pragma once
// The quick NTFS engine: opens an NTFS volume on a partition or in an image
// file, sweeps its MFT for deleted files (FastNtfsScan), keeps what it finds
// in a scan log, answers queries from there, writes found files and folder
// trees out (NtfsExtraction), and reports the volume's free clusters to the
// deep scan (VolumeBitmap).
#include <cstdint>
#include <memory>
#include <string>

#include "disk/SectorSource.h"
#include "engine/IFileRecoveryParse.h"
#include "engine/StoreBackedEngine.h"
#include "engine/ScanLogStore.h"
#include "ntfs/FastNtfsScan.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/VolumeBitmap.h"
#include "platform/FileTime.h"

namespace pictorix {

class CFastNtfsRecovery : public StoreBackedEngine {
 public:
  CFastNtfsRecovery() = default;
  ~CFastNtfsRecovery() override;
  CFastNtfsRecovery(const CFastNtfsRecovery&) = delete;
  CFastNtfsRecovery& operator=(const CFastNtfsRecovery&) = delete;

  // An image file (or any readable file or device) holding an NTFS volume
  // at its start. Returns the open error, or kErrorInvalidData when its
  // first sector is no NTFS boot sector the engine can use.
  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;
  // Drive `driveNumber`, with the volume at `partitionStart` (drive sectors).
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) override;
  // A volume on a source the caller has opened (tests, tools); the engine
  // takes it over.
  int OpenSource(std::unique_ptr<SectorSource> source, uint64_t partitionStart, uint64_t sectorCount,
                 char16_t driveLetter);

  // An empty name sweeps the MFT into a new log "Fast_<start>_<time>" in the
  // current job folder; a name (in the job folder, or a path) loads that
  // earlier log without reading the disk.
  int Scan(const std::string& logName) override;
  // `destination` is the full path of the file or folder to create. A
  // folder's children are listed at the level its own link in the log gives;
  // `rootDepth` is only used for a folder the log does not link.
  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  int NextFreeRange(uint64_t& start, uint64_t& length) override;
  int LoadVolumeBitmap() override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  // 0 once an NTFS volume was opened.
  int OpenStatus() const { return openStatus_; }
  const ntfs::NtfsVolume& Volume() const { return volume_; }
  // Path of the current scan log's record file; "" before a scan.
  std::string LogPath() const { return store_ ? store_->RecordPath() : std::string(); }
  // What the last sweep met (records swept, damaged records skipped, ...).
  const ntfs::QuickScanCounters& LastScanCounters() const { return counters_; }

  // The name of a new scan log: "Fast_%lld_%d%d%d%d%2d" of the partition
  // start and the local time.
  static std::string NewLogName(uint64_t partitionStart, const CalendarTime& now);

 private:
  RelationKey KeyFor(const FoundFileRecord* record, int level) const override;

  std::unique_ptr<SectorSource> source_;
  ntfs::NtfsVolume volume_;
  int openStatus_ = kErrorInvalidHandle;
  char16_t driveLetter_ = 0;
  ntfs::VolumeBitmap bitmap_;
  ntfs::QuickScanCounters counters_;
};

}  // namespace pictorix
