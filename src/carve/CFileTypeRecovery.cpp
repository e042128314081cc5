// CFileTypeRecovery: opening a target, the scan log, and the queries.
#include "carve/CFileTypeRecovery.h"

#include "engine/ScanLogOpener.h"
#include "platform/Status.h"

namespace pictorix {

CFileTypeRecovery::CFileTypeRecovery() = default;

// The store is reset first so the log is flushed before anything else goes.
CFileTypeRecovery::~CFileTypeRecovery() {
  store_.reset();  // flushes and closes the log
  // The shared carving state must not keep pointing at this engine's source.
  CarveState& state = SharedCarveState();
  // Only pointers that still refer to this engine are cleared, so a reader or callback installed
  // by another engine stays in place.
  if (state.reader == &source_) state.reader = nullptr;
  // Nor at the callback this engine was given, whose context may go with it.
  if (state.scanCallback == scanCallback_ && state.callbackContext == callbackContext_) {
    state.scanCallback = nullptr;
    state.callbackContext = nullptr;
  }
}

// The old store is reset first, so a failed open leaves the engine with no store. The saved search
// callback is applied to the new store, which also covers a callback set before any store existed.
int CFileTypeRecovery::OpenStore(const std::string& logName) {
  store_.reset();
  OpenedScanLog opened;
  const int status = OpenScanLog(logName, "File_Type_", startSector_, opened);
  if (status != kSuccess) return status;
  (void)opened.store->SetSearchCallback(searchCallback_, searchContext_);  // always 0
  store_ = std::move(opened.store);
  return kSuccess;
}

// The image is opened with start sector 0, and its sector count and size come from the source. The
// store is opened even when the image open fails; the image's status wins over the store's.
int CFileTypeRecovery::OpenImage(const std::string& imagePath, char16_t driveTag) {
  driveTag_ = driveTag;
  startSector_ = 0;
  source_.Close();
  const int status = source_.OpenImageFile(imagePath);
  sectorCount_ = source_.TotalSectors();
  sectorSize_ = source_.NativeSectorSize();
  const int storeStatus = OpenStore("");
  return status != kSuccess ? status : storeStatus;
}

// The sector count comes from the caller here, not from the drive; only the sector size is read
// from the source.
int CFileTypeRecovery::OpenPartition(int driveNumber, uint64_t startSector, uint64_t sectorCount,
                                     char16_t driveTag) {
  driveTag_ = driveTag;
  startSector_ = startSector;
  sectorCount_ = sectorCount;
  source_.Close();
  const int status = source_.OpenPhysicalDrive(driveNumber);
  sectorSize_ = source_.NativeSectorSize();
  const int storeStatus = OpenStore("");
  return status != kSuccess ? status : storeStatus;
}

// startSector_ and sectorCount_ are left as they were, and OpenStore passes startSector_ on to
// OpenScanLog.
int CFileTypeRecovery::AttachToDrive(const std::string& logName, char16_t driveTag, int driveNumber,
                                     uint32_t sectorSize) {
  driveTag_ = driveTag;
  sectorSize_ = sectorSize;
  source_.Close();
  const int status = source_.OpenPhysicalDrive(driveNumber);
  const int storeStatus = OpenStore(logName);
  return status != kSuccess ? status : storeStatus;
}

int CFileTypeRecovery::AttachToImage(const std::string& logName, char16_t driveTag, const std::string& imagePath,
                                     uint32_t sectorSize) {
  driveTag_ = driveTag;
  sectorSize_ = sectorSize;
  source_.Close();
  const int status = source_.OpenImageFile(imagePath);
  const int storeStatus = OpenStore(logName);
  return status != kSuccess ? status : storeStatus;
}

// Copying the callback, its context and the share into the shared state lets ReportScanProgress
// call back while a length rule sizes a file.
int CFileTypeRecovery::SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback,
                                    void* context, int share) {
  (void)EngineWithCallbacks::SetCallbacks(scanCallback, extractCallback, context, share);  // always 0
  CarveState& state = SharedCarveState();
  state.scanCallback = scanCallback;
  state.callbackContext = context;
  state.progressShare = share;
  return kSuccess;
}

int CFileTypeRecovery::ListChildren(const FoundFileRecord* record, int level, RecordList& out) {
  out.clear();
  if (!store_) return kSuccess;
  // Flushing first means the listing includes records carved since the last checkpoint.
  int status = store_->Flush();
  if (status != kSuccess) return status;
  // Carved files have no folders: only the carving root has children.
  if (record != nullptr || level != 0) return kSuccess;
  return store_->ListChildren(MakeRelationKey(0, 0), out);
}

int CFileTypeRecovery::CountFiles(const FoundFileRecord* record, int level, int& count) {
  count = 0;
  if (!store_) return kSuccess;
  int status = store_->Flush();
  if (status != kSuccess) return status;
  if (record != nullptr || level != 0) return kSuccess;
  return store_->CountFiles(MakeRelationKey(0, 0), count);
}

uint64_t CFileTypeRecovery::GetRecordCount() { return store_ ? store_->GetRecordCount() : 0; }

// The callback is kept even without a store, so a later OpenStore applies it; in that case
// kErrorInvalidParameter is returned.
int CFileTypeRecovery::SetSearchCallback(SearchProgressCallback callback, void* context) {
  searchCallback_ = callback;
  searchContext_ = context;
  if (!store_) return kErrorInvalidParameter;
  return store_->SetSearchCallback(callback, context);
}

// Without a store the result is an empty list with success.
int CFileTypeRecovery::SearchByExtensions(const std::string& pattern, RecordList& out) {
  out.clear();
  if (!store_) return kSuccess;
  return store_->SearchByExtensions(pattern, out);
}

}  // namespace pictorix
