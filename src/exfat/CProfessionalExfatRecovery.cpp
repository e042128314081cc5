/*
 * Opens an image or a partition and sets up the exFAT volume from its boot region. When that
 * fails, or its sector size differs from the source's, the layout knows only the sector size.
 * BeginLog opens or reopens the scan log and the set file beside it. The sweep filters sectors
 * with MayHoldEntrySet and hands them to TakeSector, which parses entry sets and appends them to
 * the set file; Checkpoint flushes log and set file together. FinishScan checkpoints, works out
 * missing geometry from the found sets, empties a log an earlier end wrote, and writes the folder
 * tree; Recover and ExtractForPreview read files as contiguous clusters.
 */
#include "exfat/CProfessionalExfatRecovery.h"

#include <algorithm>
#include <cstring>

#include "exfat/DeepExfatGeometry.h"
#include "fat/FatExtraction.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix {
namespace {

// Clearing the in-use bit gives the type byte of a deleted file entry; kStreamTypeBits does the
// same for the stream extension, so a test that masks that bit matches live and deleted streams
// alike.
constexpr uint8_t kDeletedFileEntry = kExfatFileEntry & ~kExfatTypeInUse;
constexpr uint8_t kStreamTypeBits = kExfatStreamEntry & ~kExfatTypeInUse;
// A set is a file entry and at most 18 secondary entries (stream and names).
constexpr size_t kMaxSetBytes = 19 * kExfatEntryBytes;

// The hidden file of found sets beside the log `name` in `folder`.
std::string SetFilePath(const std::string& folder, const std::string& name) {
  return JoinPath(folder, "." + name + ".sets");
}

}  // namespace

CProfessionalExfatRecovery::~CProfessionalExfatRecovery() {
  store_.reset();  // flushes and closes the log
}

int CProfessionalExfatRecovery::OpenImage(const std::string& imagePath, char16_t driveLetter) {
  // A second open returns success without touching the source, so the first target stays in use.
  if (opened_) return kSuccess;
  const int status = volume_.fat.source.OpenImageFile(imagePath);
  // The failure stays in openStatus_, which BeginLog, Recover and ExtractForPreview return instead
  // of doing their work.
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
  // A start past the source's end refuses the area and leaves the error in openStatus_.
  if (start >= total) return openStatus_ = kErrorInvalidParameter;
  sectorSize_ = volume_.fat.source.NativeSectorSize();
  // The boot region gives the geometry; its sectors must be the sweep's own.
  bootGeometry_ = OpenExfatVolume(volume_, start, sectorCount) == kSuccess &&
                  volume_.geometry.bytesPerSector == sectorSize_;
  geometryKnown_ = bootGeometry_;
  if (!geometryKnown_) {
    // Files are still read by the geometry their records carry.
    ExfatGeometry unknown;
    // Without boot geometry the layout is built from the sector size alone.
    unknown.bytesPerSector = sectorSize_;
    ApplyExfatLayout(volume_, unknown);
    volume_.upcase.clear();
    volume_.fat.partitionStart = start;
    // The area is clipped to what lies past `start`: total 1000, start 900 and sectorCount 500
    // give 100 sectors.
    volume_.fat.partitionSectors = std::min(sectorCount, total - start);
    volume_.fat.sourceSectors = total;
    volume_.fat.ready = true;
  }
  return openStatus_ = kSuccess;
}

int CProfessionalExfatRecovery::BeginLog(const std::string& logName) {
  // Everything is reset first, so a failed begin leaves no scan under way and TakeSector ignores
  // every sector offered.
  store_.reset();
  sets_.Close();
  scanning_ = false;
  rewriteLog_ = false;
  if (openStatus_ != kSuccess) return openStatus_;
  OpenedScanLog opened;
  int status = OpenLog(logName, "Pro_Exfat_", volume_.fat.partitionStart, opened);
  if (status != kSuccess) return status;
  const std::string setPath = SetFilePath(opened.folder, opened.name);
  if (!opened.isNew) {
    status = sets_.Reopen(setPath);
    // The log's tree was made from these sets: the end of the continued scan
    // makes it again from them and the ones still to come.
    rewriteLog_ = status == kSuccess;
    if (status != kSuccess && status != kErrorFileNotFound) {
      Trace("deep exFAT", [&] { return "the sets found before were not read again: " + StatusText(status); });
    }
  }
  // Reached for a new log and also when reopening failed; Create empties any earlier file at the
  // path, so a damaged list is replaced by an empty one.
  if (!sets_.IsOpen()) status = sets_.Create(setPath);
  if (status != kSuccess) {
    // No log stays open without its set file.
    store_.reset();
    return status;
  }
  scanning_ = true;
  return kSuccess;
}

