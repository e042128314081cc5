/*
 * Quick exFAT engine. It opens the volume once from an image file or a physical drive and keeps
 * the outcome in openStatus_, which recovery, preview and bitmap loading check before touching the
 * volume. Scan either loads an earlier log or runs FastExfatScan into the new one. Folders are
 * keyed by their first cluster, with the volume's root cluster standing for the root. OrderOf
 * rereads a file's stream extension entry to choose between chained and contiguous cluster order
 * for extraction.
 */
#include "exfat/CFastExfatRecovery.h"

#include <vector>

#include "exfat/ExfatEntrySet.h"
#include "exfat/FastExfatScan.h"
#include "fat/FatExtraction.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix {

CFastExfatRecovery::~CFastExfatRecovery() {
  store_.reset();  // flushes and closes the log
}

int CFastExfatRecovery::OpenImage(const std::string& imagePath, char16_t driveLetter) {
  if (opened_) return kSuccess;
  const int status = volume_.fat.source.OpenImageFile(imagePath);
  // opened_ stays false after a failed source open, so a later open call can try again.
  if (status != kSuccess) return openStatus_ = status;
  opened_ = true;
  // An image holds the volume from sector 0 across all of its sectors.
  return OpenVolume(0, volume_.fat.source.TotalSectors(), driveLetter);
}

int CFastExfatRecovery::OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                      char16_t driveLetter) {
  if (opened_) return kSuccess;
  const int status = volume_.fat.source.OpenPhysicalDrive(driveNumber);
  if (status != kSuccess) return openStatus_ = status;
  opened_ = true;
  return OpenVolume(partitionStart, sectorCount, driveLetter);
}

int CFastExfatRecovery::OpenVolume(uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) {
  driveLetter_ = driveLetter;
  return openStatus_ = OpenExfatVolume(volume_, partitionStart, sectorCount);
}

int CFastExfatRecovery::Scan(const std::string& logName) {
  bool isNew = false;
  const int status = BeginQuickScan(logName, openStatus_, volume_.fat.partitionStart, isNew);
  // A loaded earlier log (isNew false) already holds its results, so no walk runs.
  if (status != kSuccess || !isNew) return status;
  FastExfatScan scan(volume_, *store_, QuickOptions(driveLetter_));
  return scan.Run();
}

RelationKey CFastExfatRecovery::KeyFor(const FoundFileRecord* record, int level) const {
  // A record with entryKey 0 is keyed like the root, by the volume's root cluster.
  const bool hasCluster = record != nullptr && record->entryKey != 0;
  return FolderKey(record, level, hasCluster ? static_cast<uint32_t>(record->entryKey) : volume_.geometry.rootCluster);
}

FatClusterOrder CFastExfatRecovery::OrderOf(const FoundFileRecord& record) {
  // The stream extension entry the record was found in tells whether the
  // file has a FAT chain; an entry that is gone leaves the contiguous guess.
  const auto first = static_cast<uint32_t>(record.entryKey);
  std::vector<uint8_t> sector;
  uint32_t got = 0;
  bool noFatChain = true;
  // An entrySector of 0 or a failed read leaves noFatChain true, the contiguous guess.
  if (record.entrySector != 0 && volume_.fat.ReadAbsolute(record.entrySector, 1, sector, got) == kSuccess) {
    for (size_t offset = 0; offset + kExfatEntryBytes <= sector.size(); offset += kExfatEntryBytes) {
      const uint8_t* entry = sector.data() + offset;
      // The OR matches the stream entry type whether or not the in-use bit is set, so entries of
      // deleted files count too.
      if ((entry[0] | kExfatTypeInUse) != kExfatStreamEntry) continue;
      // The sector can hold entries of other files; only a stream entry whose first cluster
      // (offset 20) and data length (offset 24) equal the record's is used.
      if (ReadLe32(entry + 20) != first || ReadLe64(entry + 24) != record.size) continue;
      noFatChain = (entry[1] & kExfatNoFatChain) != 0;
      break;
    }
  }
  return ExfatClusterOrder(volume_, first, record.size, noFatChain, record.deleted != 0);
}

int CFastExfatRecovery::Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) {
  if (openStatus_ != kSuccess) return openStatus_;
  // The lambda lets each file of an extracted folder tree get its own cluster order.
  FatRecordReader reader(volume_.fat, [this](const FoundFileRecord& file) { return OrderOf(file); });
  return ExtractRecord(reader, ListerOf(*this), record, destination, FatChildLevel(destination, rootDepth),
                       extractCallback_, callbackContext_);
}

int CFastExfatRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                          uint32_t& byteCount, PreviewProgressCallback callback, void* context) {
  if (openStatus_ != kSuccess) return PreviewRefused(filePath, byteCount, openStatus_);
  FatRecordReader reader(volume_.fat, OrderOf(record));
  return ExtractRecordForPreview(reader, record, filePath, buffer, byteCount, callback, context);
}

int CFastExfatRecovery::LoadVolumeBitmap() {
  if (openStatus_ != kSuccess) return openStatus_;
  // Without its allocation bitmap the volume has no free-space map to offer.
  return volume_.bitmap.IsLoaded() ? kSuccess : kErrorInvalidData;
}

int CFastExfatRecovery::NextFreeRange(uint64_t& start, uint64_t& length) {
  // Always kStatusRan, whatever the bitmap returns; runs are bounded by the partition's sector
  // count.
  volume_.bitmap.NextFreeRange(start, length, volume_.fat.partitionSectors);
  return kStatusRan;
}

}  // namespace pictorix
