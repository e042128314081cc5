#include "fat/FastFatScan.h"

#include <algorithm>
#include <cstring>

#include "carve/FileTypeDetection.h"
#include "engine/FileCategory.h"
#include "fat/FatEntryName.h"
#include "fat/FatTime.h"
#include "fat/format/FatDirectoryEntry.h"
#include "fat/format/FatDirectorySector.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// High cluster words tried for a deleted FAT32 entry whose high word was cleared.
constexpr uint32_t kMaxHighWord = 256;
// Progress positions while the tree is walked stay below the 80 of the final phase.

bool IsDotEntry(const uint8_t* entry) {
  return entry[0] == '.' && (entry[1] == ' ' || (entry[1] == '.' && entry[2] == ' '));
}

bool StartsWithDotPair(const std::vector<uint8_t>& sector) {
  return sector.size() >= 64 && sector[0] == '.' && sector[1] == ' ' && sector[32] == '.' && sector[33] == '.';
}

}  // namespace

FastFatScan::FastFatScan(FatVolume& volume, ScanLogStore& store, const QuickScanOptions& options)
    : volume_(volume), store_(store), options_(options) {}

int FastFatScan::Run() {
  queue_.push_back(RootId());
  QuickWalkProgress progress(options_);
  int status = progress.Start();
  while (status == 0 && !queue_.empty()) {
    const uint32_t cluster = queue_.front();
    queue_.pop_front();
    if (!processed_.insert(cluster).second) continue;
    ReadDirectory(cluster);  // a directory that cannot be read ends alone; the walk goes on
    status = progress.FolderRead();
  }
  return progress.Finish(status, [this] { StoreAncestors(); }, store_);
}

int FastFatScan::ReadDirectory(uint32_t cluster) {
  const FatVolumeLayout& layout = volume_.layout;
  const bool fixedRoot = !layout.IsFat32() && cluster == 0;
  const bool isRoot = cluster == RootId();
  const auto known = directories_.find(cluster);
  const bool inheritedDeleted = known != directories_.end() && known->second.record.deleted != 0;
  const uint32_t chunkSectors = fixedRoot ? layout.rootDirSectors : layout.sectorsPerCluster;
  const uint32_t entriesPerSector = layout.bytesPerSector / kFatDirEntrySize;

  FatLongNameBuffer longName;
  ChainLoopGuard guard;
  guard.Visit(cluster);
  uint32_t current = cluster;
  bool first = true;
  bool throughFreeRun = false;
  while (true) {
    if (!fixedRoot && !layout.IsDataCluster(current)) return kErrorInvalidParameter;
    const uint64_t sector = fixedRoot ? layout.RootRegionSector() : layout.ClusterSector(current);
    uint32_t got = 0;
    int status = volume_.ReadRelative(sector, chunkSectors, chunk_, got);
    if (status != kSuccess) return status;
    const uint8_t* data = chunk_.data();
    const size_t length = chunk_.size();
    // A subdirectory begins with its "." and ".." entries; a cluster that
    // does not is no longer (or never was) this directory's.
    if (!isRoot && first && !IsDotPairAt(data, length, 0)) return kSuccess;
    // A deleted directory's later clusters are guessed (the next free
    // cluster); they must look like directory data to be read.
    if (!first && throughFreeRun && !IsDirectorySector(data, layout.bytesPerSector)) return kSuccess;

    for (size_t index = 0; index * kFatDirEntrySize < length; ++index) {
      const size_t offset = index * kFatDirEntrySize;
      const uint8_t* entry = data + offset;
      const FatDirEntryView view(entry);
      if (view.FirstByte() == 0) return kSuccess;  // end of the directory
      if (!IsValidFatDirEntry(data, length, offset)) {
        longName.Clear();
        continue;
      }
      if (view.IsLongName()) {
        if (!longName.AddPiece(entry)) return kSuccess;  // more pieces than a name can have
        continue;
      }
      const bool deleted = view.IsDeleted();
      if (view.IsDirectory()) {
        if (!IsDotEntry(entry)) {
          std::string name = FatEntryName(longName, entry);
          TakeDirectoryEntry(entry, cluster, inheritedDeleted, std::move(name));
        }
      } else if (view.IsArchive() && (deleted || inheritedDeleted)) {
        std::string name = FatEntryName(longName, entry);
        const uint64_t entrySector = volume_.partitionStart + sector + index / entriesPerSector;
        TakeFileEntry(entry, entrySector, cluster, std::move(name));
      }
      longName.Clear();
    }
    if (fixedRoot) return kSuccess;  // the fixed root region has no chain
    uint32_t next = 0;
    status = volume_.fat.NextCluster(current, next, &throughFreeRun);
    if (status != kSuccess || next == 0 || next == current || guard.Visit(next)) return status;
    current = next;
    first = false;
  }
}

