/*
 * Turns each FILE record the deep sweep hands in into a scan-log entry as it arrives.
 * TakeCandidate filters the raw bytes and copies the whole record into the reused buffer record_,
 * reading it again from the source when needed. ProcessRecord then fixes the record up, attributes
 * it to a volume, and reads its names and data through a reading volume. It also places the file
 * under its folder chain and appends it to the store. Folder records are only counted in the
 * sweep. Finish must run last: it adds the placed folders once each (tracked in linkedFolders_),
 * clears the placements and flushes the log.
 */
#include "ntfs/DeepNtfsScan.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <unordered_map>

#include "ntfs/ContentCheck.h"
#include "ntfs/DeepNtfsRecord.h"
#include "ntfs/FileAttributes.h"
#include "ntfs/MftRecord.h"
#include "ntfs/NtfsLayout.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix::ntfs {
namespace {

// Entry keys and parent ids are 32-bit in the found tree.
int32_t KeyOf(uint64_t number) { return static_cast<int32_t>(static_cast<uint32_t>(number)); }

// The first $FILE_NAME of a record, from the record alone.
bool FirstFileName(const uint8_t* record, const CandidateHeader& header, FileNameInfo& info) {
  // The first $FILE_NAME met decides, whether ReadFileName succeeds or not, and attribute lists
  // are not followed.
  AttributeWalker walker(record, header.bytesInUse, header.firstAttribute);
  AttributeView attribute;
  while (walker.Next(attribute)) {
    if (attribute.type == kAttrFileName) return ReadFileName(attribute, info);
  }
  return false;
}

}  // namespace

DeepNtfsScan::DeepNtfsScan(DeepNtfsVolumes& volumes, ScanLogStore& store, SectorSource& source,
                           char16_t driveLetter, uint64_t areaStart, uint32_t& clusterEstimate)
    : volumes_(volumes),
      store_(store),
      source_(source),
      driveLetter_(driveLetter),
      areaStart_(areaStart),
      clusterEstimate_(clusterEstimate) {
  // A log taken up again already holds folders: they are not added twice.
  std::unordered_map<int32_t, int32_t> folderKeys;  // record number -> entry key
  // Relations map a relation key to the record numbers linked under it. Each one that is a known
  // folder is recorded as linked, so AddFolder and AddLostFolder skip it.
  for (const DirInfoEntry& entry : store_.DirectoryNames()) folderKeys[entry.recordNumber] = entry.entryKey;
  for (const auto& [key, numbers] : store_.Relations()) {
    for (int32_t number : numbers) {
      if (const auto it = folderKeys.find(number); it != folderKeys.end()) linkedFolders_.emplace(key, it->second);
    }
  }
}

int DeepNtfsScan::TakeCandidate(const uint8_t* data, size_t length, uint64_t sector) {
  if (!LooksLikeFileRecord(data, length)) return kStatusNoFileSignature;
  ++counters_.candidates;
  // Folders are not kept for themselves: the files below them bring them in.
  if ((ReadLe16(data + kRecordFlags) & kRecordIsDirectory) != 0) {
    // Flags sit early in the first stride, away from its last two bytes, so they are read before
    // any fix-up.
    ++counters_.directories;
    return kSuccess;
  }
  try {
    // LooksLikeFileRecord already bounded this size to 1024..4096 bytes and a power of two.
    const uint32_t recordBytes = ReadLe32(data + kRecordBytesAllocated);
    if (length >= recordBytes) {
      record_.assign(data, data + recordBytes);
    } else {
      // The record runs past the bytes at hand: read it whole.
      const uint32_t sectorSize = source_.NativeSectorSize();
      // Rounded up to whole native sectors: a 4096-byte record on 512-byte sectors needs 8.
      const uint32_t count = (recordBytes + sectorSize - 1) / sectorSize;
      std::vector<uint8_t> whole(size_t{count} * sectorSize);
      uint32_t got = 0;
      const int status = source_.ReadSectors(whole.data(), count, sector, sectorSize, got);
      if (status != kSuccess) {
        ++counters_.damaged;
        return status;
      }
      record_.assign(whole.begin(), whole.begin() + recordBytes);
    }
    // Passed-over records also return kSuccess; only a failing status counts as damaged.
    const int status = ProcessRecord(sector);
    if (status != kSuccess) {
      ++counters_.damaged;
      Trace("deep ntfs", [&] {
        return "record at sector " + std::to_string(sector) + " rejected: " + StatusText(status);
      });
    }
    return status;
  } catch (const std::exception& error) {
    // Memory for a hostile size, or the like: this record is skipped.
    ++counters_.damaged;
    Trace("deep ntfs", [&] { return "record at sector " + std::to_string(sector) + " skipped: " + error.what(); });
    return kErrorNotEnoughMemory;
  }
}

