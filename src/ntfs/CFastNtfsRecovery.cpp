/*
 * Implements the quick NTFS engine by opening a sector source, binding volume_ to the partition
 * and rejecting any volume whose first 512 bytes fail the NTFS boot-sector test. openStatus_ keeps
 * the outcome of the last open, and Recover, LoadVolumeBitmap and ExtractForPreview refuse with it
 * until it is kSuccess. Scan clears the store and counters and sweeps the MFT with FastNtfsScan
 * only when BeginQuickScan reports a new log. Recovery and preview both read through an
 * NtfsRecordReader over the same volume_.
 */
#include "ntfs/CFastNtfsRecovery.h"

#include "engine/ScanLogNames.h"

#include <algorithm>
#include <cstdio>

#include "disk/FileSystemDetection.h"
#include "engine/ScanHistory.h"
#include "ntfs/NtfsExtraction.h"
#include "ntfs/NtfsLayout.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
// store_ belongs to the base class and would otherwise be destroyed after this class's members, so
// it is released here while volume_ and source_ still exist.
CFastNtfsRecovery::~CFastNtfsRecovery() { store_.reset(); }

int CFastNtfsRecovery::OpenImage(const std::string& imagePath, char16_t driveLetter) {
  auto source = std::make_unique<SectorSource>();
  const int status = source->OpenImageFile(imagePath);
  if (status != kSuccess) {
    // A failed open is kept so that later calls refuse with the same error.
    openStatus_ = status;
    return status;
  }
  // An image is one volume from sector 0 over all of the file's sectors.
  const uint64_t total = source->TotalSectors();
  return OpenSource(std::move(source), 0, total, driveLetter);
}

int CFastNtfsRecovery::OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                     char16_t driveLetter) {
  auto source = std::make_unique<SectorSource>();
  const int status = source->OpenPhysicalDrive(driveNumber);
  if (status != kSuccess) {
    openStatus_ = status;
    return status;
  }
  return OpenSource(std::move(source), partitionStart, sectorCount, driveLetter);
}

int CFastNtfsRecovery::OpenSource(std::unique_ptr<SectorSource> source, uint64_t partitionStart,
                                  uint64_t sectorCount, char16_t driveLetter) {
  source_ = std::move(source);
  driveLetter_ = driveLetter;
  openStatus_ = volume_.Open(source_.get(), partitionStart, sectorCount);
  if (openStatus_ == kSuccess) {
    // The engine factory's own test of the boot sector: what it would not
    // take for NTFS, this engine does not take either.
    uint8_t boot[512];
    // The 512 bytes at offset 0 of the volume, not of the drive, so a partition is tested at its
    // own start.
    openStatus_ = volume_.ReadBytes(0, boot, sizeof boot);
    if (openStatus_ == kSuccess && !IsNtfsBootSector(boot, sizeof boot)) openStatus_ = kErrorInvalidData;
  }
  return openStatus_;
}

std::string CFastNtfsRecovery::NewLogName(uint64_t partitionStart, const CalendarTime& now) {
  return FormatScanLogName("Fast_", partitionStart, now);
}

int CFastNtfsRecovery::Scan(const std::string& logName) {
  store_.reset();
  counters_ = ntfs::QuickScanCounters();
  bool isNew = false;
  // Opening failed or an existing log was loaded (isNew false): the disk is not read.
  const int status = BeginQuickScan(logName, openStatus_, volume_.PartitionStart(), isNew);
  if (status != kSuccess || !isNew) return status;
  ntfs::FastNtfsScan scan(volume_, *store_, driveLetter_);
  scan.SetProgress(scanCallback_, callbackContext_, share_);
  const int result = scan.Run();
  // Copied even when Run fails, so LastScanCounters shows how far a broken sweep got.
  counters_ = scan.Counters();
  return result;
}

RelationKey CFastNtfsRecovery::KeyFor(const FoundFileRecord* record, int level) const {
  // Without a record the key points at the MFT's root-folder record, so a top-level listing starts
  // at the volume root.
  return MakeRelationKey(level, record != nullptr ? record->entryKey : static_cast<int32_t>(ntfs::kRootFolderRecord));
}

int CFastNtfsRecovery::Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) {
  if (openStatus_ != kSuccess) return openStatus_;
  ntfs::NtfsRecordReader reader(volume_);
  return ntfs::RecoverNtfsRecord(reader, store_.get(), record, destination, rootDepth, extractCallback_,
                                 callbackContext_);
}

int CFastNtfsRecovery::NextFreeRange(uint64_t& start, uint64_t& length) {
  bitmap_.NextFreeRange(start, length);
  // The status says nothing about whether a range was found; start and length carry the answer.
  return kStatusRan;
}

int CFastNtfsRecovery::LoadVolumeBitmap() {
  if (openStatus_ != kSuccess) return openStatus_;
  return bitmap_.Load(volume_);
}

int CFastNtfsRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                         uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  if (openStatus_ != kSuccess) return PreviewRefused(filePath, byteCount, openStatus_);
  ntfs::NtfsRecordReader reader(volume_);
  return ExtractRecordForPreview(reader, record, filePath, buffer, byteCount, callback, context);
}

}  // namespace pictorix
