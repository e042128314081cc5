/*
 * Implements the deep NTFS engine. Opening clamps the target to the source, estimates a cluster
 * size and seeds the known volumes from the first sector: either that sector is itself a boot
 * sector, or the NTFS partitions listed in its partition table are used. A scan is BeginLog, then
 * ProcessCandidate per candidate sector, then FinishScan; scan_ exists only between them and its
 * counters are copied out when it ends. Recovery, preview, FirstDataSector and DataExtents all
 * reach the disk through ReadingVolumeOf, which resolves a volume from the found record's own
 * cluster and record sizes.
 */
#include "ntfs/CProfessionalNtfsRecovery.h"

#include "engine/ScanLogNames.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "disk/FileSystemDetection.h"
#include "disk/MbrPartitions.h"
#include "engine/ScanHistory.h"
#include "ntfs/DeepNtfsRecord.h"
#include "ntfs/FileAttributes.h"
#include "ntfs/MftRecord.h"
#include "ntfs/NtfsExtraction.h"
#include "ntfs/NtfsLayout.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix {

CProfessionalNtfsRecovery::~CProfessionalNtfsRecovery() {
  // scan_ holds references to store_ and volumes_, so it goes first; store_ is then released
  // before the derived members it may depend on.
  scan_.reset();
  store_.reset();  // flushes and closes the log
}

int CProfessionalNtfsRecovery::OpenImage(const std::string& imagePath, char16_t driveLetter) {
  auto source = std::make_unique<SectorSource>();
  const int status = source->OpenImageFile(imagePath);
  if (status != kSuccess) {
    openStatus_ = status;
    return status;
  }
  const uint64_t total = source->TotalSectors();
  return OpenSource(std::move(source), 0, total, driveLetter);
}

int CProfessionalNtfsRecovery::OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                             char16_t driveLetter) {
  auto source = std::make_unique<SectorSource>();
  const int status = source->OpenPhysicalDrive(driveNumber);
  if (status != kSuccess) {
    openStatus_ = status;
    return status;
  }
  return OpenSource(std::move(source), partitionStart, sectorCount, driveLetter);
}

int CProfessionalNtfsRecovery::OpenSource(std::unique_ptr<SectorSource> source, uint64_t partitionStart,
                                          uint64_t sectorCount, char16_t driveLetter) {
  // Any scan and log of the previous source are dropped before source_ is replaced, since the scan
  // refers to it.
  scan_.reset();
  store_.reset();
  counters_ = ntfs::DeepScanCounters();
  source_ = std::move(source);
  driveLetter_ = driveLetter;
  partitionStart_ = partitionStart;
  // The engine counts as not open until its first sector has been read.
  openStatus_ = kErrorInvalidHandle;
  if (!source_ || !source_->IsOpen()) return openStatus_;
  bytesPerSector_ = source_->NativeSectorSize();
  const uint64_t total = source_->TotalSectors();
  // Example: 1000 source sectors, start 200: 800 available; a count of 0 takes all 800, 900 is
  // clamped to 800, and a start past the end leaves 0.
  const uint64_t available = total > partitionStart ? total - partitionStart : 0;
  sectorCount_ = sectorCount == 0 ? available : std::min(sectorCount, available);
  // The estimate is kept in bytes: default sectors per cluster for this size times the sector
  // size.
  clusterEstimate_ =
      static_cast<uint32_t>(ntfs::DefaultSectorsPerCluster(sectorCount_, bytesPerSector_)) * bytesPerSector_;
  volumes_.Reset(source_.get(), partitionStart_);
  std::vector<uint8_t> first(bytesPerSector_);
  uint32_t got = 0;
  openStatus_ = source_->ReadSectors(first.data(), 1, partitionStart_, bytesPerSector_, got);
  // A failed read leaves volumes_ reset but unseeded and the error in openStatus_.
  if (openStatus_ != kSuccess) return openStatus_;
  SeedVolumes(first);
  return openStatus_;
}

