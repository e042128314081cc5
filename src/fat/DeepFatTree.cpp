// DeepFatScan: the folder tree. Folder ids, levels and parents read from the
// ".." entries on the disk, the folders needed above the stored files, the
// files and folders that wait for a geometry, and the folder records written
// at the end (lost folders for those whose own entry was never found).
#include <cstring>
#include <unordered_set>

#include "engine/FileCategory.h"
#include "fat/DeepFatEntryFields.h"
#include "fat/DeepFatScan.h"
#include "fat/format/FatDirectoryEntry.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

constexpr uint32_t kGeometryShift = 28;

uint32_t DotDotCluster(const std::vector<uint8_t>& sector) { return FatEntryCluster(sector.data() + kFatDirEntrySize); }

}  // namespace

// ------------------------------------------------------------- identities

bool DeepFatScan::IsRoot(int geometry, uint32_t cluster) const {
  if (cluster < 2) return true;
  return geometry >= 0 && geometry == bootGeometry_ && bootRootCluster_ >= 2 && cluster == bootRootCluster_;
}

uint32_t DeepFatScan::FolderId(int geometry, uint32_t cluster) const {
  if (IsRoot(geometry, cluster)) return rootId_;
  const uint32_t tag = geometry > 0 ? static_cast<uint32_t>(geometry) : 0;
  return (tag << kGeometryShift) | (cluster & kFatClusterMask);
}

DeepFatScan::StartKind DeepFatScan::KindOfCluster(int geometry, uint32_t cluster) {
  if (geometry < 0 || static_cast<size_t>(geometry) >= geometries_.size()) return StartKind::kUnreadable;
  const uint64_t key = (uint64_t{static_cast<uint32_t>(geometry)} << 32) | cluster;
  if (const auto known = kinds_.find(key); known != kinds_.end()) return known->second;
  StartKind kind = StartKind::kUnreadable;
  const uint64_t sector = geometries_[static_cast<size_t>(geometry)].ClusterSector(cluster);
  uint32_t got = 0;
  if (sector < target_.end && Read(sector, 1, probe_, got) == kSuccess) {
    if (IsDotPairAt(probe_.data(), probe_.size(), 0)) {
      kind = StartKind::kDirectoryStart;
    } else if (BeginsWithVolumeLabel(probe_.data(), probe_.size())) {
      kind = StartKind::kVolumeLabel;
    } else {
      kind = StartKind::kOther;
    }
  }
  if (kinds_.size() >= kMaxCacheEntries) kinds_.clear();
  kinds_[key] = kind;
  return kind;
}

int DeepFatScan::LevelOf(int geometry, uint32_t cluster) {
  if (IsRoot(geometry, cluster)) return 0;
  if (geometry < 0) return 1;
  const uint32_t id = FolderId(geometry, cluster);
  if (const auto known = levels_.find(id); known != levels_.end()) return known->second;
  // Count the ".." links up to the root, reading each folder's first sector.
  const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
  int level = 0;
  bool root = false;
  uint32_t current = cluster;
  std::unordered_set<uint32_t> visited;
  for (int depth = 0; depth < kMaxDepth && !IsRoot(geometry, current); ++depth) {
    if (depth > 0) {
      if (const auto known = levels_.find(FolderId(geometry, current)); known != levels_.end()) {
        level += known->second;
        break;
      }
    }
    if (!visited.insert(current).second) break;
    const uint64_t sector = g.ClusterSector(current);
    uint32_t got = 0;
    if (sector >= target_.end || Read(sector, 1, probe_, got) != kSuccess) break;
    if (BeginsWithVolumeLabel(probe_.data(), probe_.size())) {
      root = depth == 0;
      break;
    }
    ++level;
    if (!IsDotPairAt(probe_.data(), probe_.size(), 0)) break;
    const uint32_t parent = DotDotCluster(probe_);
    if (parent < 2) break;
    current = parent;
  }
  // A folder other than a root is never on the top level.
  if (level == 0 && !root) level = 1;
  if (levels_.size() >= kMaxCacheEntries) levels_.clear();
  levels_[id] = level;
  return level;
}

int DeepFatScan::ParentOf(int geometry, uint32_t cluster, uint32_t& parent) {
  parent = 0;
  if (cluster < 2 || geometry < 0) return kErrorInvalidParameter;
  const uint64_t sector = geometries_[static_cast<size_t>(geometry)].ClusterSector(cluster);
  if (sector >= target_.end) return kErrorInvalidParameter;
  uint32_t got = 0;
  int status = Read(sector, 1, probe_, got);
  if (status != kSuccess) return status;
  // A root, or a later cluster of some directory: the root is the parent.
  if (BeginsWithVolumeLabel(probe_.data(), probe_.size()) || !IsDotPairAt(probe_.data(), probe_.size(), 0))
    return kSuccess;
  parent = ParentNamed(geometry, DotDotCluster(probe_));
  return kSuccess;
}

