#pragma once
// The quick exFAT engine: opens an exFAT volume on a partition or in an
// image file, walks its directory tree for deleted files (FastExfatScan),
// keeps what it finds in a scan log, answers queries from there, and writes
// found files and folder trees out through the FAT extraction code.
#include <cstdint>
#include <string>

#include "engine/IFileRecoveryParse.h"
#include "engine/ScanLogStore.h"
#include "engine/StoreBackedEngine.h"
#include "exfat/ExfatVolume.h"

namespace pictorix {

class CFastExfatRecovery : public StoreBackedEngine {
 public:
  CFastExfatRecovery() = default;
  ~CFastExfatRecovery() override;
  CFastExfatRecovery(const CFastExfatRecovery&) = delete;
  CFastExfatRecovery& operator=(const CFastExfatRecovery&) = delete;

  // An image file, or any readable file or block device, that holds an
  // exFAT volume at its start. A second open of an open engine changes
  // nothing. kErrorInvalidData when the boot region is not exFAT's.
  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) override;
  // An empty name scans into a new log in the current job folder; a name
  // loads that earlier log (a bare name from the job folder, or a path).
  int Scan(const std::string& logName) override;
  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  // Free runs of the allocation bitmap, read when the volume was opened.
  int NextFreeRange(uint64_t& start, uint64_t& length) override;
  int LoadVolumeBitmap() override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  int OpenStatus() const { return openStatus_; }
  // Path of the record file of the current scan log; "" before a scan.
  std::string LogPath() const { return store_ ? store_->RecordPath() : std::string(); }
  const ExfatGeometry& Geometry() const { return volume_.geometry; }
  bool HasUpcaseTable() const { return !volume_.upcase.empty(); }
  bool HasAllocationBitmap() const { return volume_.bitmap.IsLoaded(); }
  // How the data of a found file is read (tests, tools).
  FatClusterOrder OrderOf(const FoundFileRecord& record);

 private:
  int OpenVolume(uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter);
  RelationKey KeyFor(const FoundFileRecord* record, int level) const override;

  ExfatVolume volume_;
  bool opened_ = false;
  int openStatus_ = kErrorInvalidHandle;
  char16_t driveLetter_ = 0;
};

}  // namespace pictorix
