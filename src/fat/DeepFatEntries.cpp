// DeepFatScan: reading the entries of one directory buffer. The buffer's
// directory is identified first (a volume label means the root, a "." entry
// names its own cluster, otherwise the cluster's first sector or the ".."
// entries of its subfolders tell), then every file entry, live or deleted,
// is stored (or kept pending until a geometry places its folder) and every
// folder entry remembered for the tree.
#include <algorithm>
#include <cstring>

#include "carve/FileTypeDetection.h"
#include "engine/FileCategory.h"
#include "fat/DeepFatEntryFields.h"
#include "fat/DeepFatScan.h"
#include "fat/FatEntryName.h"
#include "fat/FatTime.h"
#include "fat/format/FatDirectoryEntry.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// High cluster words tried for a deleted entry whose high word was cleared.
constexpr uint32_t kMaxHighWord = 256;
// Kept leftover sectors after a tail that are tried as its continuation.
constexpr size_t kLeftoverWindow = 16;
// Joins of one buffer with leftover sectors, one after the other.
constexpr int kMaxJoins = 64;

// The quick test of a candidate folder cluster: "." and ".." names.
bool StartsWithDotPair(const std::vector<uint8_t>& sector) {
  return sector.size() >= 64 && sector[0] == '.' && sector[1] == ' ' && sector[32] == '.' && sector[33] == '.';
}

}  // namespace

uint32_t DeepFatScan::ParseWithTails(const Buffer& buffer) {
  std::optional<Tail> tail;
  const uint32_t cluster = ParseBuffer(buffer, tail);
  std::vector<uint8_t> sector;
  for (int joins = 0; tail && joins < kMaxJoins; ++joins) {
    if (!leftoversSorted_) {
      std::sort(leftovers_.begin(), leftovers_.end(),
                [](const Leftover& a, const Leftover& b) { return a.sector < b.sector; });
      leftoversSorted_ = true;
    }
    // A kept sector after the tail whose first entry continues the name.
    auto it = std::upper_bound(leftovers_.begin(), leftovers_.end(), tail->sector,
                               [](uint64_t value, const Leftover& leftover) { return value < leftover.sector; });
    Leftover* match = nullptr;
    for (size_t looked = 0; it != leftovers_.end() && looked < kLeftoverWindow; ++it) {
      if (it->used) continue;
      ++looked;
      if (TailContinuesWith(*tail, it->firstEntry, it->sector)) {
        match = &*it;
        break;
      }
    }
    if (match == nullptr) break;
    sector.resize(target_.sectorSize);
    if (leftoverFile_.Read(match->slot, sector.data()) != kSuccess) break;
    match->used = true;
    Tail current = std::move(*tail);
    tail.reset();
    std::vector<uint8_t> bytes(current.bytes);
    bytes.insert(bytes.end(), sector.begin(), sector.end());
    Buffer next;
    next.bytes = bytes.data();
    next.length = bytes.size();
    next.cluster = current.cluster;
    next.position = current.position;
    next.geometry = current.geometry >= 0 ? current.geometry : FindGeometryPlacing(current.cluster, current.position);
    next.dataSector = match->sector;
    next.dataOffset = current.bytes.size();
    next.tailSector = current.sector;
    ParseBuffer(next, tail);
  }
  if (tail) KeepTail(std::move(*tail));
  return cluster;
}