int DeepNtfsScan::ProcessRecord(uint64_t sector) {
  const uint32_t recordBytes = static_cast<uint32_t>(record_.size());
  uint8_t* record = record_.data();
  if (ApplyFixup(record, recordBytes) != kSuccess) return kErrorInvalidData;
  CandidateHeader header;
  if (!ReadCandidateHeader(record, recordBytes, header)) return kErrorInvalidParameter;
  // Extension records hold attributes of a base record, which brings them in.
  if (header.baseReference != 0) return kSuccess;
  if (!header.hasOwnNumber) {
    ++counters_.withoutNumber;
    return kSuccess;
  }
  const uint64_t number = header.ownNumber;
  if (number == kMftRecord) {
    RegisterMft(sector);
    return kSuccess;
  }
  // Record 0 was handled above; numbers up to kLastSystemRecord are the volume's own files and are
  // not listed.
  if (number <= kLastSystemRecord) return kSuccess;

  // A record that tells its own cluster size also updates the engine's shared estimate, which
  // later records without that clue fall back on.
  const uint32_t ownCluster = ClusterBytesFromRecord(record, recordBytes);
  if (ownCluster != 0) clusterEstimate_ = ownCluster;
  DeepNtfsVolume* volume = volumes_.Attribute(sector, number, recordBytes, ownCluster, clusterEstimate_);
  uint64_t partitionStart = areaStart_;
  uint32_t clusterBytes = ownCluster != 0 ? ownCluster : clusterEstimate_;
  if (volume != nullptr) {
    partitionStart = volume->PartitionStart();
    // A known MFT gives the exact cluster size; an assumed one takes what
    // the record itself tells first.
    if (!volume->IsAssumed() || ownCluster == 0) clusterBytes = volume->ClusterBytes();
  } else {
    ++counters_.unattributed;
  }
  // The volume's own NtfsVolume is used only when its cluster size matches. Otherwise a cached
  // reading volume of this geometry is taken, as when an assumed volume has 4096-byte clusters but
  // the record tells 8192.
  const NtfsVolume* reading = volume != nullptr && clusterBytes == volume->ClusterBytes()
                                  ? &volume->Volume()
                                  : volumes_.ReadingVolume(partitionStart, clusterBytes, recordBytes, sector, number);
  if (reading == nullptr) return kErrorInvalidData;

  // Attribute lists are followed where the volume can place the records
  // they name; a list that cannot be read leaves the record's own
  // attributes.
  FileAttributes attributes(*reading, record, recordBytes, number);
  attributes.Load();
  FileNames names;
  ReadFileNames(attributes, names);
  FileData data;
  int dataStatus = ReadFileData(attributes, true, data);
  // If following the list left the name or the data unfound, the record's own attributes are read
  // to fill the gap.
  if (attributes.HasList() && (!names.found || !data.found)) {
    FileAttributes own(*reading, record, recordBytes, number);
    if (!names.found) ReadFileNames(own, names);
    if (!data.found) dataStatus = ReadFileData(own, true, data);
  }
  // Nameless files and files directly under the $Extend folder are passed over; the parent
  // reference is compared on its low 32 bits.
  if (!names.found || (names.first.ParentRecord() & 0xFFFFFFFFu) == kExtendFolderRecord) return kSuccess;
  // The $DATA size wins when it was read and known; otherwise the real size stored in the file
  // name is used.
  const uint64_t size = dataStatus == kSuccess && data.sizeKnown ? data.size : names.first.realSize;
  const int intact = CheckFoundContent(*reading, names.name, data, sector);

  uint64_t parent = kRootFolderRecord;
  int32_t level = 0;
  const uint64_t named = names.first.ParentRecord() & 0xFFFFFFFFu;
  if (volume != nullptr) {
    FolderPlacement& placement = volume->Placement();
    // The parent is placed when it is the root, already placed, or while the cap allows more;
    // otherwise the file stays under the root at level 0.
    if (named == kRootFolderRecord || placement.Find(named) != nullptr || placedFolders_ < kMaxPlacedFolders) {
      const size_t before = placement.Folders().size();
      level = placement.ChildLevel(named);
      // ChildLevel may place a whole chain of folders, and the growth of the list is what counts,
      // so one file's chain can take the count past the cap.
      placedFolders_ += placement.Folders().size() - before;
      parent = named;
    } else {
      ++counters_.unplaced;
    }
  }

  FoundFileRecord* found = store_.Append();
  found->driveLetter = static_cast<uint16_t>(driveLetter_);
  found->sourceKind = kSourceDeepNtfs;
  found->isDirectory = 0;
  found->deleted = (header.flags & kRecordInUse) == 0 ? 1 : 0;
  found->intact = intact;
  // The record number is the store's count read right after Append.
  found->recordNumber = static_cast<int32_t>(store_.GetRecordCount());
  found->entryKey = KeyOf(number);
  found->clusterSize = static_cast<int32_t>(clusterBytes);
  found->created = names.times.created;
  found->lastAccess = names.times.accessed;
  found->lastWrite = names.times.modified;
  found->size = size;
  found->entrySector = sector;
  found->partitionStart = partitionStart;
  SetRecordName(*found, names.name);
  const int32_t recordNumber = found->recordNumber;
  // The file is linked under its parent's key at the level ChildLevel gave; files without a volume
  // go under the root at level 0.
  store_.LinkRecord(KeyOf(parent), level, recordNumber, KeyOf(number), nullptr);
  ++counters_.files;
  return kSuccess;
}

