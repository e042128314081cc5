#include "deepscan/FoundTwice.h"

#include "fat/DeepFatGeometry.h"

namespace pictorix {
namespace {

enum KeyKind { kFatFolder, kFatFile, kFatEmptyFile, kNtfsRecord };

// FAT and exFAT records both name a file by its volume's data area (the
// cluster heap on exFAT), its first cluster and its size.
bool IsFat(const FoundFileRecord& record) {
  return record.sourceKind == kSourceQuickFat || record.sourceKind == kSourceDeepFat ||
         record.sourceKind == kSourceQuickExfat || record.sourceKind == kSourceDeepExfat;
}

bool IsDeep(const FoundFileRecord& record) {
  return record.sourceKind == kSourceDeepFat || record.sourceKind == kSourceDeepNtfs ||
         record.sourceKind == kSourceDeepExfat;
}

bool IsQuick(const FoundFileRecord& record) {
  return record.sourceKind == kSourceQuickFat || record.sourceKind == kSourceQuickNtfs ||
         record.sourceKind == kSourceQuickExfat;
}

bool IsNtfs(const FoundFileRecord& record) {
  return record.sourceKind == kSourceQuickNtfs || record.sourceKind == kSourceDeepNtfs;
}

}  // namespace

bool FoundTwice::KeyOf(const FoundFileRecord& record, Key& key) {
  // Packed fields: copied before use.
  const uint64_t entrySector = record.entrySector;
  const uint64_t size = record.size;
  if (IsNtfs(record)) {
    // Lost folders have no record of their own.
    if (entrySector == 0 || record.clusterSize <= 0) return false;
    key = Key{kNtfsRecord, entrySector, 0, 0};
    return true;
  }
  if (!IsFat(record)) return false;
  const uint64_t dataArea = record.partitionStart + record.firstDataSector;
  // Deep folder ids carry the geometry above the cluster bits.
  const uint64_t cluster = static_cast<uint32_t>(record.entryKey) & kFatClusterMask;
  if (record.isDirectory != 0) {
    if (cluster < 2) return false;
    key = Key{kFatFolder, dataArea, cluster, 0};
  } else if (cluster >= 2 && size != 0) {
    key = Key{kFatFile, dataArea, cluster, size};
  } else {
    if (entrySector == 0) return false;
    key = Key{kFatEmptyFile, entrySector, size, 0};
  }
  return true;
}

void FoundTwice::AddQuick(const FoundFileRecord& record) {
  Key key;
  if (KeyOf(record, key)) quick_.insert(key);
}

void FoundTwice::AddDeep(const FoundFileRecord& record) {
  Key key;
  if (record.isDirectory == 0 || !KeyOf(record, key) || quick_.count(key) == 0) return;
  deepFolders_.emplace(key, record);
}

void FoundTwice::AddFileData(const FoundFileRecord& record, const DataExtentsOf& extentsOf) {
  if (record.isDirectory != 0 || record.size == 0) return;
  Extents extents;
  extentsOf(record, extents);
  // A FAT file's data is taken to run on from its first cluster. Once the
  // file is no longer intact (its clusters were given to other files), only
  // its first sector is surely its own: a carve that starts there repeats it,
  // one that starts further on may be another file and stays listed.
  const bool onlyFirstSector = IsFat(record) && record.intact == 0;
  for (const auto& [first, count] : extents) carved_.Add(first, onlyFirstSector ? 1 : count);
}

bool FoundTwice::IsDeepRepeat(const FoundFileRecord& record) const {
  if (!IsDeep(record)) return false;
  Key key;
  return KeyOf(record, key) && quick_.count(key) != 0;
}

const FoundFileRecord* FoundTwice::DeepTwinOf(const FoundFileRecord& record) const {
  if (record.isDirectory == 0 || !IsQuick(record)) return nullptr;
  Key key;
  if (!KeyOf(record, key)) return nullptr;
  const auto found = deepFolders_.find(key);
  return found == deepFolders_.end() ? nullptr : &found->second;
}

}  // namespace pictorix