uint32_t DeepFatScan::ParseBuffer(const Buffer& buffer, std::optional<Tail>& tail) {
  tail.reset();
  const uint8_t* bytes = buffer.bytes;
  const size_t length = buffer.length - buffer.length % kFatDirEntrySize;
  if (bytes == nullptr || length == 0) return buffer.cluster;
  const int geometry = buffer.geometry;
  uint32_t cluster = buffer.cluster;

  // Which directory the buffer belongs to.
  if (BeginsWithVolumeLabel(bytes, length)) {
    cluster = 0;
  } else if (IsDotEntry(bytes) && FatDirEntryView(bytes).IsDirectory()) {
    if (FatEntryCluster(bytes) >= 2) cluster = FatEntryCluster(bytes);
  } else if (geometry >= 0) {
    cluster = ResolveIdentity(bytes, length, cluster, geometry);
  }
  const uint32_t identity = cluster;

  FatLongNameBuffer longName;
  size_t sequenceStart = 0;
  uint8_t checksum = 0;
  uint8_t lastOrder = 0;
  const size_t perSector = target_.sectorSize;
  for (size_t offset = 0; offset < length; offset += kFatDirEntrySize) {
    const uint8_t* entry = bytes + offset;
    const FatDirEntryView view(entry);
    if (view.FirstByte() == 0) return identity;  // end of the directory
    if (!IsValidFatDirEntry(bytes, length, offset)) {
      longName.Clear();
      continue;
    }
    if (view.IsLongName()) {
      if (!longName.HasName()) sequenceStart = offset;
      if (!longName.AddPiece(entry)) return identity;  // more pieces than a name can have
      checksum = view.LongNameChecksum();
      lastOrder = view.FirstByte();
      continue;
    }
    const bool folder = view.IsDirectory();
    const std::string name = FatEntryName(longName, entry);
    longName.Clear();
    const uint64_t entrySector =
        offset < buffer.dataOffset ? buffer.tailSector : buffer.dataSector + (offset - buffer.dataOffset) / perSector;
    if (folder) {
      if (IsDotEntry(entry)) {
        if (FatEntryCluster(entry) >= 2) cluster = FatEntryCluster(entry);
      } else if (!IsDotDotEntry(entry)) {
        TakeFolderEntry(entry, name, cluster, geometry, buffer.position, entrySector);
      }
    } else if (view.IsArchive() && !name.empty()) {
      TakeFileEntry(entry, name, cluster, geometry, buffer.position, entrySector);
    }
  }
  if (longName.HasName()) {
    // The name goes on in a sector still to come.
    Tail unfinished;
    unfinished.checksum = checksum;
    unfinished.lastOrder = lastOrder;
    unfinished.geometry = geometry;
    unfinished.cluster = cluster;
    unfinished.position = buffer.position;
    unfinished.sector = length > buffer.dataOffset ? buffer.dataSector + (length - buffer.dataOffset - 1) / perSector
                                                   : buffer.tailSector;
    unfinished.bytes.assign(bytes + sequenceStart, bytes + length);
    tail = std::move(unfinished);
  }
  return identity;
}

uint32_t DeepFatScan::ResolveIdentity(const uint8_t* bytes, size_t length, uint32_t cluster, int geometry) {
  if (IsRoot(geometry, cluster)) return cluster;
  switch (KindOfCluster(geometry, cluster)) {
    case StartKind::kDirectoryStart:
      return cluster;
    case StartKind::kVolumeLabel:
      return 0;
    case StartKind::kOther:
    case StartKind::kUnreadable:
      break;
  }
  // A later cluster of some directory: a subfolder's ".." names it.
  const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
  for (size_t offset = 0; offset + kFatDirEntrySize <= length; offset += kFatDirEntrySize) {
    const uint8_t* entry = bytes + offset;
    const FatDirEntryView view(entry);
    if (view.FirstByte() == 0) break;
    if (!view.IsDirectory() || view.IsLongName() || IsDotEntry(entry) || IsDotDotEntry(entry) ||
        !IsValidFatDirEntry(bytes, length, offset)) {
      continue;
    }
    const uint32_t sub = FolderCluster(FatEntryCluster(entry), view.IsDeleted(), geometry);
    if (sub < 2) continue;
    uint32_t got = 0;
    if (g.ClusterSector(sub) >= target_.end || Read(g.ClusterSector(sub), 1, probe_, got) != kSuccess) break;
    if (!IsDotPairAt(probe_.data(), probe_.size(), 0)) continue;
    return ParentNamed(geometry, FatEntryCluster(probe_.data() + kFatDirEntrySize));
  }
  return cluster;
}

void DeepFatScan::FillCommon(FoundFileRecord& record, const uint8_t* entry, const std::string& name,
                             uint64_t entrySector) const {
  std::memset(&record, 0, sizeof record);
  record.driveLetter = target_.driveLetter;
  record.sourceKind = kSourceDeepFat;
  const FatDirEntryView view(entry);
  record.deleted = view.IsDeleted() ? 1 : 0;
  record.intact = 1;
  SetFatEntryTimes(view, record);
  record.entrySector = entrySector;
  SetRecordName(record, name);
}

