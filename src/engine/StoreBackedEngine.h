#pragma once
// The part every engine with a scan log shares: listing, counting, paths and
// searching answered from its ScanLogStore. An engine says under which key
// a folder's children are linked; everything else is the same everywhere.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/EngineWithCallbacks.h"
#include "engine/IFileRecoveryParse.h"
#include "engine/QuickWalkProgress.h"
#include "engine/ScanLogOpener.h"
#include "engine/ScanLogStore.h"

namespace pictorix {

class StoreBackedEngine : public EngineWithCallbacks {
 public:
  // Records linked under the folder `record` (the top level when null and
  // level 0; null with another level is kErrorInvalidParameter). 0 and nothing without a log.
  int ListChildren(const FoundFileRecord* record, int level, RecordList& out) override;
  int CountFiles(const FoundFileRecord* record, int level, int& count) override;
  uint64_t GetRecordCount() override;
  int GetFullPath(const FoundFileRecord& record, std::string& path) override;
  int SetSearchCallback(SearchProgressCallback callback, void* context) override;
  int SearchByExtensions(const std::string& pattern, RecordList& out) override;
  // Replaces the engine's scan log by the one OpenScanLog opens (a new
  // "<newPrefix>..." log for an empty name; an earlier one, which must
  // exist, otherwise) and gives it the search callback. `opened` tells
  // where the log is and whether it is new; its store is the engine's now.
  [[nodiscard]] int OpenLog(const std::string& logName, const char* newPrefix, uint64_t partitionStart,
                            OpenedScanLog& opened);
  // The same for the log of a quick scan ("Fast_...").
  [[nodiscard]] int OpenQuickScanLog(const std::string& logName, uint64_t partitionStart, bool& isNew);
  // The start of a quick scan of a volume that opened with `openStatus`:
  // an earlier log (a name) is loaded even when the volume no longer opens;
  // a new scan (no name) needs an open volume. `isNew` tells whether the
  // scan is to be run.
  [[nodiscard]] int BeginQuickScan(const std::string& logName, int openStatus, uint64_t partitionStart, bool& isNew);
  // Every record of the log, in record order, until `visit` answers false.
  [[nodiscard]] int ForEachRecord(const std::function<bool(const FoundFileRecord&)>& visit) {
    return store_ ? store_->ForEachRecord(visit) : 0;
  }
  // Writes everything found so far to the log files (a checkpoint): 0 or
  // the write failure.
  [[nodiscard]] int FlushLog() { return store_ ? store_->Flush() : 0; }

 protected:
  // Key under which the children of `record` (the root when null) are linked.
  virtual RelationKey KeyFor(const FoundFileRecord* record, int level) const = 0;
  // The key counting starts from; the listing key unless an engine differs.
  virtual RelationKey CountKeyFor(const FoundFileRecord* record, int level) const { return KeyFor(record, level); }
  // Key (level, id), or, when nothing is linked there, a key at which the
  // log does hold children of `id`: levels counted from the links on a
  // damaged disk may disagree with the depth the caller reached a folder at.
  RelationKey KeyWithLevelFallback(int level, int32_t id) const;
  // The key of the folder `id` (`record`; the root when null, whose key is
  // taken as it is).
  RelationKey FolderKey(const FoundFileRecord* record, int level, uint32_t id) const;
  // What a quick walk of this engine's volume runs with.
  QuickScanOptions QuickOptions(char16_t driveLetter) const;

  std::unique_ptr<ScanLogStore> store_;
  SearchProgressCallback searchCallback_ = nullptr;
  void* searchContext_ = nullptr;
};

}  // namespace pictorix
