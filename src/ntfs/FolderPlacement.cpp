#include "ntfs/FolderPlacement.h"

#include <unordered_set>

#include "ntfs/NtfsLayout.h"

namespace pictorix::ntfs {

void FolderPlacement::Clear() {
  places_.clear();
  order_.clear();
}

const FolderPlacement::Place* FolderPlacement::Find(uint64_t number) const {
  const auto it = places_.find(number);
  return it == places_.end() ? nullptr : &it->second;
}

void FolderPlacement::Remember(uint64_t number, const Place& place) {
  if (places_.emplace(number, place).second) order_.push_back(number);
}

int32_t FolderPlacement::ChildLevel(uint64_t number) {
  if (number == kRootFolderRecord) return 0;
  if (places_.find(number) == places_.end()) PlaceChain(number);
  return places_.at(number).level + 1;
}

void FolderPlacement::PlaceChain(uint64_t number) {
  // Climb until the root, a folder placed before, or a break; no recursion,
  // so a deep chain costs no stack.
  struct Step {
    uint64_t folder;
    uint64_t parent;
  };
  std::vector<Step> chain;
  std::unordered_set<uint64_t> onChain;
  uint64_t current = number;
  while (true) {
    if (current == kRootFolderRecord || places_.count(current) != 0) break;
    if (onChain.count(current) != 0 || chain.size() >= static_cast<size_t>(kMaxDepth)) {
      // A loop, or a chain too deep to be real: the folder where that shows
      // becomes a lost folder at the top, and what lies below it hangs there.
      Remember(current, Place{0, kRootFolderRecord, true});
      break;
    }
    const FolderRecord record = readFolder_(current);
    if (!record.usable) {
      Remember(current, Place{0, kRootFolderRecord, true});
      break;
    }
    chain.push_back(Step{current, record.parent});
    onChain.insert(current);
    current = record.parent;
  }
  // Back down the chain, each folder one level below its parent. In a loop
  // the folder where it closed is already placed (as lost) and skipped.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (places_.count(it->folder) != 0) continue;
    const int32_t level = it->parent == kRootFolderRecord ? 0 : places_.at(it->parent).level + 1;
    Remember(it->folder, Place{level, it->parent, false});
  }
}

}  // namespace pictorix::ntfs
