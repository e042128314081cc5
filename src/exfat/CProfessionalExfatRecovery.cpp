#include "exfat/CProfessionalExfatRecovery.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "fat/FatExtraction.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

constexpr uint8_t kDeletedFileEntry = kExfatFileEntry & ~kExfatTypeInUse;

uint64_t SlotKey(uint64_t sector, uint32_t slot) { return (sector << 8) | slot; }

}  // namespace

CProfessionalExfatRecovery::~CProfessionalExfatRecovery() {
  store_.reset();  // flushes and closes the log
}

int CProfessionalExfatRecovery::OpenImage(const std::string& imagePath, char16_t driveLetter) {
  if (opened_) return kSuccess;
  const int status = volume_.fat.source.OpenImageFile(imagePath);
  if (status != kSuccess) return openStatus_ = status;
  opened_ = true;
  return OpenArea(0, volume_.fat.source.TotalSectors(), driveLetter);
}

int CProfessionalExfatRecovery::OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                              char16_t driveLetter) {
  if (opened_) return kSuccess;
  const int status = volume_.fat.source.OpenPhysicalDrive(driveNumber);
  if (status != kSuccess) return openStatus_ = status;
  opened_ = true;
  return OpenArea(partitionStart, sectorCount, driveLetter);
}

int CProfessionalExfatRecovery::OpenArea(uint64_t start, uint64_t sectorCount, char16_t driveLetter) {
  driveLetter_ = driveLetter;
  const uint64_t total = volume_.fat.source.TotalSectors();
  if (start >= total) return openStatus_ = kErrorInvalidParameter;
  sectorSize_ = volume_.fat.source.NativeSectorSize();
  // The boot region gives the geometry; its sectors must be the sweep's own.
  geometryKnown_ = OpenExfatVolume(volume_, start, sectorCount) == kSuccess &&
                   volume_.geometry.bytesPerSector == sectorSize_;
  if (!geometryKnown_) {
    volume_.geometry = ExfatGeometry{};
    volume_.upcase.clear();
    volume_.fat.partitionStart = start;
    volume_.fat.partitionSectors = std::min(sectorCount, total - start);
    volume_.fat.sourceSectors = total;
  }
  return openStatus_ = kSuccess;
}

int CProfessionalExfatRecovery::BeginLog(const std::string& logName) {
  store_.reset();
  sets_.clear();
  seen_.clear();
  scanning_ = false;
  if (openStatus_ != kSuccess) return openStatus_;
  OpenedScanLog opened;
  const int status = OpenLog(logName, "Pro_Exfat_", volume_.fat.partitionStart, opened);
  if (status != kSuccess) return status;
  scanning_ = true;
  return kSuccess;
}

bool CProfessionalExfatRecovery::MayHoldEntrySet(const uint8_t* sector, size_t sectorSize) {
  // A file entry (live or deleted) followed by its stream extension (live
  // or deleted); in the sector's last slot the stream lies in the next
  // sector, and the file entry alone lets it through. Most sectors of other
  // data fail both bytes, so the sweep stays as fast.
  constexpr uint8_t kStreamTypeBits = kExfatStreamEntry & ~kExfatTypeInUse;
  for (size_t offset = 0; offset + kExfatEntryBytes <= sectorSize; offset += kExfatEntryBytes) {
    const uint8_t type = sector[offset];
    if (type != kExfatFileEntry && type != kDeletedFileEntry) continue;
    const size_t next = offset + kExfatEntryBytes;
    if (next + kExfatEntryBytes > sectorSize) return true;
    if ((sector[next] & ~kExfatTypeInUse) == kStreamTypeBits) return true;
  }
  return false;
}

