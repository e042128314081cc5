/*
 * Opens a FAT volume on a drive or in an image and serves the quick engine's calls. An open reads
 * the boot sector, converts the partition's bounds to the volume's own sector size and opens the
 * FAT. Scan, Recover, ExtractForPreview and LoadVolumeBitmap refuse to work until openStatus_ is
 * success. Scan walks the tree only for a new log, and NextFreeRange answers from the bitmap that
 * LoadVolumeBitmap builds.
 */
#include "fat/CFastFatRecovery.h"

#include "engine/ScanLogNames.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/ScanHistory.h"
#include "fat/FastFatScan.h"
#include "fat/FatExtraction.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// Bytes read at the start of the partition for the boot sector.
constexpr uint32_t kBootBytes = 4096;

}  // namespace

CFastFatRecovery::~CFastFatRecovery() {
  store_.reset();  // flushes and closes the log
}

int CFastFatRecovery::OpenImage(const std::string& imagePath, char16_t driveLetter) {
  // A second open returns success; opened_ is set only once the source opens, so a failed open may
  // be tried again.
  if (opened_) return kSuccess;
  int status = volume_.source.OpenImageFile(imagePath);
  if (status != kSuccess) {
    openStatus_ = status;
    return status;
  }
  opened_ = true;
  return OpenVolume(0, volume_.source.TotalSectors(), driveLetter);
}

int CFastFatRecovery::OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                    char16_t driveLetter) {
  if (opened_) return kSuccess;
  int status = volume_.source.OpenPhysicalDrive(driveNumber);
  if (status != kSuccess) {
    openStatus_ = status;
    return status;
  }
  opened_ = true;
  return OpenVolume(partitionStart, sectorCount, driveLetter);
}

int CFastFatRecovery::OpenVolume(uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) {
  driveLetter_ = driveLetter;
  const uint32_t native = volume_.source.NativeSectorSize();
  const uint64_t sourceTotal = volume_.source.TotalSectors();
  if (partitionStart >= sourceTotal) return openStatus_ = kErrorInvalidParameter;
  // Whole sectors covering 4096 bytes: 8 of 512 bytes, 1 of 4096, and never fewer than one.
  const uint32_t bootSectors = kBootBytes / native > 0 ? kBootBytes / native : 1;
  // Capped at the sectors left on the source past the start.
  const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(bootSectors, sourceTotal - partitionStart));
  std::vector<uint8_t> boot(size_t{wanted} * native, 0);
  uint32_t got = 0;
  int status = volume_.source.ReadSectors(boot.data(), wanted, partitionStart, native, got);
  // Fewer than 512 bytes cannot be a boot sector; the read's own error is returned before a plain
  // read fault.
  if (uint64_t{got} * native < 512) return openStatus_ = status != kSuccess ? status : kErrorReadFault;
  status = ParseFatBootSector(boot.data(), size_t{got} * native, volume_.layout);
  if (status != kSuccess) return openStatus_ = status;

  // Positions on the source are kept in the volume's own sector size.
  const uint32_t sectorSize = volume_.layout.bytesPerSector;
  const uint64_t startBytes = partitionStart * native;
  // Start 2048 in 512-byte sectors is 1048576 bytes, which is volume sector 256 at 4096 bytes; a
  // start that falls between volume sectors is invalid data.
  if (startBytes % sectorSize != 0) return openStatus_ = kErrorInvalidData;
  volume_.partitionStart = startBytes / sectorSize;
  // 1000 sectors of 512 bytes become 125 of 4096, after capping the count at what the source
  // holds.
  volume_.partitionSectors = std::min(sectorCount, sourceTotal - partitionStart) * native / sectorSize;
  volume_.sourceSectors = sourceTotal * native / sectorSize;
  volume_.ready = true;
  // A FAT that cannot be read now is retried entry by entry later.
  volume_.fat.Open(&volume_.source, volume_.layout, volume_.partitionStart + volume_.layout.reservedSectors,
                   volume_.sourceSectors);
  return openStatus_ = kSuccess;
}

int CFastFatRecovery::Scan(const std::string& logName) {
  bool isNew = false;
  const int status = BeginQuickScan(logName, openStatus_, volume_.partitionStart, isNew);
  // A failed start, or a log that is not new, returns without walking the volume.
  if (status != kSuccess || !isNew) return status;
  FastFatScan scan(volume_, *store_, QuickOptions(driveLetter_));
  return scan.Run();
}

RelationKey CFastFatRecovery::KeyFor(const FoundFileRecord* record, int level) const {
  // A record whose entryKey holds a cluster names that folder; no record, or a zero key, means the
  // root cluster.
  const bool hasCluster = record != nullptr && record->entryKey != 0;
  return FolderKey(record, level, hasCluster ? static_cast<uint32_t>(record->entryKey) : volume_.layout.rootCluster);
}

int CFastFatRecovery::Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) {
  if (openStatus_ != kSuccess) return openStatus_;
  FatRecordReader reader(volume_, FatClusterOrder::kChain);
  return ExtractRecord(reader, ListerOf(*this), record, destination, FatChildLevel(destination, rootDepth),
                       extractCallback_, callbackContext_);
}

int CFastFatRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                        uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  if (openStatus_ != kSuccess) return PreviewRefused(filePath, byteCount, openStatus_);
  FatRecordReader reader(volume_, FatClusterOrder::kChain);
  return ExtractRecordForPreview(reader, record, filePath, buffer, byteCount, callback, context);
}

int CFastFatRecovery::LoadVolumeBitmap() {
  if (openStatus_ != kSuccess) return openStatus_;
  bitmap_.Build(volume_.fat, volume_.layout);
  return kSuccess;
}

int CFastFatRecovery::NextFreeRange(uint64_t& start, uint64_t& length) {
  // The bitmap counts the volume's own sectors; callers count the source's
  // (a FAT of 4096-byte sectors in an image of 512-byte ones).
  const uint32_t native = volume_.source.NativeSectorSize();
  const uint32_t own = volume_.layout.bytesPerSector;
  // 8 for 4096-byte volume sectors over 512-byte source sectors; 1 when the sizes match or do not
  // divide.
  const uint64_t ratio = native != 0 && own > native && own % native == 0 ? own / native : 1;
  uint64_t position = start / ratio;
  // The asked volume sector, kept to tell whether the found range starts inside it.
  const uint64_t asked = position;
  bitmap_.NextFreeRange(position, length, volume_.partitionSectors);
  if (length == 0) {
    start = position * ratio;
    return kStatusRan;
  }
  const uint64_t end = (position + length) * ratio;
  // Within the asked volume sector the caller's start stays: start 13 with ratio 8 gives position
  // 1; a free range at 1 of length 2 ends at 24, so start stays 13 and length is 11.
  start = position == asked ? std::max(start, position * ratio) : position * ratio;
  length = end > start ? end - start : 0;
  return kStatusRan;
}

}  // namespace pictorix
