/*
 * Gathers a file's attributes from its base MFT record and, when the record holds an
 * $ATTRIBUTE_LIST, from the extension records that the list names. Names, times and data runs are
 * then built from those attributes. FileAttributes::Load must run before ForEach. Load parses the
 * list, and ForEach then either walks the base record alone or follows the list's entries,
 * fetching each extension record through a one-slot cache. ReadFileNames and ReadAttributeData are
 * visitors over ForEach. ReadAttributeRuns and ReadResidentData read a record at a sector, load it
 * and call ReadAttributeData.
 */
#include "ntfs/FileAttributes.h"

#include <algorithm>

#include "platform/LittleEndian.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix::ntfs {
namespace {

// Bound on the running cluster sums in ReadAttributeData; a sum beyond it marks the run list as
// damaged.
constexpr int64_t kClusterLimit = int64_t{1} << 62;

// The walk bound of a record: its bytes in use when they are plausible,
// else the whole record.
size_t WalkBound(const RecordHeader& header, size_t size) {
  return header.bytesInUse >= kRecordHeaderMinimum && header.bytesInUse <= size ? header.bytesInUse : size;
}

// `stopped` is set only when `visit` returns false, and that also gives kSuccess. Otherwise the
// whole record is walked and the walker's damage status is returned. An unreadable header gives
// kErrorInvalidData.
int WalkRecord(const uint8_t* record, size_t size, uint32_t type,
               const std::function<bool(const AttributeView&)>& visit, bool& stopped) {
  RecordHeader header;
  if (!ReadRecordHeader(record, size, header)) return kErrorInvalidData;
  AttributeWalker walker(record, WalkBound(header, size), header.firstAttribute);
  AttributeView attribute;
  while (walker.Next(attribute)) {
    if (attribute.type == type && !visit(attribute)) {
      stopped = true;
      return kSuccess;
    }
  }
  return walker.Status();
}

// Reads the value of an $ATTRIBUTE_LIST, resident or not, cut to the
// largest list the format allows.
int ReadListValue(const NtfsVolume& volume, const AttributeView& attribute, std::vector<uint8_t>& value) {
  if (!attribute.nonResident) {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!attribute.ResidentValue(bytes, length)) return kErrorInvalidData;
    value.assign(bytes, bytes + length);
    return kSuccess;
  }
  uint64_t realSize = 0;
  const uint8_t* pairs = nullptr;
  size_t pairsSize = 0;
  if (!attribute.RealSize(realSize) || !attribute.RunListBytes(pairs, pairsSize)) return kErrorInvalidData;
  std::vector<DataRun> runs;
  if (!DecodeRuns(pairs, pairsSize, runs)) {
    // The runs before the damage are still read.
    Trace("ntfs", "an attribute list's run list is damaged; it is read as far as it goes");
  }
  std::vector<ClusterRun> placed;
  const int placeStatus = PlaceRuns(runs, volume.TotalClusters(), placed);
  // The buffer never exceeds kMaxAttributeListBytes, however large the stored real size is.
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(realSize, NtfsVolume::kMaxAttributeListBytes));
  value.assign(wanted, 0);
  const uint64_t clusterBytes = volume.BytesPerCluster();
  size_t done = 0;
  for (const ClusterRun& run : placed) {
    if (done >= wanted) break;
    // A sparse run has no clusters to read list bytes from, so the whole read fails.
    if (run.IsSparse()) return kErrorInvalidData;
    // Example: a real size of 5000, 4096-byte clusters and two one-cluster runs. The first run
    // takes 4096 bytes and the second takes min(4096, 904) = 904, so `done` reaches 5000.
    const size_t take = static_cast<size_t>(std::min<uint64_t>(run.length * clusterBytes, wanted - done));
    const int status = volume.ReadBytes(static_cast<uint64_t>(run.lcn) * clusterBytes, value.data() + done, take);
    if (status != kSuccess) return status;
    done += take;
  }
  value.resize(done);
  // A value that is only short still counts as success. The placement status is returned only when
  // placement failed and the value also fell short.
  return done < wanted && placeStatus != kSuccess ? placeStatus : kSuccess;
}

}  // namespace

