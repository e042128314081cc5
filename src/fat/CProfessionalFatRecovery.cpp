/*
 * Drives the deep FAT scan over an area of a drive or image. Opening reads nothing: it records the
 * area's bounds and the source's native sector size in an otherwise empty layout. BeginLog opens a
 * log and a DeepFatScan; the boot sector and directory sectors are then fed to that scan, and
 * FinishScan completes and releases it. Geometries and root id are copied out after the steps that
 * can change them, so they outlive the scan.
 */
#include "fat/CProfessionalFatRecovery.h"

#include "engine/ScanLogNames.h"

#include <algorithm>
#include <cstdio>

#include "engine/ScanHistory.h"
#include "fat/FatExtraction.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

}  // namespace

CProfessionalFatRecovery::~CProfessionalFatRecovery() {
  // The scan was built on *store_, so it is destroyed before the store.
  scan_.reset();   // removes its scratch files
  store_.reset();  // flushes and closes the log
}

int CProfessionalFatRecovery::OpenImage(const std::string& imagePath, char16_t driveLetter) {
  if (opened_) return kSuccess;
  int status = volume_.source.OpenImageFile(imagePath);
  if (status != kSuccess) return openStatus_ = status;
  // Set only after the source opened, so a failed open may be tried again.
  opened_ = true;
  return OpenArea(0, volume_.source.TotalSectors(), driveLetter);
}

int CProfessionalFatRecovery::OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                            char16_t driveLetter) {
  if (opened_) return kSuccess;
  int status = volume_.source.OpenPhysicalDrive(driveNumber);
  if (status != kSuccess) return openStatus_ = status;
  opened_ = true;
  return OpenArea(partitionStart, sectorCount, driveLetter);
}

int CProfessionalFatRecovery::OpenArea(uint64_t start, uint64_t sectorCount, char16_t driveLetter) {
  driveLetter_ = driveLetter;
  const uint64_t total = volume_.source.TotalSectors();
  if (start >= total) return openStatus_ = kErrorInvalidParameter;
  volume_.layout = FatVolumeLayout{};
  // No boot sector is parsed; the native size becomes the length every sector handed in must have.
  volume_.layout.bytesPerSector = volume_.source.NativeSectorSize();
  volume_.partitionStart = start;
  volume_.partitionSectors = std::min(sectorCount, total - start);
  volume_.sourceSectors = total;
  volume_.ready = true;
  return openStatus_ = kSuccess;
}

// ------------------------------------------------------------------ scan

int CProfessionalFatRecovery::BeginLog(const std::string& logName) {
  // Earlier scan state is dropped even when the open failed, the scan before the store it refers
  // to.
  scan_.reset();
  store_.reset();
  geometries_.clear();
  rootId_ = 0;
  if (openStatus_ != kSuccess) return openStatus_;
  OpenedScanLog opened;
  const int status = OpenLog(logName, "Pro_Fat_", volume_.partitionStart, opened);
  if (status != kSuccess) return status;

  DeepFatTarget target;
  target.source = &volume_.source;
  target.sectorSize = volume_.layout.bytesPerSector;
  target.base = volume_.partitionStart;
  // One past the area's last absolute sector.
  target.end = volume_.partitionStart + volume_.partitionSectors;
  target.driveLetter = driveLetter_;
  // Scratch files are hidden, so that a search for the log by its prefix
  // never finds them.
  scan_ = std::make_unique<DeepFatScan>(target, *store_, JoinPath(opened.folder, "." + opened.name));
  return kSuccess;
}

void CProfessionalFatRecovery::KeepScanResults() {
  // Without a scan, the results copied last stay.
  if (!scan_) return;
  geometries_ = scan_->Geometries();
  rootId_ = scan_->RootId();
}

int CProfessionalFatRecovery::ReadStartBootSector() {
  if (!scan_) return kErrorInvalidParameter;
  const int status = scan_->ReadBootSector();
  KeepScanResults();
  return status;
}

int CProfessionalFatRecovery::TakeDirectoryStart(const uint8_t* sector, size_t length, uint64_t sectorNumber) {
  // Only sectors of exactly SectorSize bytes, the native size set at open.
  if (!scan_ || sector == nullptr || length != SectorSize()) return kErrorInvalidParameter;
  const int status = scan_->TakeDirectoryStart(sector, sectorNumber);
  // Results are copied after a start sector, not after a plain one.
  KeepScanResults();
  return status;
}

int CProfessionalFatRecovery::TakeDirectorySector(const uint8_t* sector, size_t length, uint64_t sectorNumber) {
  if (!scan_ || sector == nullptr || length != SectorSize()) return kErrorInvalidParameter;
  return scan_->TakeDirectorySector(sector, sectorNumber);
}

int CProfessionalFatRecovery::FinishScan() {
  // Without a scan, never begun or already finished, only the open log, if any, is flushed.
  if (!scan_) return store_ ? store_->Flush() : kSuccess;
  const int status = scan_->Finish();
  KeepScanResults();
  // The results were copied above, so the scan can go; the log stays for queries.
  scan_.reset();
  return status;
}

// --------------------------------------------------------------- queries

RelationKey CProfessionalFatRecovery::KeyFor(const FoundFileRecord* record, int level) const {
  // A record's key is used even when zero; only a missing record means the top level.
  return FolderKey(record, level, record != nullptr ? static_cast<uint32_t>(record->entryKey) : rootId_);
}

// ------------------------------------------------------------- extraction

int CProfessionalFatRecovery::Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) {
  if (openStatus_ != kSuccess) return openStatus_;
  // Contiguous order: no FAT chain is followed.
  FatRecordReader reader(volume_, FatClusterOrder::kContiguous);
  return ExtractRecord(reader, ListerOf(*this), record, destination, FatChildLevel(destination, rootDepth),
                       extractCallback_, callbackContext_);
}

int CProfessionalFatRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                                uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  if (openStatus_ != kSuccess) return PreviewRefused(filePath, byteCount, openStatus_);
  FatRecordReader reader(volume_, FatClusterOrder::kContiguous);
  return ExtractRecordForPreview(reader, record, filePath, buffer, byteCount, callback, context);
}

}  // namespace pictorix