void FastFatScan::FillCommon(FoundFileRecord& record, const uint8_t* entry) const {
  std::memset(&record, 0, sizeof record);
  record.driveLetter = options_.driveLetter;
  record.sourceKind = kSourceQuickFat;
  record.clusterSize = static_cast<int32_t>(volume_.layout.ClusterBytes());
  SetFatEntryTimes(FatDirEntryView(entry), record);
  record.firstDataSector = volume_.layout.firstDataSector;
  // Folders too: with the data area it identifies the folder's volume.
  record.partitionStart = volume_.partitionStart;
}

void FastFatScan::TakeDirectoryEntry(const uint8_t* entry, uint32_t directory, bool inheritedDeleted,
                                     std::string name) {
  const bool deleted = FatDirEntryView(entry).IsDeleted();
  const uint32_t first = FindDirectoryCluster(entry, deleted);
  if (first == directory || !volume_.layout.IsDataCluster(first)) return;
  DirectoryInfo info;
  FillCommon(info.record, entry);
  info.record.isDirectory = 1;
  info.record.deleted = deleted || inheritedDeleted ? 1 : 0;
  info.record.intact = 1;
  info.record.entryKey = static_cast<int32_t>(first);
  SetRecordName(info.record, name);
  info.parent = directory;
  queue_.push_back(first);
  // The last entry naming a folder decides its name and parent, unless that
  // would make the folder its own ancestor (entries of damaged folders that
  // point at each other): then the earlier entry stays.
  if (directories_.count(first) != 0 && IsAncestorOrSelf(first, directory)) return;
  directories_[first] = info;
}

bool FastFatScan::IsAncestorOrSelf(uint32_t cluster, uint32_t folder) const {
  std::unordered_set<uint32_t> visited;
  for (uint32_t current = folder; visited.insert(current).second;) {
    if (current == cluster) return true;
    const auto found = directories_.find(current);
    if (found == directories_.end()) return false;
    current = found->second.parent;
  }
  return false;
}

void FastFatScan::TakeFileEntry(const uint8_t* entry, uint64_t entrySector, uint32_t directory, std::string name) {
  const FatDirEntryView view(entry);
  const bool deleted = view.IsDeleted();
  const std::string extension = ExtensionOf(name);
  const uint32_t first = FindFileCluster(entry, deleted, extension);
  FoundFileRecord record;
  FillCommon(record, entry);
  record.isDirectory = 0;
  record.deleted = 1;  // a deleted entry, or an entry inside a deleted folder
  record.entryKey = static_cast<int32_t>(first);
  record.size = view.Size();
  record.entrySector = entrySector;
  record.partitionStart = volume_.partitionStart;
  record.intact = extension.empty() || FirstClusterMatches(first, extension) ? 1 : 0;
  SetRecordName(record, name);

  const int level = LevelOf(directory);
  FoundFileRecord* slot = store_.Append();
  if (slot == nullptr) return;
  std::memcpy(slot, &record, sizeof record);
  const auto number = static_cast<int32_t>(store_.GetRecordCount());
  slot->recordNumber = number;
  store_.LinkRecord(static_cast<int32_t>(directory), level, number, record.entryKey, nullptr);
  NoteAncestors(directory);
}

bool FastFatScan::ReadClusterStart(uint32_t cluster, std::vector<uint8_t>& sector) {
  if (!volume_.layout.IsDataCluster(cluster)) return false;
  uint32_t got = 0;
  return volume_.ReadRelative(volume_.layout.ClusterSector(cluster), 1, sector, got) == kSuccess;
}