void DeepFatScan::TakeFolderEntry(const uint8_t* entry, const std::string& name, uint32_t directory, int geometry,
                                  uint64_t position, uint64_t entrySector) {
  FoundFileRecord record;
  FillCommon(record, entry, name, entrySector);
  record.isDirectory = 1;
  if (geometry < 0) {
    const uint32_t stored = FatEntryCluster(entry);
    if (stored >= 2 && stored != directory) AddPending(record, directory, stored, true, position);
    return;
  }
  const uint32_t first = FolderCluster(FatEntryCluster(entry), record.deleted != 0, geometry);
  if (first < 2 || first == directory || IsRoot(geometry, first)) return;
  const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
  if (g.ClusterSector(first) >= target_.end) return;  // beyond the target: not a folder of this volume
  const uint32_t id = FolderId(geometry, first);
  record.entryKey = static_cast<int32_t>(id);
  record.clusterSize = static_cast<int32_t>(g.sectorsPerCluster * target_.sectorSize);
  record.firstDataSector = g.firstDataSector;
  record.partitionStart = g.base;
  RememberFolder(id, FolderId(geometry, directory), record);
}

void DeepFatScan::TakeFileEntry(const uint8_t* entry, const std::string& name, uint32_t directory, int geometry,
                                uint64_t position, uint64_t entrySector) {
  FoundFileRecord record;
  FillCommon(record, entry, name, entrySector);
  record.isDirectory = 0;
  record.size = FatDirEntryView(entry).Size();
  // The stored cluster; the high word of a deleted entry is looked for once
  // the geometry is known.
  record.entryKey = static_cast<int32_t>(FatEntryCluster(entry));
  if (geometry < 0) {
    AddPending(record, directory, 0, false, position);
    return;
  }
  StoreFile(record, directory, geometry);
}

void DeepFatScan::AddPending(const FoundFileRecord& record, uint32_t parent, uint32_t child, bool folder,
                             uint64_t position) {
  if (pending_.size() >= kMaxPending || OpenScratch(pendingFile_, ".pending", sizeof record) != kSuccess) return;
  Pending item;
  item.position = position;
  item.parentCluster = parent;
  item.childCluster = child;
  item.folder = folder;
  if (pendingFile_.Append(&record, item.slot) != kSuccess) return;
  pending_.push_back(item);
}

uint32_t DeepFatScan::SearchHighWord(uint32_t stored, bool deleted, int geometry,
                                     const std::function<bool(uint64_t sector)>& firstSectorFits) {
  if (geometry < 0 || !deleted || (stored >> 16) != 0) return stored;
  const DeepFatGeometry& g = geometries_[static_cast<size_t>(geometry)];
  if (g.fromBootSector && !g.fat32) return stored;  // FAT12/16 have no high word
  // A deleted FAT32 entry may have lost its high word: the first candidate
  // whose first sector fits.
  for (uint32_t word = 0; word <= kMaxHighWord; ++word) {
    const uint32_t candidate = (word << 16) | stored;
    if (candidate < 2) continue;
    const uint64_t sector = g.ClusterSector(candidate);
    uint32_t got = 0;
    if (sector >= target_.end || Read(sector, 1, probe_, got) != kSuccess) break;
    if (firstSectorFits(sector)) return candidate;
  }
  return stored;
}

uint32_t DeepFatScan::FolderCluster(uint32_t stored, bool deleted, int geometry) {
  // A folder's first sector starts with its "." and ".." entries.
  return SearchHighWord(stored, deleted, geometry, [this](uint64_t) { return StartsWithDotPair(probe_); });
}

uint32_t DeepFatScan::FileCluster(uint32_t stored, bool deleted, const std::string& extension, int geometry) {
  if (extension.empty()) return stored;
  // A file's first sector has the type its extension names.
  return SearchHighWord(stored, deleted, geometry, [&](uint64_t sector) {
    return MatchesExtension(probe_.data(), probe_.size(), extension, target_.source, target_.sectorSize, sector);
  });
}

bool DeepFatScan::FirstClusterMatches(uint32_t cluster, const std::string& extension, int geometry) {
  if (extension.empty() || cluster < 2) return true;
  const uint64_t sector = geometries_[static_cast<size_t>(geometry)].ClusterSector(cluster);
  uint32_t got = 0;
  if (sector >= target_.end || Read(sector, 1, probe_, got) != kSuccess) return true;  // nothing to check
  return MatchesExtension(probe_.data(), probe_.size(), extension, target_.source, target_.sectorSize, sector);
}

}  // namespace pictorix