// Each entry is at least kListEntryMinimum bytes long and is checked against the bytes left, so
// `size - offset` never underflows and `offset` always advances. Entries are appended without
// clearing `entries`. Only the name's length is kept, not the name.
void ParseAttributeList(const uint8_t* bytes, size_t size, std::vector<AttributeListEntry>& entries) {
  size_t offset = 0;
  while (bytes != nullptr && size - offset >= kListEntryMinimum) {
    const uint8_t* at = bytes + offset;
    const uint32_t type = ReadLe32(at + kListType);
    const size_t length = ReadLe16(at + kListLength);
    if (type == 0 || type == kAttrEnd || length < kListEntryMinimum || length > size - offset) break;
    AttributeListEntry entry;
    entry.type = type;
    entry.nameLength = at[kListNameLength];
    entry.lowestVcn = ReadLe64(at + kListLowestVcn);
    entry.record = RecordNumberOf(ReadLe64(at + kListReference));
    entry.attributeId = ReadLe16(at + kListAttributeId);
    entries.push_back(entry);
    offset += length;
  }
}

FileAttributes::FileAttributes(const NtfsVolume& volume, const uint8_t* record, size_t size, uint64_t number)
    : volume_(volume), base_(record), size_(size), number_(number) {}

// Only the base record's first $ATTRIBUTE_LIST is used, because the visitor returns false after
// it. hasList_ is set even when reading the list fails, so ForEach then follows whatever entries
// were parsed. The walk's own status is dropped.
int FileAttributes::Load() {
  entries_.clear();
  hasList_ = false;
  int listStatus = kSuccess;
  bool stopped = false;
  WalkRecord(base_, size_, kAttrAttributeList,
             [&](const AttributeView& attribute) {
               hasList_ = true;
               std::vector<uint8_t> value;
               listStatus = ReadListValue(volume_, attribute, value);
               ParseAttributeList(value.data(), value.size(), entries_);
               return false;
             },
             stopped);
  return listStatus;
}

// A new extension number replaces the single cached record, so a pointer from an earlier call
// becomes stale. A failed read is not retried while the same number keeps being asked for.
bool FileAttributes::RecordFor(uint64_t number, const uint8_t*& bytes) {
  if (number == number_) {
    bytes = base_;
    return true;
  }
  // extensionNumber_ starts at ~0, so the first extension request always reads.
  if (number != extensionNumber_) {
    extensionNumber_ = number;
    extension_.assign(volume_.BytesPerRecord(), 0);
    extensionUsable_ = false;
    if (volume_.ReadRecord(number, extension_.data()) == kSuccess) {
      RecordHeader header;
      // An extension record names its base record; one that names another
      // (reused since) holds nothing of this file.
      extensionUsable_ = ReadRecordHeader(extension_.data(), extension_.size(), header) &&
                         RecordNumberOf(header.baseReference) == number_;
    }
  }
  bytes = extension_.data();
  return extensionUsable_;
}

// With a list, each entry of `type` leads to the attribute in its record whose instance equals the
// entry's id. The inner visitor returns false after that match, so each entry gives at most one
// visit. The status returned is that of the last damaged walk.
int FileAttributes::ForEach(uint32_t type, const std::function<bool(const AttributeView&)>& visit) {
  bool stopped = false;
  if (!hasList_) return WalkRecord(base_, size_, type, visit, stopped);
  int status = kSuccess;
  for (const AttributeListEntry& entry : entries_) {
    if (entry.type != type) continue;
    const uint8_t* record = nullptr;
    if (!RecordFor(entry.record, record)) continue;
    // This must match the buffer that RecordFor handed out: the caller's size for the base record,
    // the volume's record size for an extension.
    const size_t size = entry.record == number_ ? size_ : extension_.size();
    // The attribute of that record with the entry's id.
    bool walkEnded = false;
    const int walkStatus = WalkRecord(record, size, type,
                                      [&](const AttributeView& attribute) {
                                        if (attribute.instance != entry.attributeId) return true;
                                        if (!visit(attribute)) stopped = true;
                                        return false;
                                      },
                                      walkEnded);
    if (walkStatus != kSuccess) status = walkStatus;
    if (stopped) break;
  }
  return status;
}