uint32_t FastFatScan::FindDirectoryCluster(const uint8_t* entry, bool deleted) {
  const FatDirEntryView view(entry);
  const uint32_t low = view.ClusterLow();
  if (!volume_.layout.IsFat32()) return low;
  const uint32_t high = view.ClusterHigh();
  if (high != 0 || !deleted) return (high << 16) | low;
  // A deleted FAT32 entry may have lost its high word: take the first
  // candidate whose first sector starts a directory.
  for (uint32_t word = 0; word <= kMaxHighWord; ++word) {
    const uint32_t candidate = (word << 16) | low;
    if (candidate < 2) continue;
    if (!ReadClusterStart(candidate, probe_)) break;
    if (IsAllocated(candidate)) continue;
    if (StartsWithDotPair(probe_)) return candidate;
  }
  return low;
}

uint32_t FastFatScan::FindFileCluster(const uint8_t* entry, bool deleted, const std::string& extension) {
  const FatDirEntryView view(entry);
  const uint32_t low = view.ClusterLow();
  if (!volume_.layout.IsFat32()) return low;
  const uint32_t high = view.ClusterHigh();
  if (high != 0 || !deleted || extension.empty()) return (high << 16) | low;
  // The first candidate whose first sector has the type of the extension.
  for (uint32_t word = 0; word <= kMaxHighWord; ++word) {
    const uint32_t candidate = (word << 16) | low;
    if (candidate < 2) continue;
    if (!ReadClusterStart(candidate, probe_)) break;
    if (IsAllocated(candidate)) continue;
    const uint64_t sector = volume_.partitionStart + volume_.layout.ClusterSector(candidate);
    if (MatchesExtension(probe_.data(), probe_.size(), extension, &volume_.source, volume_.layout.bytesPerSector,
                         sector)) {
      return candidate;
    }
  }
  return low;
}

bool FastFatScan::IsAllocated(uint32_t cluster) {
  // The clusters of a deleted entry were freed with it: a candidate that the
  // FAT gives to a live file is someone else's.
  uint32_t value = 0;
  return volume_.fat.ReadEntry(cluster, value) == kSuccess && value != 0;
}

bool FastFatScan::FirstClusterMatches(uint32_t cluster, const std::string& extension) {
  if (!ReadClusterStart(cluster, probe_)) return true;  // nothing to check
  const uint64_t sector = volume_.partitionStart + volume_.layout.ClusterSector(cluster);
  return MatchesExtension(probe_.data(), probe_.size(), extension, &volume_.source, volume_.layout.bytesPerSector,
                          sector);
}

int FastFatScan::LevelOf(uint32_t cluster) {
  if (cluster == RootId() || cluster == 0) return 0;
  if (auto known = levels_.find(cluster); known != levels_.end()) return known->second;
  // Count the ".." links up to the root, reading each folder's first sector.
  int level = 0;
  uint32_t current = cluster;
  std::unordered_set<uint32_t> visited;
  while (current != RootId() && current != 0) {
    if (current != cluster) {
      if (auto known = levels_.find(current); known != levels_.end()) {
        level += known->second;
        break;
      }
    }
    if (!visited.insert(current).second || !ReadClusterStart(current, probe_)) break;
    if (FatDirEntryView(probe_.data()).IsVolumeLabel() || !IsDotPairAt(probe_.data(), probe_.size(), 0)) break;
    ++level;
    const FatDirEntryView dotDot(probe_.data() + kFatDirEntrySize);
    const uint32_t parent = volume_.layout.IsFat32() ? dotDot.Cluster() : dotDot.ClusterLow();
    current = parent;
  }
  levels_[cluster] = level;
  return level;
}

void FastFatScan::NoteAncestors(uint32_t parent) {
  uint32_t current = parent;
  while (current != RootId() && ancestorSet_.insert(current).second) {
    ancestors_.push_back(current);
    const auto found = directories_.find(current);
    if (found == directories_.end() || found->second.parent == current) break;
    current = found->second.parent;
  }
}

void FastFatScan::StoreAncestors() {
  for (uint32_t cluster : ancestors_) {
    const auto found = directories_.find(cluster);
    if (found == directories_.end()) continue;
    FoundFileRecord record = found->second.record;
    record.intact = 1;
    const uint32_t parent = found->second.parent;
    const int level = LevelOf(parent);
    FoundFileRecord* slot = store_.Append();
    if (slot == nullptr) return;
    const auto number = static_cast<int32_t>(store_.GetRecordCount());
    record.recordNumber = number;
    std::memcpy(slot, &record, sizeof record);
    const std::string name = RecordName(record);
    store_.LinkRecord(static_cast<int32_t>(parent), level, number, record.entryKey, &name);
  }
}

}  // namespace pictorix