void CProfessionalNtfsRecovery::SeedVolumes(const std::vector<uint8_t>& sector) {
  if (IsNtfsBootSector(sector.data(), sector.size())) {
    // A boot sector at the area's start makes the whole area one volume.
    volumes_.AddFromBootSector(partitionStart_, sectorCount_);
    return;
  }
  // A whole disk: the NTFS volumes of its partition table are known from
  // the start too (those whose table entry is gone are found through their
  // "$MFT" records in the sweep).
  std::vector<uint8_t> boot(bytesPerSector_);
  uint32_t got = 0;
  for (const MbrPartition& partition : MbrPrimaryPartitions(sector.data(), sector.size())) {
    // Entry starts are relative to the area; the count is clipped to its end, e.g. an area of 1000
    // sectors and an entry at 900 of 500 sectors gives 100.
    if (partition.start >= sectorCount_) continue;
    const uint64_t absolute = partitionStart_ + partition.start;
    // A partition whose boot sector cannot be read is passed over; the sweep may still find it
    // through its "$MFT" record.
    if (source_->ReadSectors(boot.data(), 1, absolute, bytesPerSector_, got) != kSuccess) continue;
    if (IsNtfsBootSector(boot.data(), boot.size())) {
      volumes_.AddFromBootSector(absolute, std::min(partition.count, sectorCount_ - partition.start));
    }
  }
}

bool CProfessionalNtfsRecovery::IsFileRecord(const uint8_t* data, size_t length) {
  return ntfs::LooksLikeFileRecord(data, length);
}

std::string CProfessionalNtfsRecovery::NewLogName(uint64_t partitionStart, const CalendarTime& now) {
  return FormatScanLogName("Pro_Ntfs_", partitionStart, now);
}

int CProfessionalNtfsRecovery::BeginLog(const std::string& logName) {
  scan_.reset();
  store_.reset();
  counters_ = ntfs::DeepScanCounters();
  // Volumes from the open stay; only what a previous sweep added is forgotten.
  volumes_.ForgetScanState();
  if (openStatus_ != kSuccess) return openStatus_;
  OpenedScanLog opened;
  const int status = OpenLog(logName, "Pro_Ntfs_", partitionStart_, opened);
  if (status != kSuccess) return status;
  scan_ = std::make_unique<ntfs::DeepNtfsScan>(volumes_, *store_, *source_, driveLetter_, partitionStart_,
                                               clusterEstimate_);
  return kSuccess;
}

int CProfessionalNtfsRecovery::ProcessCandidate(const uint8_t* record, size_t length, uint64_t absoluteSector) {
  // Also after FinishScan, which releases scan_.
  if (!scan_) return kErrorInvalidParameter;
  return scan_->TakeCandidate(record, length, absoluteSector);
}

int CProfessionalNtfsRecovery::FinishScan() {
  if (!scan_) return kErrorInvalidParameter;
  const int status = scan_->Finish();
  // Copied before scan_ is released so that LastScanCounters still reports them.
  counters_ = scan_->Counters();
  scan_.reset();
  return status;
}

const ntfs::DeepScanCounters& CProfessionalNtfsRecovery::LastScanCounters() const {
  return scan_ ? scan_->Counters() : counters_;
}

int CProfessionalNtfsRecovery::SectorsPerClusterEstimate() const {
  // Example: 4096 bytes over 512-byte sectors gives 8; the floor of 1 covers an estimate smaller
  // than one sector.
  return static_cast<int>(std::max<uint32_t>(1, clusterEstimate_ / bytesPerSector_));
}

RelationKey CProfessionalNtfsRecovery::KeyFor(const FoundFileRecord* record, int level) const {
  // Key 0 is the log's smallest key, so an empty query lists from the top level.
  return record != nullptr ? MakeRelationKey(level, record->entryKey) : 0;
}

RelationKey CProfessionalNtfsRecovery::CountKeyFor(const FoundFileRecord* record, int level) const {
  return MakeRelationKey(level, record != nullptr ? record->entryKey : static_cast<int32_t>(ntfs::kRootFolderRecord));
}

int CProfessionalNtfsRecovery::ReadingVolumeOf(const FoundFileRecord& record, const ntfs::NtfsVolume*& volume) {
  volume = nullptr;
  if (openStatus_ != kSuccess) return openStatus_;
  const int32_t clusterBytes = record.clusterSize;
  if (clusterBytes <= 0) return kErrorInvalidData;  // lost folders and carved records have no volume
  // The record size is the found record's own; a record that is gone
  // shows when its data are read.
  std::vector<uint8_t> sector(bytesPerSector_);
  uint32_t got = 0;
  const int status = source_->ReadSectors(sector.data(), 1, record.entrySector, bytesPerSector_, got);
  if (status != kSuccess) return status;
  // Default record size: 1024 bytes for sectors of up to 512 bytes, otherwise one sector.
  uint32_t recordBytes = bytesPerSector_ <= 512 ? 2 * bytesPerSector_ : bytesPerSector_;
  if (ntfs::HasFileSignature(sector.data(), sector.size())) {
    const uint32_t allocated = ReadLe32(sector.data() + ntfs::kRecordBytesAllocated);
    // Only a power of two in the deep-record range replaces it: 1024 passes, while 1536 fails
    // because 1536 & 1535 is 1024.
    if (allocated >= ntfs::kSmallestDeepRecord && allocated <= ntfs::kLargestDeepRecord &&
        (allocated & (allocated - 1)) == 0) {
      recordBytes = allocated;
    }
  }
  // A null volume means no volume could be resolved for these sizes and places.
  volume = volumes_.ReadingVolume(record.partitionStart, static_cast<uint32_t>(clusterBytes), recordBytes,
                                  record.entrySector, static_cast<uint32_t>(record.entryKey));
  return volume != nullptr ? kSuccess : kErrorInvalidData;
}