bool CProfessionalExfatRecovery::MayHoldEntrySet(const uint8_t* sector, size_t sectorSize) {
  // A file entry (live or deleted) followed by its stream extension (live
  // or deleted); in the sector's last slot the stream lies in the next
  // sector, and the file entry alone lets it through. Most sectors of other
  // data fail both bytes, so the sweep stays as fast.
  for (size_t offset = 0; offset + kExfatEntryBytes <= sectorSize; offset += kExfatEntryBytes) {
    const uint8_t type = sector[offset];
    if (type != kExfatFileEntry && type != kDeletedFileEntry) continue;
    const size_t next = offset + kExfatEntryBytes;
    // For a 512-byte sector and a file entry at offset 480, next is 512 and its entry would end at
    // 544, so the stream check is left to TakeSector.
    if (next + kExfatEntryBytes > sectorSize) return true;
    if ((sector[next] & ~kExfatTypeInUse) == kStreamTypeBits) return true;
  }
  return false;
}

const uint8_t* CProfessionalExfatRecovery::ReadAcross(uint64_t sectorNumber, size_t offset, size_t wanted,
                                                      size_t& length) {
  length = 0;
  const uint64_t end = volume_.fat.sourceSectors;
  if (sectorNumber >= end) return nullptr;
  const auto count =
      static_cast<uint32_t>(std::min<uint64_t>((offset + wanted + sectorSize_ - 1) / sectorSize_, end - sectorNumber));
  across_.assign(size_t{count} * sectorSize_, 0);
  uint32_t got = 0;
  volume_.fat.source.ReadSectors(across_.data(), count, sectorNumber, sectorSize_, got);
  const size_t bytes = size_t{got} * sectorSize_;
  // Only sectors actually read count; the returned pointer lies in across_ and stays valid until
  // the next call.
  if (bytes <= offset) return nullptr;
  length = bytes - offset;
  return across_.data() + offset;
}

int CProfessionalExfatRecovery::TakeSector(const uint8_t* bytes, size_t available, uint64_t sectorNumber) {
  if (!scanning_ || bytes == nullptr) return 0;
  // Only slots of the first sector are tried as set starts; bytes past it serve only as the rest
  // of a set that began there.
  const size_t sectorBytes = std::min<size_t>(available, sectorSize_);
  int kept = 0;
  size_t offset = 0;
  while (offset + kExfatEntryBytes <= sectorBytes) {
    const uint8_t type = bytes[offset];
    if (type != kExfatFileEntry && type != kDeletedFileEntry) {
      offset += kExfatEntryBytes;
      continue;
    }
    const uint8_t* entries = bytes + offset;
    size_t length = available - offset;
    // A set that runs on past the bytes at hand (the end of the sweep's
    // read) is read whole, when what is at hand begins like one.
    const size_t wanted = (size_t{entries[1]} + 1) * kExfatEntryBytes;
    // The read goes on only for a set of at most 608 bytes whose second entry is a stream, or
    // whose second entry is not yet at hand.
    if (wanted > length && wanted <= kMaxSetBytes &&
        (length < 2 * kExfatEntryBytes || (entries[kExfatEntryBytes] & ~kExfatTypeInUse) == kStreamTypeBits)) {
      entries = ReadAcross(sectorNumber, offset, wanted, length);
    }
    ExfatEntrySet set;
    if (entries == nullptr ||
        !ParseExfatEntrySet(entries, length, type == kDeletedFileEntry, volume_.upcase, set)) {
      // A failed parse advances one slot, so a file entry inside the rejected bytes is still
      // tried.
      offset += kExfatEntryBytes;
      continue;
    }
    const auto slot = static_cast<uint32_t>(offset / kExfatEntryBytes);
    const int status = sets_.Append(DeepExfatSet::From(set, sectorNumber, slot));
    if (status != kSuccess) {
      Trace("deep exFAT", [&] {
        return "the entry set at sector " + std::to_string(sectorNumber) + " was not kept: " + StatusText(status);
      });
    } else {
      ++kept;
    }
    // The whole set is skipped so its secondary entries are not tried as file entries; an
    // entryCount of 0 still advances one slot.
    offset += std::max<size_t>(set.entryCount, 1) * kExfatEntryBytes;
  }
  return kept;
}

int CProfessionalExfatRecovery::Checkpoint() {
  // The set file is checkpointed even when the log flush fails; the log's failure is reported
  // first.
  int status = FlushLog();
  const int kept = sets_.Checkpoint();
  if (status == kSuccess) status = kept;
  return status;
}

uint32_t CProfessionalExfatRecovery::ClusterOf(uint64_t sector) const {
  if (!geometryKnown_) return 0;
  const ExfatGeometry& g = volume_.geometry;
  const uint64_t heap = volume_.fat.partitionStart + g.clusterHeapOffset;
  if (sector < heap || g.sectorsPerCluster == 0) return 0;
  // Clusters are numbered from 2: with partitionStart 2048, clusterHeapOffset 4096 and 64 sectors
  // per cluster, sector 6208 gives index 1 and cluster 3.
  const uint64_t index = (sector - heap) / g.sectorsPerCluster;
  if (index >= g.clusterCount) return 0;
  return static_cast<uint32_t>(index + 2);
}