// The first $STANDARD_INFORMATION long enough for the times is used, and its walk status is
// ignored. Only the $FILE_NAME walk's status is returned.
int ReadFileNames(FileAttributes& attributes, FileNames& names) {
  names = FileNames();
  FileTimes standard;
  attributes.ForEach(kAttrStandardInformation, [&](const AttributeView& attribute) {
    const uint8_t* value = nullptr;
    uint32_t length = 0;
    if (!attribute.ResidentValue(value, length) || length < kStandardTimesSize) return true;
    standard.created = ReadLe64(value + kStandardCreated);
    standard.modified = ReadLe64(value + kStandardModified);
    standard.accessed = ReadLe64(value + kStandardAccessed);
    return false;
  });
  const int status = attributes.ForEach(kAttrFileName, [&](const AttributeView& attribute) {
    FileNameInfo info;
    if (!ReadFileName(attribute, info)) return true;
    if (!names.found) {
      names.found = true;
      names.first = info;
      names.name = info.name;
    } else if (info.nameSpace == kNamespaceWin32 ||
               (names.first.nameSpace == kNamespaceDos && info.nameSpace != kNamespaceDos)) {
      // Example: names met as DOS, then POSIX, then Win32. The DOS name becomes `first`, the POSIX
      // name replaces the shown name because `first` is DOS, and the Win32 name replaces it again.
      names.name = info.name;
    }
    return true;
  });
  // Each time falls back on its own: a zero takes the first $FILE_NAME's value, which is itself 0
  // when no name was found.
  names.times.created = standard.created != 0 ? standard.created : names.first.created;
  names.times.modified = standard.modified != 0 ? standard.modified : names.first.modified;
  names.times.accessed = standard.accessed != 0 ? standard.accessed : names.first.accessed;
  return status;
}

int ReadFileData(FileAttributes& attributes, bool wantRuns, FileData& data) {
  return ReadAttributeData(attributes, kAttrData, true, wantRuns, data);
}

// A resident first match ends the search with its value. Otherwise each non-resident extent must
// start at the VCN where the previous extent ended, and its runs join a single delta chain. Run
// damage goes to data.runStatus, and the result is kSuccess once anything matched.
int ReadAttributeData(FileAttributes& attributes, uint32_t type, bool unnamedOnly, bool wantRuns, FileData& data) {
  data = FileData();
  uint64_t nextVcn = 0;
  int64_t chainCluster = 0;  // sum of the deltas appended so far
  uint8_t nameLength = 0;  // the name of the first match: later extents carry the same
  const int status = attributes.ForEach(type, [&](const AttributeView& attribute) {
    if (unnamedOnly && !attribute.IsUnnamed()) return true;
    // Only the name length is compared, not the name text.
    if (data.found && attribute.nameLength != nameLength) return true;
    nameLength = attribute.nameLength;
    if (!data.found && !attribute.nonResident) {
      data.found = data.resident = data.sizeKnown = true;
      const uint8_t* value = nullptr;
      uint32_t length = 0;
      if (attribute.ResidentValue(value, length)) {
        data.residentBytes.assign(value, value + length);
        data.size = length;
      } else {
        data.runStatus = kErrorInvalidData;
      }
      return false;
    }
    if (data.resident || !attribute.nonResident) return true;
    data.found = true;
    uint64_t lowestVcn = 0;
    if (!attribute.LowestVcn(lowestVcn)) {
      data.runStatus = kErrorInvalidData;
      return false;
    }
    // The real size comes from the extent at VCN 0, in whatever order that extent is met.
    if (lowestVcn == 0 && !data.sizeKnown) data.sizeKnown = attribute.RealSize(data.size);
    if (!wantRuns) return !data.sizeKnown;
    if (lowestVcn != nextVcn) {
      // A missing or repeated extent: the clusters after it cannot be placed.
      data.runStatus = kErrorInvalidData;
      return false;
    }
    const uint8_t* pairs = nullptr;
    size_t pairsSize = 0;
    std::vector<DataRun> extent;
    const bool whole = attribute.RunListBytes(pairs, pairsSize) && DecodeRuns(pairs, pairsSize, extent);
    // Every extent's run list starts from cluster 0; re-base its first run
    // on the chain built so far.
    int64_t extentCluster = 0;
    bool first = true;
    // Example: extent one has deltas +100 and +50, so chainCluster ends at 150. Extent two's first
    // delta, +300, is re-based to 300 - 150 = 150, and chainCluster becomes 300. Sparse runs add
    // length but move no cluster.
    for (DataRun run : extent) {
      if (!run.sparse) {
        extentCluster += run.delta;
        if (first) run.delta = extentCluster - chainCluster;
        first = false;
        chainCluster += run.delta;
        // Deltas are at most 7 bytes wide: sums kept below 2^62 never
        // overflow, and no volume has clusters that far out.
        if (extentCluster > kClusterLimit || extentCluster < -kClusterLimit || chainCluster > kClusterLimit ||
            chainCluster < -kClusterLimit) {
          // The run that crossed the limit is not appended.
          data.runStatus = kErrorInvalidData;
          return false;
        }
      }
      nextVcn += run.length;
      data.runs.push_back(run);
    }
    // Runs decoded before the damaged spot stay appended.
    if (!whole) {
      data.runStatus = kErrorInvalidData;
      return false;
    }
    return true;
  });
  // When nothing matched, a damaged walk reports its damage rather than absence.
  if (!data.found) return status != kSuccess ? status : kStatusNoAttribute;
  return kSuccess;
}

