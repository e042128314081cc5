#pragma once
// Where the folders above the deleted files of an NTFS scan sit in the found
// tree. A folder is placed by following the parent references of the
// $FILE_NAME attributes up to the root folder (record 5). A chain that
// breaks ends in a lost folder at the top level: a parent record that is no
// longer a FILE record, is damaged, is no folder any more (its record holds
// a file now), or has no name; a chain that loops or climbs deeper than
// kMaxDepth folders is cut where that is seen.
//
// Each folder's place is worked out once and remembered (a few bytes per
// folder that has deleted files below it), so a scan reads every such
// folder's record once, however many files it holds.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pictorix::ntfs {

class FolderPlacement {
 public:
  static constexpr int32_t kMaxDepth = 1024;

  // What a folder record is, as the caller reads it: usable (a directory
  // with a name, whose first name gives `parent`), or not.
  struct FolderRecord {
    bool usable = false;
    uint64_t parent = 0;
  };
  using ReadFolder = std::function<FolderRecord(uint64_t number)>;

  struct Place {
    int32_t level = 0;    // the folder is linked under (level, parent)
    uint64_t parent = 0;
    bool lost = false;    // shown as "LostFolder<n>" at the top level
  };

  explicit FolderPlacement(ReadFolder readFolder) : readFolder_(std::move(readFolder)) {}

  void Clear();
  // The level at which the children of folder `number` are linked: 0 for
  // the root folder, else the folder's own level + 1. Places the folder and
  // every folder above it on first use.
  int32_t ChildLevel(uint64_t number);
  const Place* Find(uint64_t number) const;
  // Placed folders in the order they were first met (root excluded).
  const std::vector<uint64_t>& Folders() const { return order_; }

 private:
  void PlaceChain(uint64_t number);
  void Remember(uint64_t number, const Place& place);

  ReadFolder readFolder_;
  std::unordered_map<uint64_t, Place> places_;
  std::vector<uint64_t> order_;
};

}  // namespace pictorix::ntfs