FoundFileRecord CProfessionalExfatRecovery::RecordOf(const DeepExfatSet& set) const {
  // Folders pass a length of 0; files pass their stream's data length.
  FoundFileRecord record = ExfatStreamRecord(volume_, set.firstCluster, set.IsDirectory() ? 0 : set.dataLength);
  record.driveLetter = driveLetter_;
  record.sourceKind = kSourceDeepExfat;
  record.isDirectory = set.IsDirectory() ? 1 : 0;
  record.deleted = 1;  // nothing the deep scan finds belongs to the volume as it stands
  record.intact = 1;
  record.created = set.created;
  record.lastWrite = set.lastWrite;
  record.lastAccess = set.lastAccess;
  record.entrySector = set.sector;
  std::memcpy(record.name, set.name, kRecordNameSize);
  // The last byte is forced to a terminator in case a name fills the buffer.
  record.name[kRecordNameSize - 1] = '\0';
  return record;
}

void CProfessionalExfatRecovery::WorkOutGeometry() {
  if (geometryKnown_) return;
  DeepExfatArea area;
  area.source = &volume_.fat.source;
  area.sectorSize = sectorSize_;
  area.base = volume_.fat.partitionStart;
  area.end = volume_.fat.partitionStart + volume_.fat.partitionSectors;
  ExfatGeometry geometry;
  // When the sets do not tell the geometry, geometryKnown_ stays false.
  if (!WorkOutExfatGeometry(sets_, area, geometry)) return;
  ApplyExfatLayout(volume_, geometry);
  geometryKnown_ = true;
  Trace("deep exFAT", [&] {
    return "no boot region: clusters of " + std::to_string(geometry.ClusterBytes()) + " bytes from sector " +
           std::to_string(area.base + geometry.clusterHeapOffset) + ", worked out from the entry sets";
  });
}

int CProfessionalExfatRecovery::RestartLog() {
  const std::string path = store_->RecordPath();
  // The folder keeps its trailing slash; a path without a slash gives an empty folder and the
  // whole path as the name.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // The store is released before its files are removed.
  store_.reset();
  int status = ScanLogStore::RemoveFiles(path);
  if (status != kSuccess) return status;
  auto store = std::make_unique<ScanLogStore>();
  status = store->Open(folder, name);
  if (status != kSuccess) return status;
  (void)store->SetSearchCallback(searchCallback_, searchContext_);  // always 0
  store_ = std::move(store);
  return kSuccess;
}

int CProfessionalExfatRecovery::FinishScan() {
  // Without a scan under way this only flushes the log, if one is open.
  if (!scanning_) return store_ ? store_->Flush() : kSuccess;
  scanning_ = false;
  // Checkpointing first means a later continue reopens every set found in this run.
  int status = sets_.Checkpoint();
  if (status != kSuccess) return status;
  WorkOutGeometry();
  // The set file holds the sets behind the tree already in the log, so writing without emptying it
  // would list them twice.
  if (rewriteLog_) {
    status = RestartLog();
    if (status != kSuccess) return status;
  }
  Tree tree;
  status = BuildTree(tree);
  if (status == kSuccess) status = WriteFolders(tree);
  if (status == kSuccess) status = WriteFiles(tree);
  // A second end of the same scan (after a continue) makes the tree again.
  rewriteLog_ = true;
  const int flushed = store_->Flush();
  // The first failure of the tree steps wins over the flush status.
  return status != kSuccess ? status : flushed;
}

RelationKey CProfessionalExfatRecovery::KeyFor(const FoundFileRecord* record, int level) const {
  // A record's entryKey is cut to 32 bits; a null record gives the key of id 0 at `level` without
  // the fallback.
  const uint32_t id = record != nullptr ? static_cast<uint32_t>(record->entryKey) : 0;
  if (record == nullptr) return MakeRelationKey(level, static_cast<int32_t>(id));
  return KeyWithLevelFallback(level, static_cast<int32_t>(id));
}

int CProfessionalExfatRecovery::Recover(const FoundFileRecord& record, const std::string& destination,
                                        int rootDepth) {
  if (openStatus_ != kSuccess) return openStatus_;
  // A record found without any geometry says nothing about where its data lies.
  if (record.isDirectory == 0 && record.clusterSize <= 0) return kErrorInvalidData;
  // Clusters are read one after another from the first, with no FAT chain.
  FatRecordReader reader(volume_.fat, FatClusterOrder::kContiguous);
  return ExtractRecord(reader, ListerOf(*this), record, destination, FatChildLevel(destination, rootDepth),
                       extractCallback_, callbackContext_);
}

int CProfessionalExfatRecovery::ExtractForPreview(const FoundFileRecord& record, std::string& filePath,
                                                  uint8_t* buffer, uint32_t& byteCount,
                                                  PreviewProgressCallback callback, void* context) {
  if (openStatus_ != kSuccess) return PreviewRefused(filePath, byteCount, openStatus_);
  // Preview refuses every record without a cluster size, folders included.
  if (record.clusterSize <= 0) return PreviewRefused(filePath, byteCount, kErrorInvalidData);
  FatRecordReader reader(volume_.fat, FatClusterOrder::kContiguous);
  return ExtractRecordForPreview(reader, record, filePath, buffer, byteCount, callback, context);
}

}  // namespace pictorix