bool CProfessionalNtfsRecovery::FirstDataSector(const FoundFileRecord& record, uint64_t& absoluteSector) {
  const ntfs::NtfsVolume* volume = nullptr;
  if (record.isDirectory != 0 || ReadingVolumeOf(record, volume) != kSuccess) return false;
  std::vector<ntfs::DataRun> runs;
  // A damaged run list after the first run still tells where the data start.
  ntfs::ReadAttributeRuns(*volume, record.entrySector, ntfs::kAttrData, runs);
  // The first run's delta is its absolute cluster; sparse, zero or negative values locate nothing.
  if (runs.empty() || runs.front().sparse || runs.front().delta <= 0) return false;
  const uint64_t cluster = static_cast<uint64_t>(runs.front().delta);
  if (cluster >= volume->TotalClusters()) return false;
  absoluteSector = volume->ClusterToSector(cluster);
  return true;
}

void CProfessionalNtfsRecovery::DataExtents(const FoundFileRecord& record,
                                            std::vector<std::pair<uint64_t, uint64_t>>& extents) {
  extents.clear();
  const ntfs::NtfsVolume* volume = nullptr;
  if (record.isDirectory != 0 || ReadingVolumeOf(record, volume) != kSuccess) return;
  std::vector<ntfs::DataRun> runs;
  ntfs::ReadAttributeRuns(*volume, record.entrySector, ntfs::kAttrData, runs);
  const uint64_t clusterBytes = volume->BytesPerCluster();
  // Sectors per cluster taken from the volume's own mapping rather than from the record.
  const uint64_t sectorsPerCluster = volume->ClusterToSector(1) - volume->ClusterToSector(0);
  if (clusterBytes == 0 || sectorsPerCluster == 0) return;
  const uint64_t size = record.size;
  // Clusters the file's size covers, rounded up: size 10000 with 4096-byte clusters gives 2 + 1 =
  // 3.
  uint64_t clustersLeft = size / clusterBytes + (size % clusterBytes != 0 ? 1 : 0);
  int64_t cluster = 0;
  for (const ntfs::DataRun& run : runs) {
    if (clustersLeft == 0) break;
    // Sparse runs count against the file's clusters too, so later runs are cut at the right place.
    const uint64_t length = std::min(run.length, clustersLeft);
    clustersLeft -= length;
    if (run.sparse) continue;
    // Run offsets are relative to the previous run's cluster.
    if (__builtin_add_overflow(cluster, run.delta, &cluster) || cluster < 0) return;
    const auto first = static_cast<uint64_t>(cluster);
    if (first >= volume->TotalClusters()) return;
    // Clipped at the volume's end: 100 clusters, run at 95 of length 10 keeps 5.
    const uint64_t inside = std::min(length, volume->TotalClusters() - first);
    extents.emplace_back(volume->ClusterToSector(first), inside * sectorsPerCluster);
  }
}

int CProfessionalNtfsRecovery::Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) {
  if (openStatus_ != kSuccess) return openStatus_;
  // The volume is resolved per record, since deep records may belong to different volumes.
  ntfs::NtfsRecordReader reader([this](const FoundFileRecord& file, const ntfs::NtfsVolume*& volume) {
    return ReadingVolumeOf(file, volume);
  });
  return ntfs::RecoverNtfsRecord(reader, store_.get(), record, destination, rootDepth, extractCallback_,
                                 callbackContext_);
}

int CProfessionalNtfsRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                                 uint32_t& byteCount, PreviewProgressCallback callback,
                                                 void* context) {
  // No openStatus_ check here: ReadingVolumeOf returns it for each record read.
  ntfs::NtfsRecordReader reader([this](const FoundFileRecord& file, const ntfs::NtfsVolume*& volume) {
    return ReadingVolumeOf(file, volume);
  });
  return ExtractRecordForPreview(reader, record, filePath, buffer, byteCount, callback, context);
}

}  // namespace pictorix