uint32_t DeepFatScan::ParentNamed(int geometry, uint32_t dotDot) {
  // A ".." that names no cluster of this volume, or a root's cluster (some
  // systems write the FAT32 root cluster there instead of 0): the root.
  if (dotDot < 2 || geometries_[static_cast<size_t>(geometry)].ClusterSector(dotDot) >= target_.end) return 0;
  return KindOfCluster(geometry, dotDot) == StartKind::kVolumeLabel ? 0 : dotDot;
}

// ------------------------------------------------------------ files, folders

void DeepFatScan::AppendAndLink(const FoundFileRecord& record, uint32_t parentId, int level,
                                const std::string* folderName) {
  FoundFileRecord* slot = store_.Append();
  if (slot == nullptr) return;
  std::memcpy(slot, &record, sizeof record);
  const auto number = static_cast<int32_t>(store_.GetRecordCount());
  slot->recordNumber = number;
  store_.LinkRecord(static_cast<int32_t>(parentId), level, number, record.entryKey, folderName);
}

void DeepFatScan::StoreFile(FoundFileRecord record, uint32_t directory, int geometry) {
  const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
  const std::string extension = ExtensionOf(RecordName(record));
  // An empty file has no clusters to look for.
  const uint32_t cluster =
      FileCluster(static_cast<uint32_t>(record.entryKey), record.deleted != 0 && record.size != 0, extension, geometry);
  record.entryKey = static_cast<int32_t>(cluster);
  record.clusterSize = static_cast<int32_t>(g.sectorsPerCluster * target_.sectorSize);
  record.firstDataSector = g.firstDataSector;
  record.partitionStart = g.base;
  record.intact = FirstClusterMatches(cluster, extension, geometry) ? 1 : 0;
  AppendAndLink(record, FolderId(geometry, directory), LevelOf(geometry, directory), nullptr);
  NoteNeeded(geometry, directory);
}

void DeepFatScan::StoreFileWithoutGeometry(FoundFileRecord record, uint32_t directory) {
  // Without any geometry the data cannot be located; the entry is still
  // listed (at the top when it lay in a root, else under its folder's cluster).
  if (directory < 2) {
    AppendAndLink(record, rootId_, 0, nullptr);
  } else {
    AppendAndLink(record, directory, 1, nullptr);
  }
}

bool DeepFatScan::WouldLoop(uint32_t id, uint32_t parentId) const {
  uint32_t current = parentId;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (current == id) return true;
    const auto found = folders_.find(current);
    if (found == folders_.end() || found->second.parentId == current) return false;
    current = found->second.parentId;
  }
  return false;
}

void DeepFatScan::RememberFolder(uint32_t id, uint32_t parentId, const FoundFileRecord& record) {
  if (id == parentId || WouldLoop(id, parentId)) return;
  if (const auto known = folders_.find(id); known != folders_.end()) {
    // The last entry that names a folder decides its name and place, but a
    // deleted entry does not replace a live one: the cluster now belongs to
    // the live folder.
    FoundFileRecord earlier;
    if (folderFile_.Read(known->second.slot, &earlier) != kSuccess) return;
    if (earlier.deleted == 0 && record.deleted != 0) return;
    if (folderFile_.Write(known->second.slot, &record) == kSuccess) known->second.parentId = parentId;
    return;
  }
  if (folders_.size() >= kMaxFolders || OpenScratch(folderFile_, ".folders", sizeof record) != kSuccess) return;
  Folder folder;
  folder.parentId = parentId;
  if (folderFile_.Append(&record, folder.slot) != kSuccess) return;
  folders_.emplace(id, folder);
}

void DeepFatScan::NoteNeeded(int geometry, uint32_t cluster) {
  uint32_t current = cluster;
  for (int depth = 0; depth < kMaxDepth && !IsRoot(geometry, current); ++depth) {
    const uint32_t id = FolderId(geometry, current);
    // A folder already noted had its way up noted with it.
    if (needed_.size() >= kMaxNeeded || needed_.count(id) != 0) return;
    if (KindOfCluster(geometry, current) == StartKind::kVolumeLabel) return;  // a root
    needed_.insert(id);
    uint32_t parent = 0;
    if (const auto known = folders_.find(id); known != folders_.end()) {
      const uint32_t parentId = known->second.parentId;
      if (parentId == id || parentId == rootId_) return;
      parent = parentId & kFatClusterMask;
    } else if (ParentOf(geometry, current, parent) != kSuccess || parent == current) {
      return;
    }
    current = parent;
  }
}

void DeepFatScan::CompleteNeeded() {
  // A folder noted before its own entry was found may have been placed under
  // another parent since: that parent and its way up are needed too.
  std::vector<uint32_t> work(needed_.begin(), needed_.end());
  while (!work.empty()) {
    const uint32_t id = work.back();
    work.pop_back();
    const auto known = folders_.find(id);
    if (known == folders_.end()) continue;
    const uint32_t parentId = known->second.parentId;
    if (parentId == rootId_ || parentId == id || needed_.count(parentId) != 0) continue;
    const auto geometry = static_cast<int>(id >> kGeometryShift);
    if (static_cast<size_t>(geometry) >= geometries_.size()) continue;
    NoteNeeded(geometry, parentId & kFatClusterMask);
    if (needed_.count(parentId) != 0) work.push_back(parentId);
  }
}

