// CProfessionalExfatRecovery: the end of the scan. The found sets are read
// back from their file and placed: a folder's id is its first cluster; a set
// belongs to the folder whose clusters hold its sector, or to a lost folder
// named by that cluster when the folder's own set was never found.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "exfat/CProfessionalExfatRecovery.h"
#include "platform/Status.h"

namespace pictorix {

uint32_t CProfessionalExfatRecovery::FolderHolding(const Tree& tree, uint64_t sector) const {
  const uint32_t cluster = ClusterOf(sector);
  if (cluster == 0 || cluster == volume_.geometry.rootCluster) return 0;
  auto it = std::upper_bound(tree.folders.begin(), tree.folders.end(), cluster,
                             [](uint32_t value, const FolderIndex& folder) { return value < folder.first; });
  if (it != tree.folders.begin()) {
    --it;
    if (cluster < uint64_t{it->first} + it->span) return it->first;
  }
  return cluster;
}

void CProfessionalExfatRecovery::PlaceLostFolder(Tree& tree, uint32_t holder) {
  if (holder == 0 || tree.parentOf.count(holder) != 0 || tree.lost.size() >= bounds_.folders) return;
  tree.parentOf[holder] = 0;  // a lost folder sits at the top
  tree.lost.push_back(holder);
}

int CProfessionalExfatRecovery::BuildTree(Tree& tree) {
  const uint32_t clusterBytes = geometryKnown_ ? volume_.geometry.ClusterBytes() : 0;
  const uint32_t root = geometryKnown_ ? volume_.geometry.rootCluster : 0;
  DeepExfatSet set;
  // Folders by their first cluster, with the clusters they span (a folder's
  // data length is whole clusters; its clusters are taken as contiguous).
  for (uint32_t i = 0; i < sets_.Count() && tree.folders.size() < bounds_.folders; ++i) {
    const int status = sets_.Read(i, set);
    if (status != kSuccess) return status;
    if (!set.IsDirectory() || set.firstCluster < 2 || set.firstCluster == root) continue;
    const uint64_t span = clusterBytes == 0 ? 1 : (set.dataLength + clusterBytes - 1) / clusterBytes;
    tree.folders.push_back(
        FolderIndex{set.sector, set.firstCluster, static_cast<uint32_t>(std::clamp<uint64_t>(span, 1, UINT32_MAX)), i});
  }
  // The first set found for a folder wins.
  std::stable_sort(tree.folders.begin(), tree.folders.end(),
                   [](const FolderIndex& a, const FolderIndex& b) { return a.first < b.first; });
  tree.folders.erase(std::unique(tree.folders.begin(), tree.folders.end(),
                                 [](const FolderIndex& a, const FolderIndex& b) { return a.first == b.first; }),
                     tree.folders.end());

  for (const FolderIndex& folder : tree.folders) tree.parentOf[folder.first] = FolderHolding(tree, folder.sector);
  // Every cluster that holds a set but no known folder is a lost folder.
  for (const FolderIndex& folder : tree.folders) PlaceLostFolder(tree, tree.parentOf[folder.first]);
  for (uint32_t i = 0; i < sets_.Count(); ++i) {
    const int status = sets_.Read(i, set);
    if (status != kSuccess) return status;
    PlaceLostFolder(tree, FolderHolding(tree, set.sector));
  }
  // Past the bound of lost folders, what they hold sits at the top.
  for (auto& [id, parent] : tree.parentOf) {
    if (parent != 0 && tree.parentOf.count(parent) == 0) parent = 0;
  }
  ComputeDepths(tree);
  return kSuccess;
}

void CProfessionalExfatRecovery::ComputeDepths(Tree& tree) {
  // Levels: the depth of each folder under the root; a parent chain that
  // loops or runs too deep puts the folder at the top.
  const auto depthOf = [&tree](uint32_t id) {
    std::vector<uint32_t> chain;
    uint32_t current = id;
    int base = 0;
    while (current != 0) {
      if (const auto known = tree.depth.find(current); known != tree.depth.end()) {
        base = known->second;
        break;
      }
      if (static_cast<int>(chain.size()) >= kMaxDepth ||
          std::find(chain.begin(), chain.end(), current) != chain.end()) {
        tree.parentOf[chain.back()] = 0;  // break the loop at the last link
        base = 0;
        break;
      }
      chain.push_back(current);
      const auto parent = tree.parentOf.find(current);
      current = parent == tree.parentOf.end() ? 0 : parent->second;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) tree.depth[*it] = ++base;
  };
  std::vector<uint32_t> ids;
  ids.reserve(tree.parentOf.size());
  for (const auto& entry : tree.parentOf) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  for (const uint32_t id : ids) depthOf(id);
}

void CProfessionalExfatRecovery::AppendAndLink(const Tree& tree, const FoundFileRecord& record, uint32_t parent,
                                               const std::string* folderName) {
  FoundFileRecord* slot = store_->Append();
  if (slot == nullptr) return;
  std::memcpy(slot, &record, sizeof record);
  const auto number = static_cast<int32_t>(store_->GetRecordCount());
  slot->recordNumber = number;
  const auto depth = tree.depth.find(parent);
  const int level = parent == 0 || depth == tree.depth.end() ? 0 : depth->second;
  store_->LinkRecord(static_cast<int32_t>(parent), level, number, record.entryKey, folderName);
}

int CProfessionalExfatRecovery::WriteFolders(const Tree& tree) {
  DeepExfatSet set;
  for (const FolderIndex& folder : tree.folders) {
    const int status = sets_.Read(folder.set, set);
    if (status != kSuccess) return status;
    const FoundFileRecord record = RecordOf(set);
    const std::string name = RecordName(record);
    AppendAndLink(tree, record, tree.parentOf.at(folder.first), &name);
  }
  for (const uint32_t cluster : tree.lost) {
    FoundFileRecord record = ExfatStreamRecord(volume_, cluster, 0);
    record.driveLetter = driveLetter_;
    record.sourceKind = kSourceDeepExfat;
    record.isDirectory = 1;
    record.deleted = 1;
    record.intact = 1;
    record.clusterSize = -1;
    SetRecordName(record, LostFolderName(static_cast<int32_t>(cluster)));
    const std::string name = RecordName(record);
    AppendAndLink(tree, record, 0, &name);
  }
  return kSuccess;
}

int CProfessionalExfatRecovery::RepeatedFiles(std::vector<uint32_t>& repeats) {
  repeats.clear();
  // A file is its first cluster and size; an empty file (no cluster) is
  // where its set lies, so that only the same set found twice is one.
  using Key = std::tuple<uint64_t, uint64_t, uint32_t>;
  std::vector<Key> keys;
  DeepExfatSet set;
  for (uint32_t i = 0; i < sets_.Count() && keys.size() < bounds_.fileKeys; ++i) {
    const int status = sets_.Read(i, set);
    if (status != kSuccess) return status;
    if (set.IsDirectory()) continue;
    if (set.firstCluster != 0) {
      keys.emplace_back(set.firstCluster, set.dataLength, i);
    } else {
      keys.emplace_back((uint64_t{1} << 63) | set.sector, set.slot, i);
    }
  }
  std::sort(keys.begin(), keys.end());
  for (size_t i = 1; i < keys.size(); ++i) {
    if (std::get<0>(keys[i]) == std::get<0>(keys[i - 1]) && std::get<1>(keys[i]) == std::get<1>(keys[i - 1])) {
      repeats.push_back(std::get<2>(keys[i]));
    }
  }
  std::sort(repeats.begin(), repeats.end());
  return kSuccess;
}

int CProfessionalExfatRecovery::WriteFiles(const Tree& tree) {
  std::vector<uint32_t> repeats;
  int status = RepeatedFiles(repeats);
  if (status != kSuccess) return status;
  auto repeat = repeats.begin();
  DeepExfatSet set;
  for (uint32_t i = 0; i < sets_.Count(); ++i) {
    status = sets_.Read(i, set);
    if (status != kSuccess) return status;
    if (set.IsDirectory()) continue;
    // The same file found live and deleted (or in two copies of a folder)
    // is listed once.
    while (repeat != repeats.end() && *repeat < i) ++repeat;
    if (repeat != repeats.end() && *repeat == i) continue;
    uint32_t parent = FolderHolding(tree, set.sector);
    if (tree.parentOf.count(parent) == 0) parent = 0;
    AppendAndLink(tree, RecordOf(set), parent, nullptr);
  }
  return kSuccess;
}

}  // namespace pictorix