void DeepNtfsScan::RegisterMft(uint64_t sector) {
  CandidateHeader header;
  FileNameInfo name;
  // Record 0 counts only when its first name is "$MFT"; only volumes that AddFromMftRecord accepts
  // are counted.
  if (!ReadCandidateHeader(record_.data(), record_.size(), header) || !FirstFileName(record_.data(), header, name) ||
      !IsMftName(name.name)) {
    return;  // record 0 of nothing: an empty record as mkntfs leaves them
  }
  if (volumes_.AddFromMftRecord(record_.data(), record_.size(), sector) != nullptr) ++counters_.mftRecords;
}

int DeepNtfsScan::Finish() {
  // Folders are added before placements are forgotten, since AddFolders reads them; the
  // placed-folder count restarts for a further pass.
  AddFolders();
  volumes_.ForgetPlacements();
  placedFolders_ = 0;
  return store_.Flush();
}

void DeepNtfsScan::AddFolders() {
  for (const auto& volume : volumes_.All()) {
    // Every folder above a file was placed with the file, together with the
    // folders above it: the list does not grow here.
    const std::vector<uint64_t> folders = volume->Placement().Folders();
    for (uint64_t number : folders) {
      const FolderPlacement::Place* place = volume->Placement().Find(number);
      if (place == nullptr) continue;
      try {
        // A place marked lost becomes a LostFolder entry under the root, and so does any folder
        // whose reading throws.
        if (place->lost) {
          AddLostFolder(*volume, number);
        } else {
          AddFolder(*volume, number, *place);
        }
      } catch (const std::exception& error) {
        Trace("deep ntfs", [&] {
          return "folder record " + std::to_string(number) + " shown as a lost folder: " + error.what();
        });
        AddLostFolder(*volume, number);
      }
    }
  }
}

bool DeepNtfsScan::MarkLinked(RelationKey key, int32_t entryKey) {
  return linkedFolders_.emplace(key, entryKey).second;
}

void DeepNtfsScan::AddFolder(DeepNtfsVolume& volume, uint64_t number, const FolderPlacement::Place& place) {
  DeepNtfsVolume::Folder folder;
  if (volume.ReadFolder(number, folder) != kSuccess) {
    // Readable when it was placed but not now: its files stay reachable.
    AddLostFolder(volume, number);
    return;
  }
  // The link is checked before Append, so a folder already linked under the same parent and level
  // adds no second entry.
  if (!MarkLinked(MakeRelationKey(place.level, KeyOf(place.parent)), KeyOf(number))) return;
  FoundFileRecord* found = store_.Append();
  found->driveLetter = static_cast<uint16_t>(driveLetter_);
  found->sourceKind = kSourceDeepNtfs;
  found->isDirectory = 1;
  found->deleted = folder.inUse ? 0 : 1;
  found->intact = 1;
  found->recordNumber = static_cast<int32_t>(store_.GetRecordCount());
  found->entryKey = KeyOf(number);
  found->clusterSize = static_cast<int32_t>(volume.ClusterBytes());
  found->created = folder.names.times.created;
  found->lastAccess = folder.names.times.accessed;
  found->lastWrite = folder.names.times.modified;
  found->entrySector = folder.sector;
  found->partitionStart = volume.PartitionStart();
  SetRecordName(*found, folder.names.name);
  const std::string name = RecordName(*found);
  const int32_t recordNumber = found->recordNumber;
  store_.LinkRecord(KeyOf(place.parent), place.level, recordNumber, KeyOf(number), &name);
  ++counters_.folders;
}

void DeepNtfsScan::AddLostFolder(const DeepNtfsVolume& volume, uint64_t number) {
  const int32_t rootId = static_cast<int32_t>(kRootFolderRecord);
  // All lost folders share the root key at level 0, so each number is added once however many
  // files lead to it.
  if (!MarkLinked(MakeRelationKey(0, rootId), KeyOf(number))) return;
  FoundFileRecord* found = store_.Append();
  found->driveLetter = static_cast<uint16_t>(driveLetter_);
  found->sourceKind = kSourceDeepNtfs;
  found->isDirectory = 1;
  found->intact = 1;
  found->recordNumber = static_cast<int32_t>(store_.GetRecordCount());
  found->entryKey = KeyOf(number);
  found->clusterSize = static_cast<int32_t>(volume.ClusterBytes());
  found->partitionStart = volume.PartitionStart();
  const std::string name = LostFolderName(KeyOf(number));
  SetRecordName(*found, name);
  const int32_t recordNumber = found->recordNumber;
  store_.LinkRecord(rootId, 0, recordNumber, KeyOf(number), &name);
  ++counters_.lostFolders;
}

}  // namespace pictorix::ntfs
