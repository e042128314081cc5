/*
 * Shared query side of the engines that keep a scan log. OpenLog swaps the engine's ScanLogStore
 * for the one OpenScanLog produces and hands it the search callback. Each query flushes the store
 * first, maps the folder record to a relation key through the engine's KeyFor or CountKeyFor, and
 * asks the store. Without a log, listing, counting and searching succeed with empty results, while
 * GetFullPath and SetSearchCallback answer kErrorInvalidParameter.
 */
#include "engine/StoreBackedEngine.h"

#include "platform/Status.h"

namespace pictorix {

int StoreBackedEngine::OpenLog(const std::string& logName, const char* newPrefix, uint64_t partitionStart,
                               OpenedScanLog& opened) {
  // The old log is released before the new one opens, so a failed open leaves the engine with no
  // log at all rather than the previous one.
  store_.reset();
  const int status = OpenScanLog(logName, newPrefix, partitionStart, opened);
  if (status != kSuccess) return status;
  (void)opened.store->SetSearchCallback(searchCallback_, searchContext_);  // always 0
  store_ = std::move(opened.store);
  return kSuccess;
}

int StoreBackedEngine::OpenQuickScanLog(const std::string& logName, uint64_t partitionStart, bool& isNew) {
  OpenedScanLog opened;
  const int status = OpenLog(logName, "Fast_", partitionStart, opened);
  isNew = opened.isNew;
  return status;
}

int StoreBackedEngine::BeginQuickScan(const std::string& logName, int openStatus, uint64_t partitionStart,
                                      bool& isNew) {
  isNew = false;
  // Only a new scan (empty name) needs the volume to have opened; a named earlier log is loaded
  // even when openStatus reports failure.
  if (logName.empty() && openStatus != kSuccess) {
    store_.reset();
    return openStatus;
  }
  return OpenQuickScanLog(logName, partitionStart, isNew);
}

RelationKey StoreBackedEngine::FolderKey(const FoundFileRecord* record, int level, uint32_t id) const {
  // The root's key is taken as it is; every other folder may fall back to another level.
  if (record == nullptr) return MakeRelationKey(level, static_cast<int32_t>(id));
  return KeyWithLevelFallback(level, static_cast<int32_t>(id));
}

QuickScanOptions StoreBackedEngine::QuickOptions(char16_t driveLetter) const {
  QuickScanOptions options;
  options.driveLetter = driveLetter;
  options.callback = scanCallback_;
  options.context = callbackContext_;
  options.share = share_;
  return options;
}

RelationKey StoreBackedEngine::KeyWithLevelFallback(int level, int32_t id) const {
  const RelationKey key = MakeRelationKey(level, id);
  if (!store_) return key;
  const auto& relations = store_->Relations();
  // Example: a folder reached at level 3 with id 57 but linked as (2, 57). The key (3, 57) is
  // absent, so the loop walks the ascending map and returns the first key whose parent is 57 and
  // whose list is non-empty. When no key matches, (3, 57) is returned unchanged.
  if (relations.count(key) != 0) return key;
  for (const auto& [candidate, numbers] : relations) {
    if (RelationParent(candidate) == id && !numbers.empty()) return candidate;
  }
  return key;
}

int StoreBackedEngine::ListChildren(const FoundFileRecord* record, int level, RecordList& out) {
  out.clear();
  // The argument check comes before the store check, so a bad call is reported even without a log.
  if (record == nullptr && level != 0) return kErrorInvalidParameter;
  if (!store_) return kSuccess;
  // Flushing first writes buffered records into the record file, which the store reads them back
  // from.
  const int status = store_->Flush();
  if (status != kSuccess) return status;
  return store_->ListChildren(KeyFor(record, level), out);
}

int StoreBackedEngine::CountFiles(const FoundFileRecord* record, int level, int& count) {
  count = 0;
  if (record == nullptr && level != 0) return kErrorInvalidParameter;
  if (!store_) return kSuccess;
  const int status = store_->Flush();
  if (status != kSuccess) return status;
  return store_->CountFiles(CountKeyFor(record, level), count);
}

uint64_t StoreBackedEngine::GetRecordCount() { return store_ ? store_->GetRecordCount() : 0; }

int StoreBackedEngine::GetFullPath(const FoundFileRecord& record, std::string& path) {
  path.clear();
  if (!store_) return kErrorInvalidParameter;
  const int status = store_->Flush();
  if (status != kSuccess) return status;
  return store_->GetFullPath(record, path);
}

int StoreBackedEngine::SetSearchCallback(SearchProgressCallback callback, void* context) {
  // The callback is kept even without a log, so OpenLog can pass it to a log opened later.
  searchCallback_ = callback;
  searchContext_ = context;
  if (!store_) return kErrorInvalidParameter;
  return store_->SetSearchCallback(callback, context);
}

int StoreBackedEngine::SearchByExtensions(const std::string& pattern, RecordList& out) {
  out.clear();
  if (!store_) return kSuccess;
  return store_->SearchByExtensions(pattern, out);
}

}  // namespace pictorix
