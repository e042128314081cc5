/*
 * Walks an exFAT volume breadth-first from the root directory and lists files that are deleted or
 * lie in a deleted folder. Run drains a queue of folders. ReadFolder parses each entry set in a
 * folder, and TakeSet either queues a subfolder, noting its parent in folders_, or appends a
 * file's record linked to its folder. Folder records are written only at the end: NoteAncestors
 * collects the folders above each listed file, and StoreAncestors appends them once the walk
 * finishes. queued_ keeps any folder cluster from being read twice.
 */
#include "exfat/FastExfatScan.h"

#include <algorithm>
#include <cstring>

#include "carve/FileTypeDetection.h"
#include "engine/FileCategory.h"
#include "platform/Status.h"

namespace pictorix {
namespace {


}  // namespace

FastExfatScan::FastExfatScan(ExfatVolume& volume, ScanLogStore& store, const QuickScanOptions& options)
    : volume_(volume), store_(store), options_(options) {}

int FastExfatScan::Run() {
  Folder root;
  root.cluster = volume_.geometry.rootCluster;
  root.size = kMaxExfatDirectoryBytes;  // the root's length is its chain's
  queue_.push_back(root);
  queued_.insert(root.cluster);
  QuickWalkProgress progress(options_);
  int status = progress.Start();
  // The walk stops when the queue empties or progress reports a non-zero status.
  while (status == 0 && !queue_.empty()) {
    const Folder folder = queue_.front();
    queue_.pop_front();
    ReadFolder(folder);
    status = progress.FolderRead();
  }
  // Folder records are appended through Finish, after all files, so only folders leading to a
  // listed file are written.
  return progress.Finish(status, [this] { StoreAncestors(); }, store_);
}

void FastExfatScan::ReadFolder(const Folder& folder) {
  const uint64_t limit = std::min(folder.size, kMaxExfatDirectoryBytes);
  // A folder that cannot be read whole keeps what arrived.
  ReadExfatStream(volume_, folder.cluster, folder.size, folder.order, limit, data_);
  const uint32_t sectorSize = volume_.geometry.bytesPerSector;
  // A trailing partial entry is dropped.
  const size_t entries = data_.size() / kExfatEntryBytes;
  size_t index = 0;
  while (index < entries) {
    const uint8_t* entry = data_.data() + index * kExfatEntryBytes;
    const uint8_t type = entry[0];
    if (type == 0) break;  // end of the folder's entries
    const bool fileEntry = type == kExfatFileEntry || type == (kExfatFileEntry & ~kExfatTypeInUse);
    ExfatEntrySet set;
    const size_t available = data_.size() - index * kExfatEntryBytes;
    // The set is parsed in the form its type byte shows; a failed parse advances by one entry, so
    // a set starting inside the bad bytes can still be found.
    if (!fileEntry || !ParseExfatEntrySet(entry, available, type != kExfatFileEntry, volume_.upcase, set)) {
      ++index;
      continue;
    }
    // The stream entry's sector, counted from the start of the folder's data.
    const uint64_t byteInFolder = index * kExfatEntryBytes + set.streamOffset;
    const uint64_t clusterBytes = volume_.geometry.ClusterBytes();
    // For example, a stream entry at byte 8224 of a folder with 4096-byte clusters lies 32 bytes
    // into the folder's third cluster, so two steps are taken from the first cluster.
    const uint64_t clusterIndex = byteInFolder / clusterBytes;
    uint32_t cluster = folder.cluster;
    bool located = true;
    for (uint64_t step = 0; step < clusterIndex && located; ++step) {
      if (folder.order == FatClusterOrder::kContiguous) {
        ++cluster;
      } else {
        // A failed FAT read or a zero next cluster leaves the stream sector at 0.
        located = volume_.fat.fat.NextCluster(cluster, cluster) == kSuccess && cluster != 0;
      }
    }
    uint64_t streamSector = 0;
    if (located) {
      streamSector = volume_.fat.partitionStart + volume_.fat.layout.ClusterSector(cluster) +
                     (byteInFolder % clusterBytes) / sectorSize;
    }
    TakeSet(set, streamSector, folder);
    // A parsed set is skipped whole.
    index += set.entryCount;
  }
}

void FastExfatScan::FillCommon(FoundFileRecord& record, const ExfatEntrySet& set) const {
  // A folder's record gets size 0; its dataLength only bounds the walk.
  record = ExfatStreamRecord(volume_, set.firstCluster, set.IsDirectory() ? 0 : set.dataLength);
  record.driveLetter = options_.driveLetter;
  record.sourceKind = kSourceQuickExfat;
  record.created = set.created;
  record.lastWrite = set.lastWrite;
  record.lastAccess = set.lastAccess;
  SetRecordName(record, set.name);
}

void FastExfatScan::TakeSet(const ExfatEntrySet& set, uint64_t streamSector, const Folder& folder) {
  // Everything under a deleted folder counts as deleted, whatever its own in-use bit says.
  const bool deleted = set.deleted || folder.deleted;
  if (set.IsDirectory()) {
    const uint32_t first = set.firstCluster;
    // A non-data cluster, or a folder naming its own cluster, is not followed.
    if (!volume_.fat.layout.IsDataCluster(first) || first == folder.cluster) return;
    const FatClusterOrder order = ExfatClusterOrder(volume_, first, set.dataLength, set.NoFatChain(), deleted);
    // A deleted folder whose clusters were given to something else holds
    // someone else's entries now.
    if (deleted && !ExfatClustersFree(volume_, first, set.dataLength, order)) return;
    FolderInfo info;
    FillCommon(info.record, set);
    info.record.isDirectory = 1;
    info.record.deleted = deleted ? 1 : 0;
    info.record.intact = 1;
    info.parent = folder.cluster;
    info.parentLevel = folder.level;
    // The first set found for a cluster wins; later ones, including links back to an ancestor, are
    // dropped before anything is stored.
    if (!queued_.insert(first).second) return;
    folders_[first] = info;
    Folder child;
    child.cluster = first;
    child.size = set.dataLength;
    child.order = order;
    child.deleted = deleted;
    child.level = folder.level + 1;
    queue_.push_back(child);
    return;
  }
  if (!deleted) return;  // live files in live folders are not listed
  FoundFileRecord record;
  FillCommon(record, set);
  record.isDirectory = 0;
  record.deleted = 1;
  record.entrySector = streamSector;
  const FatClusterOrder order = ExfatClusterOrder(volume_, set.firstCluster, set.dataLength, set.NoFatChain(), true);
  // intact starts as the bitmap's answer; a failed signature match below can still clear it.
  bool intact = ExfatClustersFree(volume_, set.firstCluster, set.dataLength, order);
  const std::string extension = ExtensionOf(set.name);
  // Only a non-empty file with an extension and a data-cluster start gets its first sector checked
  // against its extension.
  if (intact && set.dataLength > 0 && !extension.empty() && volume_.fat.layout.IsDataCluster(set.firstCluster)) {
    std::vector<uint8_t> first;
    uint32_t got = 0;
    const uint64_t sector = volume_.fat.layout.ClusterSector(set.firstCluster);
    // If the read fails, intact keeps the bitmap's answer.
    if (volume_.fat.ReadRelative(sector, 1, first, got) == kSuccess) {
      intact = MatchesExtension(first.data(), first.size(), extension, &volume_.fat.source,
                                volume_.geometry.bytesPerSector, volume_.fat.partitionStart + sector);
    }
  }
  record.intact = intact ? 1 : 0;
  FoundFileRecord* slot = store_.Append();
  if (slot == nullptr) return;
  std::memcpy(slot, &record, sizeof record);
  const auto number = static_cast<int32_t>(store_.GetRecordCount());
  slot->recordNumber = number;
  // The file is linked under its folder's first cluster, at that folder's level.
  store_.LinkRecord(static_cast<int32_t>(folder.cluster), folder.level, number, record.entryKey, nullptr);
  NoteAncestors(folder.cluster);
}

void FastExfatScan::NoteAncestors(uint32_t folder) {
  uint32_t current = folder;
  // The climb stops at the root, at a folder already noted (whose parents were climbed when it was
  // noted), or at a cluster with no folders_ entry.
  while (current != volume_.geometry.rootCluster && ancestorSet_.insert(current).second) {
    // Folders are noted child first, so StoreAncestors appends each folder before its parent.
    ancestors_.push_back(current);
    const auto found = folders_.find(current);
    if (found == folders_.end()) break;
    current = found->second.parent;
  }
}

void FastExfatScan::StoreAncestors() {
  for (uint32_t cluster : ancestors_) {
    const auto found = folders_.find(cluster);
    if (found == folders_.end()) continue;
    FoundFileRecord record = found->second.record;
    FoundFileRecord* slot = store_.Append();
    // A full store stops the remaining folders as well.
    if (slot == nullptr) return;
    const auto number = static_cast<int32_t>(store_.GetRecordCount());
    record.recordNumber = number;
    std::memcpy(slot, &record, sizeof record);
    const std::string name = RecordName(record);
    store_.LinkRecord(static_cast<int32_t>(found->second.parent), found->second.parentLevel, number, record.entryKey,
                      &name);
  }
}

}  // namespace pictorix