// ---------------------------------------------------------------- pending

void DeepFatScan::Place(Pending& pending, int geometry) {
  pending.placed = true;
  FoundFileRecord record;
  if (pendingFile_.Read(pending.slot, &record) != kSuccess) return;
  if (!pending.folder) {
    StoreFile(record, pending.parentCluster, geometry);
    return;
  }
  const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
  const uint32_t first = FolderCluster(pending.childCluster, record.deleted != 0, geometry);
  if (first < 2 || first == pending.parentCluster || IsRoot(geometry, first)) return;
  if (g.ClusterSector(first) >= target_.end) return;
  const uint32_t id = FolderId(geometry, first);
  record.entryKey = static_cast<int32_t>(id);
  record.clusterSize = static_cast<int32_t>(g.sectorsPerCluster * target_.sectorSize);
  record.firstDataSector = g.firstDataSector;
  record.partitionStart = g.base;
  RememberFolder(id, FolderId(geometry, pending.parentCluster), record);
}

void DeepFatScan::PlacePending(int geometry) {
  const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
  for (Pending& pending : pending_) {
    if (!pending.placed && g.PlacesCluster(pending.parentCluster, pending.position)) Place(pending, geometry);
  }
}

void DeepFatScan::PlaceRemainingPending() {
  for (size_t i = 0; i < geometries_.size(); ++i) PlacePending(static_cast<int>(i));
  // Folders first, so that files placed after them find their parents.
  for (const bool folders : {true, false}) {
    for (Pending& pending : pending_) {
      if (pending.placed || pending.folder != folders) continue;
      const int geometry = ChooseGeometryFor(pending.position);
      if (geometry >= 0) {
        Place(pending, geometry);
        continue;
      }
      pending.placed = true;
      FoundFileRecord record;
      if (!pending.folder && pendingFile_.Read(pending.slot, &record) == kSuccess) {
        StoreFileWithoutGeometry(record, pending.parentCluster);
      }
    }
  }
  pending_.clear();
  pending_.shrink_to_fit();
  pendingFile_.Close();
}

// ----------------------------------------------------------------- folders

void DeepFatScan::WriteFolders() {
  // Each folder's parent: the folder whose entry names it, or for a lost
  // folder the one its ".." names. Damaged folders can name each other (or
  // themselves): such a ring is broken by putting its first folder under the
  // root, so that everything stays reachable.
  std::unordered_map<uint32_t, uint32_t> parents;
  for (const uint32_t id : needed_) {
    const auto geometry = static_cast<int>(id >> kGeometryShift);
    if (static_cast<size_t>(geometry) >= geometries_.size()) continue;
    uint32_t parentId = rootId_;
    if (const auto known = folders_.find(id); known != folders_.end()) {
      parentId = known->second.parentId;
    } else {
      uint32_t parent = 0;
      ParentOf(geometry, id & kFatClusterMask, parent);
      parentId = FolderId(geometry, parent);
    }
    parents[id] = parentId == id ? rootId_ : parentId;
  }
  for (const uint32_t id : needed_) {
    const auto own = parents.find(id);
    if (own == parents.end()) continue;
    uint32_t current = own->second;
    for (int depth = 0; depth < kMaxDepth && current != rootId_; ++depth) {
      if (current == id) {
        own->second = rootId_;
        break;
      }
      const auto next = parents.find(current);
      if (next == parents.end()) break;
      current = next->second;
    }
  }

  for (const uint32_t id : needed_) {
    const auto parentOf = parents.find(id);
    if (parentOf == parents.end()) continue;
    const auto geometry = static_cast<int>(id >> kGeometryShift);
    const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
    const uint32_t cluster = id & kFatClusterMask;
    const uint32_t parentId = parentOf->second;
    const int level = parentId == rootId_ ? 0 : LevelOf(geometry, parentId & kFatClusterMask);
    FoundFileRecord record;
    if (const auto known = folders_.find(id); known != folders_.end()) {
      if (folderFile_.Read(known->second.slot, &record) != kSuccess) continue;
    } else {
      // The folder's own entry was never found: a lost folder.
      std::memset(&record, 0, sizeof record);
      record.driveLetter = target_.driveLetter;
      record.sourceKind = kSourceDeepFat;
      record.isDirectory = 1;
      record.entryKey = static_cast<int32_t>(id);
      record.clusterSize = -1;
      record.entrySector = g.ClusterSector(cluster);
      record.firstDataSector = g.firstDataSector;
      record.partitionStart = g.base;
      SetRecordName(record, LostFolderName(static_cast<int32_t>(cluster)));
    }
    record.intact = 1;
    const std::string name = RecordName(record);
    AppendAndLink(record, parentId, level, &name);
  }
  needed_.clear();
  folders_.clear();
  folderFile_.Close();
  levels_.clear();
  kinds_.clear();
}

}  // namespace pictorix
