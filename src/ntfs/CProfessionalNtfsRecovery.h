#pragma once
// The deep NTFS engine: finds NTFS FILE records anywhere on a target,
// without relying on an intact $MFT or boot sector. It does not read the
// disk by itself: the deep scan sweeps the target once and hands it every
// sector that passes IsFileRecord (ProcessCandidate), in ascending order,
// then asks it to finish (FinishScan). Each file record, live or deleted, is
// attributed to its volume (a boot sector, a "$MFT" record met in the sweep,
// or a contiguous MFT), placed under its folder path and kept in the
// engine's scan log "Pro_Ntfs_..."; listing, search and path building are
// the log's, writing out and preview those of the quick NTFS engine.
//
// Memory stays flat however large the disk: records go to the log as they
// are found; in memory are at most DeepNtfsVolumes::kMaxVolumes volumes
// (each with its $MFT run list) and the places of at most
// DeepNtfsScan::kMaxPlacedFolders folders above found files, released
// when the scan finishes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "disk/SectorSource.h"
#include "engine/IFileRecoveryParse.h"
#include "engine/StoreBackedEngine.h"
#include "engine/ScanLogStore.h"
#include "ntfs/DeepNtfsScan.h"
#include "ntfs/DeepNtfsVolumes.h"
#include "platform/FileTime.h"

namespace pictorix {

class CProfessionalNtfsRecovery : public StoreBackedEngine {
 public:
  CProfessionalNtfsRecovery() = default;
  ~CProfessionalNtfsRecovery() override;
  CProfessionalNtfsRecovery(const CProfessionalNtfsRecovery&) = delete;
  CProfessionalNtfsRecovery& operator=(const CProfessionalNtfsRecovery&) = delete;

  // An image file (or any readable file or device), in 512-byte sectors,
  // scanned from its first sector.
  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;
  // `sectorCount` sectors of drive `driveNumber` from `partitionStart`, in
  // the drive's sector size.
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) override;
  // A target on a source the caller has opened (tests, tools); the engine
  // takes it over.
  int OpenSource(std::unique_ptr<SectorSource> source, uint64_t partitionStart, uint64_t sectorCount,
                 char16_t driveLetter);

  // The cheap test of the sweep: whether `data` (`length` bytes available,
  // at least 512) starts a FILE record of 1024 to 4096 bytes whose update
  // sequence matches at the end of every 512-byte stride at hand.
  static bool IsFileRecord(const uint8_t* data, size_t length);
  // A new scan log in the current job folder: `logName` (an earlier log to
  // continue, a bare name or a path) or, when empty,
  // "Pro_Ntfs_<start>_<year><month><day><hour><minute>". Clears the scan
  // state; the volumes known from the open stay.
  int BeginLog(const std::string& logName);
  // One candidate record: `length` bytes at absolute sector
  // `absoluteSector` (read whole again when shorter than the record).
  // Folder records are passed over (0). kErrorInvalidParameter before BeginLog; see
  // DeepNtfsScan::TakeCandidate for the other results.
  int ProcessCandidate(const uint8_t* record, size_t length, uint64_t absoluteSector);
  // Adds the folders above the files found; the scan state is released,
  // the log stays for queries.
  int FinishScan();

  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  // The absolute first sector of the data of a found NTFS file (quick or
  // deep record): the first run of the unnamed $DATA of the FILE record at
  // its entry sector. false for resident or empty data, a sparse first run,
  // or a record that is gone.
  bool FirstDataSector(const FoundFileRecord& record, uint64_t& absoluteSector);
  // Where the data of a found NTFS file lie: the runs of its unnamed $DATA
  // as (absolute first sector, sector count), sparse runs left out, each
  // kept inside the volume and all together no longer than the file's size.
  // Empty for resident or empty data, or a record that is gone.
  void DataExtents(const FoundFileRecord& record, std::vector<std::pair<uint64_t, uint64_t>>& extents);

  int OpenStatus() const { return openStatus_; }
  // The cluster size estimate in sectors (of the target's sector size).
  int SectorsPerClusterEstimate() const;
  const ntfs::DeepNtfsVolumes& Volumes() const { return volumes_; }
  // What the current or last scan met.
  const ntfs::DeepScanCounters& LastScanCounters() const;
  // Path of the current scan log's record file; "" before BeginLog.
  std::string LogPath() const { return store_ ? store_->RecordPath() : std::string(); }

  // "Pro_Ntfs_%lld_%d%d%d%d%2d" of the partition start and the local time.
  static std::string NewLogName(uint64_t partitionStart, const CalendarTime& now);

 protected:
  // No record: the log's smallest key, its top level; counting starts at the root folder.
  RelationKey KeyFor(const FoundFileRecord* record, int level) const override;
  RelationKey CountKeyFor(const FoundFileRecord* record, int level) const override;

 private:
  // The volumes known before the sweep: the NTFS boot sector `first` (the
  // area's first sector), or those of the partition table it holds.
  void SeedVolumes(const std::vector<uint8_t>& first);
  // The volume to read a found record's data through; 0 or the failure.
  int ReadingVolumeOf(const FoundFileRecord& record, const ntfs::NtfsVolume*& volume);

  std::unique_ptr<SectorSource> source_;
  int openStatus_ = kErrorInvalidHandle;
  char16_t driveLetter_ = 0;
  uint64_t partitionStart_ = 0;
  uint64_t sectorCount_ = 0;
  uint32_t bytesPerSector_ = 512;
  uint32_t clusterEstimate_ = 8 * 512;  // bytes
  ntfs::DeepNtfsVolumes volumes_;
  std::unique_ptr<ntfs::DeepNtfsScan> scan_;
  ntfs::DeepScanCounters counters_;
};

}  // namespace pictorix
