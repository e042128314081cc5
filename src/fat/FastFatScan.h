#pragma once
// The quick scan of a FAT volume: a breadth-first walk of the directory tree
// from the root that stores every deleted file, every file inside a deleted
// folder, and the folders on the way from such a file up to the root. Live
// files in live folders are left out.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/FoundFileRecord.h"
#include "engine/IFileRecoveryParse.h"
#include "engine/QuickWalkProgress.h"
#include "engine/ScanLogStore.h"
#include "fat/FatVolume.h"

namespace pictorix {

class FastFatScan {
 public:
  FastFatScan(FatVolume& volume, ScanLogStore& store, const QuickScanOptions& options);
  // 0, or the callback's non-zero answer.
  int Run();

 private:
  struct DirectoryInfo {
    FoundFileRecord record;
    uint32_t parent = 0;  // cluster of the folder the entry was found in
  };

  uint32_t RootId() const { return volume_.layout.rootCluster; }
  int ReadDirectory(uint32_t cluster);
  void TakeDirectoryEntry(const uint8_t* entry, uint32_t directory, bool inheritedDeleted, std::string name);
  void TakeFileEntry(const uint8_t* entry, uint64_t entrySector, uint32_t directory, std::string name);
  void FillCommon(FoundFileRecord& record, const uint8_t* entry) const;
  uint32_t FindDirectoryCluster(const uint8_t* entry, bool deleted);
  uint32_t FindFileCluster(const uint8_t* entry, bool deleted, const std::string& extension);
  bool ReadClusterStart(uint32_t cluster, std::vector<uint8_t>& sector);
  bool IsAllocated(uint32_t cluster);
  bool FirstClusterMatches(uint32_t cluster, const std::string& extension);
  int LevelOf(uint32_t cluster);
  void NoteAncestors(uint32_t parent);
  // Whether `cluster` is `folder` or lies on its way up to the root.
  bool IsAncestorOrSelf(uint32_t cluster, uint32_t folder) const;
  void StoreAncestors();

  FatVolume& volume_;
  ScanLogStore& store_;
  QuickScanOptions options_;

  std::deque<uint32_t> queue_;
  std::unordered_set<uint32_t> processed_;
  std::map<uint32_t, DirectoryInfo> directories_;
  std::vector<uint32_t> ancestors_;
  std::unordered_set<uint32_t> ancestorSet_;
  std::unordered_map<uint32_t, int> levels_;
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> probe_;
};

}  // namespace pictorix
