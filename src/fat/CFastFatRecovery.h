#pragma once
// The quick FAT engine: opens a FAT12/16/32 volume on a partition or in an
// image file, walks its directory tree for deleted files (FastFatScan), keeps
// what it finds in a scan log, answers queries from there, and writes found
// files and folder trees out (FatFileWriter).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/IFileRecoveryParse.h"
#include "engine/StoreBackedEngine.h"
#include "engine/ScanLogStore.h"
#include "fat/FatClusterBitmap.h"
#include "fat/FatVolume.h"

namespace pictorix {

class CFastFatRecovery : public StoreBackedEngine {
 public:
  CFastFatRecovery() = default;
  ~CFastFatRecovery() override;
  CFastFatRecovery(const CFastFatRecovery&) = delete;
  CFastFatRecovery& operator=(const CFastFatRecovery&) = delete;

  // An image file, or any readable file or block device that holds a FAT
  // volume at its start. A second open of an open engine changes nothing.
  // Returns the open error, or kErrorInvalidData when the boot sector does
  // not describe a FAT volume.
  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) override;
  // An empty name scans into a new log in the current job folder; a name
  // loads that earlier log (a bare name from the job folder, or a path).
  int Scan(const std::string& logName) override;
  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  int NextFreeRange(uint64_t& start, uint64_t& length) override;
  int LoadVolumeBitmap() override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  // The status of the open: 0 once a FAT volume was recognised.
  int OpenStatus() const { return openStatus_; }
  const FatVolumeLayout& Layout() const { return volume_.layout; }
  // Path of the record file of the current scan log; "" before a scan.
  std::string LogPath() const { return store_ ? store_->RecordPath() : std::string(); }
  // Cluster after `cluster` by the volume's chain rule (tests, tools).
  int NextCluster(uint32_t cluster, uint32_t& next) { return volume_.fat.NextCluster(cluster, next); }

 private:
  int OpenVolume(uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter);
  // The relation key of a folder's children (the root's without a record).
  RelationKey KeyFor(const FoundFileRecord* record, int level) const override;

  FatVolume volume_;
  bool opened_ = false;
  int openStatus_ = kErrorInvalidHandle;
  char16_t driveLetter_ = 0;
  FatClusterBitmap bitmap_;
};

}  // namespace pictorix
