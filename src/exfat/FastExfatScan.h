#pragma once
// The quick scan of an exFAT volume: a breadth-first walk from the root
// through live folders and through deleted folders whose clusters are still
// free. It stores every deleted file, every file inside a deleted folder, and
// the folders on the way from such a file up to the root; live files in live
// folders are left out.
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_set>
#include <vector>

#include "engine/FoundFileRecord.h"
#include "engine/IFileRecoveryParse.h"
#include "engine/QuickWalkProgress.h"
#include "engine/ScanLogStore.h"
#include "exfat/ExfatEntrySet.h"
#include "exfat/ExfatVolume.h"

namespace pictorix {

class FastExfatScan {
 public:
  FastExfatScan(ExfatVolume& volume, ScanLogStore& store, const QuickScanOptions& options);
  // 0, or the callback's non-zero answer.
  int Run();

 private:
  struct Folder {
    uint32_t cluster = 0;
    uint64_t size = 0;
    FatClusterOrder order = FatClusterOrder::kChain;
    bool deleted = false;
    int level = 0;  // depth of the folder; its children are linked at this level
  };
  struct FolderInfo {
    FoundFileRecord record;
    uint32_t parent = 0;
    int parentLevel = 0;
  };

  void ReadFolder(const Folder& folder);
  void TakeSet(const ExfatEntrySet& set, uint64_t streamSector, const Folder& folder);
  void FillCommon(FoundFileRecord& record, const ExfatEntrySet& set) const;
  void NoteAncestors(uint32_t folder);
  void StoreAncestors();

  ExfatVolume& volume_;
  ScanLogStore& store_;
  QuickScanOptions options_;
  std::deque<Folder> queue_;
  std::unordered_set<uint32_t> queued_;
  std::map<uint32_t, FolderInfo> folders_;
  std::vector<uint32_t> ancestors_;
  std::unordered_set<uint32_t> ancestorSet_;
  std::vector<uint8_t> data_;
};

}  // namespace pictorix