namespace {

// Reads and fixes the record at an absolute sector; `number` from its header.
int ReadRecordAt(const NtfsVolume& volume, uint64_t absoluteSector, std::vector<uint8_t>& record,
                 uint64_t& number) {
  record.assign(volume.BytesPerRecord(), 0);
  const int status = volume.ReadRecordAtSector(absoluteSector, record.data());
  if (status != kSuccess) return status;
  number = ReadLe32(record.data() + kRecordOwnNumber);
  return kSuccess;
}

}  // namespace

// Load's status is not checked, so ReadAttributeData works on whatever was parsed. Runs are
// appended without clearing `runs`. A resident match gives kStatusNoAttribute.
int ReadAttributeRuns(const NtfsVolume& volume, uint64_t absoluteSector, uint32_t type, std::vector<DataRun>& runs) {
  std::vector<uint8_t> record;
  uint64_t number = 0;
  int status = ReadRecordAt(volume, absoluteSector, record, number);
  if (status != kSuccess) return status;
  FileAttributes attributes(volume, record.data(), record.size(), number);
  attributes.Load();
  FileData data;
  status = ReadAttributeData(attributes, type, type == kAttrData, true, data);
  if (status != kSuccess) return status;
  if (data.resident) return kStatusNoAttribute;
  runs.insert(runs.end(), data.runs.begin(), data.runs.end());
  return data.runStatus;
}

// A sector without a FILE record, and any failure while reading $DATA, both become
// kStatusNotResident. A null `buffer` is accepted only for an empty value, and then `length` stays
// 0.
int ReadResidentData(const NtfsVolume& volume, uint64_t absoluteSector, uint8_t* buffer, size_t capacity,
                     size_t& length) {
  length = 0;
  std::vector<uint8_t> record;
  uint64_t number = 0;
  int status = ReadRecordAt(volume, absoluteSector, record, number);
  if (status == kStatusNoFileSignature) return kStatusNotResident;
  if (status != kSuccess) return status;
  FileAttributes attributes(volume, record.data(), record.size(), number);
  attributes.Load();
  FileData data;
  status = ReadFileData(attributes, false, data);
  if (status != kSuccess || !data.resident) return kStatusNotResident;
  if (data.residentBytes.size() > capacity || (buffer == nullptr && !data.residentBytes.empty())) {
    return kErrorInvalidParameter;
  }
  std::copy(data.residentBytes.begin(), data.residentBytes.end(), buffer);
  length = data.residentBytes.size();
  return kSuccess;
}

}  // namespace pictorix::ntfs
