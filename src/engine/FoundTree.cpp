#include "engine/FoundTree.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace pictorix {
namespace {

// (volume tag, engine, entry key): a merged listing holds folders of several
// engines, and of several partitions of one disk, whose keys may be equal.
using FolderIdentity = std::tuple<uint16_t, int32_t, int32_t>;

FolderIdentity IdentityOf(const FoundFileRecord& folder) {
  return {uint16_t{folder.driveLetter}, int32_t{folder.sourceKind}, int32_t{folder.entryKey}};
}

struct PendingFolder {
  bool isStart = true;
  FoundTreeItem item;                      // the folder itself (unused for the start)
  std::vector<FolderIdentity> ancestors;   // the folders above it, itself last
};

}  // namespace

int WalkFoundTree(const FolderLister& list, const FoundTreeStart& start, const FoundTreeVisit& visit) {
  int firstError = 0;
  // Folders already taken, with the level they are listed at: one folder
  // listed at two levels may hold different records at each.
  std::set<std::pair<FolderIdentity, int>> seen;
  std::vector<PendingFolder> stack;
  stack.push_back(PendingFolder{});
  if (start.folder != nullptr) stack.back().ancestors.push_back(IdentityOf(*start.folder));
  while (!stack.empty()) {
    PendingFolder folder = std::move(stack.back());
    stack.pop_back();
    std::vector<std::string> path;
    int childLevel = start.childLevel;
    const FoundFileRecord* listed = start.folder;
    std::string place = start.place;
    if (!folder.isStart) {
      if (int answer = visit(folder.item); answer != 0) return answer;
      if (!folder.item.enter) continue;
      path = folder.item.folders;
      path.push_back(RecordName(folder.item.record));
      childLevel = folder.item.level + 1;
      listed = &folder.item.record;
      place = std::move(folder.item.place);
    }
    RecordList children;
    const int status = list(listed, childLevel, children);
    if (status != 0) {
      if (firstError == 0) firstError = status;
      continue;
    }
    std::vector<PendingFolder> subfolders;
    for (const FoundFileRecord& child : children) {
      FoundTreeItem item{child, childLevel, path, place, {}, true};
      if (child.isDirectory == 0) {
        if (int answer = visit(item); answer != 0) return answer;
        continue;
      }
      const FolderIdentity identity = IdentityOf(child);
      const bool ownAncestor =
          std::find(folder.ancestors.begin(), folder.ancestors.end(), identity) != folder.ancestors.end();
      const bool tooDeep = childLevel - start.childLevel >= kMaxFoundTreeDepth;
      if (ownAncestor || tooDeep || !seen.insert({identity, childLevel}).second) continue;
      std::vector<FolderIdentity> ancestors = folder.ancestors;
      ancestors.push_back(identity);
      subfolders.push_back(PendingFolder{false, std::move(item), std::move(ancestors)});
    }
    // Each folder comes after the files beside it, followed by its contents.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) stack.push_back(std::move(*it));
  }
  return firstError;
}

FolderLister ListerOf(IFileRecoveryParse& engine) {
  return [&engine](const FoundFileRecord* folder, int level, RecordList& out) {
    return engine.ListChildren(folder, level, out);
  };
}

int WalkFoundTree(IFileRecoveryParse& engine, const FoundTreeVisit& visit) {
  return WalkFoundTree(ListerOf(engine), FoundTreeStart{}, visit);
}

}  // namespace pictorix
