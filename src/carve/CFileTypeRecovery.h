#pragma once
// The carving engine: finds files by their content. It does not walk a disk
// itself: the deep scan hands it every sector that no file-system test
// claimed (CarveHit), and a sector that starts a carvable file becomes a
// found file in the engine's scan log, named after its sector and type
// ("700.jpg") and sized by its length rule. Afterwards the engine lists,
// searches and writes out what it found.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "carve/CarveState.h"
#include "disk/SectorSource.h"
#include "engine/EngineWithCallbacks.h"
#include "engine/IFileRecoveryParse.h"
#include "engine/ScanLogStore.h"

namespace pictorix {

// Where a sector offered to the carver lies, and the progress values the
// scan reports while a file that starts there is sized.
struct CarveHitContext {
  uint64_t hitSector = 0;          // absolute sector of `reader`
  SectorSource* reader = nullptr;  // to read on from the hit
  uint32_t sectorSize = 512;
  uint64_t doneSectors = 0;   // sectors the scan has swept
  uint64_t totalSectors = 0;  // sectors it will sweep
  int remainingSeconds = -1;  // the scan's estimate, -1 when none yet
};

class CFileTypeRecovery : public EngineWithCallbacks {
 public:
  CFileTypeRecovery();
  ~CFileTypeRecovery() override;
  CFileTypeRecovery(const CFileTypeRecovery&) = delete;
  CFileTypeRecovery& operator=(const CFileTypeRecovery&) = delete;

  // Opens the target and starts a new scan log
  // "File_Type_<start sector>_<year><month><day><hour><minute>" in the
  // current job folder. Returns the open's status, else the log's.
  int OpenImage(const std::string& imagePath, char16_t driveTag) override;
  int OpenPartition(int driveNumber, uint64_t startSector, uint64_t sectorCount, char16_t driveTag) override;
  // Also installs the scan callback, its context and the share in the
  // shared carving state, for the progress reports of the length rules.
  int SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback, void* context,
                   int share) override;
  // Only the top level (no record, level 0) has entries: every carved file.
  int ListChildren(const FoundFileRecord* record, int level, RecordList& out) override;
  int CountFiles(const FoundFileRecord* record, int level, int& count) override;
  uint64_t GetRecordCount() override;
  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  int SetSearchCallback(SearchProgressCallback callback, void* context) override;
  int SearchByExtensions(const std::string& pattern, RecordList& out) override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  // The deep scan's way in when it continues an earlier scan: opens the
  // drive or image and the scan log `logName` of the current job folder
  // (its records are kept; new ones follow them).
  int AttachToDrive(const std::string& logName, char16_t driveTag, int driveNumber, uint32_t sectorSize);
  int AttachToImage(const std::string& logName, char16_t driveTag, const std::string& imagePath,
                    uint32_t sectorSize);

  // Looks at one sector of a deep scan (`sector`, `length` bytes, at
  // absolute sector `hit.hitSector` of `hit.reader`). When it starts a
  // carvable file, records the file, sets `skipSectors` to the sectors the
  // scan may skip (1 for formats whose size comes from their header, else the
  // file's whole sectors) and adds 1 to `foundCount`: returns 0. Returns
  // kStatusNothingCarved when nothing is carved here (skipSectors untouched),
  // and kUserCancel when the progress callback cancelled while the file was
  // being sized (nothing recorded).
  int CarveHit(const uint8_t* sector, size_t length, const CarveHitContext& hit, uint64_t& skipSectors,
               uint64_t& foundCount);

  // Path of the record file of the current scan log; "" without one.
  std::string LogPath() const { return store_ ? store_->RecordPath() : std::string(); }
  // Writes everything carved so far to the log files (a checkpoint).
  [[nodiscard]] int FlushLog() { return store_ ? store_->Flush() : 0; }
  // Every carved record, in record order, until `visit` answers false.
  [[nodiscard]] int ForEachRecord(const std::function<bool(const FoundFileRecord&)>& visit) {
    return store_ ? store_->ForEachRecord(visit) : 0;
  }
  uint32_t SectorSize() const { return sectorSize_; }

 private:
  // Replaces the store by the log OpenScanLog opens for `logName`: a new
  // one in the current job folder when empty, else that earlier log.
  [[nodiscard]] int OpenStore(const std::string& logName);

  char16_t driveTag_ = 0;
  uint64_t startSector_ = 0;
  uint64_t sectorCount_ = 0;
  uint32_t sectorSize_ = 512;
  SectorSource source_;
  CarveBufferLease bufferLease_;
  std::unique_ptr<ScanLogStore> store_;
  SearchProgressCallback searchCallback_ = nullptr;
  void* searchContext_ = nullptr;
};

}  // namespace pictorix