int CProfessionalExfatRecovery::TakeSector(const uint8_t* bytes, size_t available, uint64_t sectorNumber) {
  if (!scanning_ || bytes == nullptr) return 0;
  const size_t sectorBytes = std::min<size_t>(available, sectorSize_);
  int kept = 0;
  size_t offset = 0;
  while (offset + kExfatEntryBytes <= sectorBytes) {
    const uint8_t type = bytes[offset];
    ExfatEntrySet set;
    if ((type != kExfatFileEntry && type != kDeletedFileEntry) ||
        !ParseExfatEntrySet(bytes + offset, available - offset, type == kDeletedFileEntry, volume_.upcase, set)) {
      offset += kExfatEntryBytes;
      continue;
    }
    const auto slot = static_cast<uint32_t>(offset / kExfatEntryBytes);
    const size_t entries = set.entryCount;
    // A sector looked at twice (the second look at passed-over stretches)
    // gives its sets once; past the bound, sets are left out.
    if (sets_.size() < kMaxSets && seen_.insert(SlotKey(sectorNumber, slot)).second) {
      sets_.push_back(FoundSet{sectorNumber, slot, std::move(set)});
      ++kept;
    }
    offset += std::max<size_t>(entries, 1) * kExfatEntryBytes;
  }
  return kept;
}

uint32_t CProfessionalExfatRecovery::ClusterOf(uint64_t sector) const {
  if (!geometryKnown_) return 0;
  const ExfatGeometry& g = volume_.geometry;
  const uint64_t heap = volume_.fat.partitionStart + g.clusterHeapOffset;
  if (sector < heap || g.sectorsPerCluster == 0) return 0;
  const uint64_t index = (sector - heap) / g.sectorsPerCluster;
  if (index >= g.clusterCount) return 0;
  return static_cast<uint32_t>(index + 2);
}

FoundFileRecord CProfessionalExfatRecovery::RecordOf(const ExfatEntrySet& set) const {
  FoundFileRecord record = ExfatStreamRecord(volume_, set.firstCluster, set.IsDirectory() ? 0 : set.dataLength);
  record.driveLetter = driveLetter_;
  record.sourceKind = kSourceDeepExfat;
  record.isDirectory = set.IsDirectory() ? 1 : 0;
  record.deleted = 1;  // nothing the deep scan finds belongs to the volume as it stands
  record.intact = 1;
  record.created = set.created;
  record.lastWrite = set.lastWrite;
  record.lastAccess = set.lastAccess;
  SetRecordName(record, set.name);
  return record;
}

