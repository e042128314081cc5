#include "app/jobs/FoundTree.h"

#include <set>
#include <tuple>
#include <utility>

namespace pictorix {

int WalkFoundTree(IFileRecoveryParse& engine, const std::function<int(const FoundTreeItem&)>& visit) {
  struct Folder {
    bool isRoot = true;
    FoundTreeItem item;  // the folder itself (unused for the root)
  };
  int firstError = 0;
  // (volume tag, engine, level, entry key) of folders already taken: a
  // merged listing holds folders of several engines, and of several
  // partitions of one disk, whose keys may be equal.
  std::set<std::tuple<uint16_t, int32_t, int, int32_t>> seen;
  std::vector<Folder> stack;
  stack.push_back(Folder{});
  while (!stack.empty()) {
    Folder folder = std::move(stack.back());
    stack.pop_back();
    std::vector<std::string> path;
    int childLevel = 0;
    if (!folder.isRoot) {
      if (int answer = visit(folder.item); answer != 0) return answer;
      path = folder.item.folders;
      path.push_back(RecordName(folder.item.record));
      childLevel = folder.item.level + 1;
    }
    RecordList children;
    const int status = engine.ListChildren(folder.isRoot ? nullptr : &folder.item.record, childLevel, children);
    if (status != 0) {
      if (firstError == 0) firstError = status;
      continue;
    }
    std::vector<Folder> subfolders;
    for (const FoundFileRecord& child : children) {
      FoundTreeItem item{child, childLevel, path};
      if (child.isDirectory == 0) {
        if (int answer = visit(item); answer != 0) return answer;
      } else if (seen.insert({uint16_t{child.driveLetter}, int32_t{child.sourceKind}, childLevel,
                              int32_t{child.entryKey}})
                     .second) {
        subfolders.push_back(Folder{false, std::move(item)});
      }
    }
    // Each folder comes after the files beside it, followed by its contents.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) stack.push_back(std::move(*it));
  }
  return firstError;
}

}  // namespace pictorix
