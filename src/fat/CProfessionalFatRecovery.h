#pragma once
// The deep FAT engine: recovers FAT files when the boot sector, the FAT or
// the directory tree can no longer be trusted. The deep scan hands it every
// sector that looks like FAT directory data, in ascending order
// (TakeDirectoryStart / TakeDirectorySector, routed by
// IsDirectoryStartSector and IsDirectorySector); the engine works out the
// volume geometries itself (DeepFatScan), keeps what it finds in its own
// scan log, answers queries from there and writes files out with their
// clusters taken as contiguous from the first one (no FAT is read).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/IFileRecoveryParse.h"
#include "engine/StoreBackedEngine.h"
#include "engine/ScanLogStore.h"
#include "fat/DeepFatGeometry.h"
#include "fat/DeepFatScan.h"
#include "fat/FatVolume.h"

namespace pictorix {

class CProfessionalFatRecovery : public StoreBackedEngine {
 public:
  CProfessionalFatRecovery() = default;
  ~CProfessionalFatRecovery() override;
  CProfessionalFatRecovery(const CProfessionalFatRecovery&) = delete;
  CProfessionalFatRecovery& operator=(const CProfessionalFatRecovery&) = delete;

  // An image file (or any readable file or device) scanned from its first
  // sector, in 512-byte sectors. A second open of an open engine changes
  // nothing. Nothing but the target's size is read.
  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;
  // `sectorCount` sectors of drive `driveNumber` from `partitionStart`, in
  // the drive's sector size; the area never reaches past the drive's end.
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) override;

  // A new scan log in the current job folder: `logName` (an earlier log to
  // continue: a bare name from the job folder, or a path) or, when empty,
  // "Pro_Fat_<base>_<year><month><day><hour><minute>". Clears all scan state.
  int BeginLog(const std::string& logName);
  // The boot sector at the start of the area gives the first geometry when
  // it is a FAT boot sector; 0 otherwise, or the read error.
  int ReadStartBootSector();
  // One sector (SectorSize() bytes) at absolute sector `sectorNumber`.
  // kErrorInvalidParameter before BeginLog, for a sector of another size or outside the area,
  // and (starts) for a sector that does not begin with "." and "..".
  int TakeDirectoryStart(const uint8_t* sector, size_t length, uint64_t sectorNumber);
  int TakeDirectorySector(const uint8_t* sector, size_t length, uint64_t sectorNumber);
  // The same for a sector that holds exactly SectorSize() bytes.
  int TakeDirectoryStart(const uint8_t* sector, uint64_t sectorNumber) {
    return TakeDirectoryStart(sector, SectorSize(), sectorNumber);
  }
  int TakeDirectorySector(const uint8_t* sector, uint64_t sectorNumber) {
    return TakeDirectorySector(sector, SectorSize(), sectorNumber);
  }
  // Places what is still open and writes the folder tree; the scan state is
  // released, the log stays for queries.
  int FinishScan();

  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  int OpenStatus() const { return openStatus_; }
  uint32_t SectorSize() const { return volume_.layout.bytesPerSector; }
  // The geometries of the current scan (kept after FinishScan).
  const std::vector<DeepFatGeometry>& Geometries() const { return geometries_; }
  // Parent id of the top level.
  uint32_t RootId() const { return rootId_; }
  // Path of the record file of the current scan log; "" before BeginLog.
  std::string LogPath() const { return store_ ? store_->RecordPath() : std::string(); }

 private:
  int OpenArea(uint64_t start, uint64_t sectorCount, char16_t driveLetter);
  RelationKey KeyFor(const FoundFileRecord* record, int level) const override;
  void KeepScanResults();

  // The target, its bounds and sector size; its FAT is never opened.
  FatVolume volume_;
  bool opened_ = false;
  int openStatus_ = kErrorInvalidHandle;
  char16_t driveLetter_ = 0;
  std::unique_ptr<DeepFatScan> scan_;
  std::vector<DeepFatGeometry> geometries_;
  uint32_t rootId_ = 0;
};

}  // namespace pictorix