int CProfessionalExfatRecovery::FinishScan() {
  if (!scanning_) return store_ ? store_->Flush() : kSuccess;
  scanning_ = false;
  const uint32_t clusterBytes = geometryKnown_ ? volume_.geometry.ClusterBytes() : 0;
  const uint32_t root = geometryKnown_ ? volume_.geometry.rootCluster : 0;

  // Folders by their first cluster, with the clusters they span (a folder's
  // data length is whole clusters; its clusters are taken as contiguous).
  std::map<uint32_t, size_t> folders;  // first cluster -> set index
  for (size_t i = 0; i < sets_.size(); ++i) {
    const ExfatEntrySet& set = sets_[i].set;
    if (!set.IsDirectory() || set.firstCluster < 2 || set.firstCluster == root) continue;
    folders.emplace(set.firstCluster, i);  // the first set seen for a folder wins
  }
  // The folder whose clusters hold `cluster`: its first cluster; the
  // cluster itself when no known folder spans it (a lost folder); 0 for the root.
  const auto folderHolding = [&](uint32_t cluster) -> uint32_t {
    if (cluster == 0 || cluster == root) return 0;
    auto it = folders.upper_bound(cluster);
    if (it != folders.begin()) {
      --it;
      const uint64_t span = clusterBytes == 0 ? 1 : (sets_[it->second].set.dataLength + clusterBytes - 1) / clusterBytes;
      if (cluster < uint64_t{it->first} + std::max<uint64_t>(span, 1)) return it->first;
    }
    return cluster;
  };

  // Every folder that holds a set, and the parent of each.
  std::unordered_map<uint32_t, uint32_t> parentOf;
  for (const auto& [first, index] : folders) {
    parentOf[first] = folderHolding(ClusterOf(sets_[index].sector));
  }
  std::vector<uint32_t> lost;
  for (const FoundSet& found : sets_) {
    const uint32_t holder = folderHolding(ClusterOf(found.sector));
    if (holder != 0 && !parentOf.count(holder)) {
      parentOf[holder] = 0;  // a lost folder sits at the top
      lost.push_back(holder);
    }
  }
  // Levels: the depth of each folder under the root; a parent chain that
  // loops or runs too deep puts the folder at the top.
  std::unordered_map<uint32_t, int> depth;
  const auto depthOf = [&](uint32_t id) {
    std::vector<uint32_t> chain;
    uint32_t current = id;
    int base = 0;
    while (current != 0) {
      if (const auto known = depth.find(current); known != depth.end()) {
        base = known->second;
        break;
      }
      if (static_cast<int>(chain.size()) >= kMaxDepth ||
          std::find(chain.begin(), chain.end(), current) != chain.end()) {
        parentOf[chain.back()] = 0;  // break the loop at the last link
        base = 0;
        break;
      }
      chain.push_back(current);
      current = parentOf[current];
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) depth[*it] = ++base;
    return depth[id];
  };
  for (const auto& entry : parentOf) depthOf(entry.first);
  const auto levelUnder = [&](uint32_t parent) { return parent == 0 ? 0 : depth[parent]; };
  const auto appendAndLink = [&](const FoundFileRecord& record, uint32_t parent, const std::string* folderName) {
    FoundFileRecord* slot = store_->Append();
    if (slot == nullptr) return;
    std::memcpy(slot, &record, sizeof record);
    const auto number = static_cast<int32_t>(store_->GetRecordCount());
    slot->recordNumber = number;
    store_->LinkRecord(static_cast<int32_t>(parent), levelUnder(parent), number, record.entryKey, folderName);
  };

  for (const auto& [first, index] : folders) {
    FoundFileRecord record = RecordOf(sets_[index].set);
    record.entrySector = sets_[index].sector;
    const std::string name = RecordName(record);
    appendAndLink(record, parentOf[first], &name);
  }
  for (const uint32_t cluster : lost) {
    FoundFileRecord record = ExfatStreamRecord(volume_, cluster, 0);
    record.driveLetter = driveLetter_;
    record.sourceKind = kSourceDeepExfat;
    record.isDirectory = 1;
    record.deleted = 1;
    record.intact = 1;
    record.clusterSize = -1;
    SetRecordName(record, LostFolderName(static_cast<int32_t>(cluster)));
    const std::string name = RecordName(record);
    appendAndLink(record, 0, &name);
  }
  std::unordered_set<uint64_t> filesSeen;
  for (const FoundSet& found : sets_) {
    if (found.set.IsDirectory()) continue;
    // The same file found live and deleted (or in two copies of a folder)
    // is listed once.
    if (!filesSeen.insert((uint64_t{found.set.firstCluster} << 32) ^ found.set.dataLength).second &&
        found.set.firstCluster != 0) {
      continue;
    }
    FoundFileRecord record = RecordOf(found.set);
    record.entrySector = found.sector;
    appendAndLink(record, folderHolding(ClusterOf(found.sector)), nullptr);
  }
  sets_.clear();
  sets_.shrink_to_fit();
  seen_.clear();
  return store_->Flush();
}

RelationKey CProfessionalExfatRecovery::KeyFor(const FoundFileRecord* record, int level) const {
  const uint32_t id = record != nullptr ? static_cast<uint32_t>(record->entryKey) : 0;
  if (record == nullptr) return MakeRelationKey(level, static_cast<int32_t>(id));
  return KeyWithLevelFallback(level, static_cast<int32_t>(id));
}

int CProfessionalExfatRecovery::Recover(const FoundFileRecord& record, const std::string& destination,
                                        int rootDepth) {
  if (openStatus_ != kSuccess) return openStatus_;
  if (!geometryKnown_ && record.isDirectory == 0) return kErrorInvalidData;
  FatRecordReader reader(volume_.fat, FatClusterOrder::kContiguous);
  return ExtractRecord(reader, ListerOf(*this), record, destination, FatChildLevel(destination, rootDepth),
                       extractCallback_, callbackContext_);
}

int CProfessionalExfatRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath,
                                                  uint8_t* buffer, uint32_t& byteCount,
                                                  PreviewProgressCallback callback, void* context) {
  if (openStatus_ != kSuccess) return PreviewRefused(filePath, byteCount, openStatus_);
  if (!geometryKnown_) return PreviewRefused(filePath, byteCount, kErrorInvalidData);
  FatRecordReader reader(volume_.fat, FatClusterOrder::kContiguous);
  return ExtractRecordForPreview(reader, record, filePath, buffer, byteCount, callback, context);
}

}  // namespace pictorix
