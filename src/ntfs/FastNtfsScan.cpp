/*
 * Runs the quick scan of one NTFS volume. Sweep reads the MFT in chunks and hands each record to
 * ProcessDeletedRecord, which keeps only unused, non-folder records past the system records.
 * AddDeletedFile appends each kept record to the store and links it under its parent. To do so it
 * asks placement_ for the parent's level, and placement_ walks up the folders through ReadFolder.
 * After the sweep, even a cancelled one, AddFolders writes one entry per placed folder: its real
 * record, or a lost folder hung under the root. folderRecord_ is shared by ReadFolder and
 * AddFolder and only gets its size in Run, so no folder may be read before Run.
 */
#include "ntfs/FastNtfsScan.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/FileCategory.h"
#include "ntfs/ContentCheck.h"
#include "ntfs/MftRecord.h"
#include "platform/Clock.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix::ntfs {
namespace {

// The time-left estimate is recomputed at most this often, so a slow first chunk does not make it
// jump on every report.
constexpr uint64_t kEstimateIntervalMs = 5000;

// Entry keys and parent ids are 32-bit in the found tree; MFT record numbers
// of real volumes fit.
int32_t KeyOf(uint64_t number) { return static_cast<int32_t>(static_cast<uint32_t>(number)); }

}  // namespace

// The lambda calls back into this object, so placement_ reads folders through the same volume and
// record buffer as pass 2.
FastNtfsScan::FastNtfsScan(const NtfsVolume& volume, ScanLogStore& store, char16_t driveLetter)
    : volume_(volume),
      store_(store),
      driveLetter_(driveLetter),
      placement_([this](uint64_t number) { return ReadFolder(number); }) {}

void FastNtfsScan::SetProgress(ScanProgressCallback callback, void* context, int share) {
  callback_ = callback;
  context_ = context;
  share_ = share;
}

int FastNtfsScan::Run() {
  // Counters and folder places are reset so that Run can be called again on the same object.
  counters_ = QuickScanCounters();
  placement_.Clear();
  folderRecord_.assign(volume_.BytesPerRecord(), 0);
  const int status = Sweep();
  // Also after a cancel: the folders of the files found so far, so that
  // they can be browsed under their paths.
  AddFolders();
  // A scan whose log could not be written has not succeeded.
  const int flushed = store_.Flush();
  // A sweep error or stop answer wins over a flush error; the flush still runs either way.
  if (status != kSuccess) return status;
  if (flushed != kSuccess) return flushed;
  // A final 100 percent report, whose answer becomes the result.
  return callback_ != nullptr ? callback_(context_, 100, share_, secondsLeft_, 0, 0, 0, 0) : kSuccess;
}

int FastNtfsScan::ReportProgress(uint64_t done, uint64_t total, uint64_t startTick) {
  const uint64_t now = TickCountMs();
  // For example, after 10 s with 20000 records of 1024 bytes done, speed is 2048000 bytes/s, and
  // 80000 records left give 40 s. The speed floor of 1 avoids dividing by zero in the first
  // second.
  if (share_ == 100 && now - lastEstimateTick_ >= kEstimateIntervalMs) {
    lastEstimateTick_ = now;
    const uint64_t elapsed = (now - startTick) / 1000;
    const uint64_t bytesDone = done * volume_.BytesPerRecord();
    uint64_t speed = elapsed == 0 ? 0 : bytesDone / elapsed;
    if (speed == 0) speed = 1;
    const uint64_t left = (total - done) * volume_.BytesPerRecord() / speed;
    secondsLeft_ = static_cast<int>(std::min<uint64_t>(left, 0x7FFFFFFF));
  }
  if (callback_ == nullptr) return kSuccess;
  // An empty MFT counts as done.
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  return callback_(context_, percent, share_, secondsLeft_, 0, 0, 0, 0);
}

int FastNtfsScan::Sweep() {
  const uint64_t total = volume_.MftRecordCount();
  const uint32_t recordBytes = volume_.BytesPerRecord();
  std::vector<uint8_t> buffer(size_t{kRecordsPerRead} * recordBytes);
  const uint64_t startTick = TickCountMs();
  lastEstimateTick_ = startTick;
  secondsLeft_ = -1;
  // Chunks are kRecordsPerRead records long, with a shorter last one: a total of 2500 gives chunks
  // of 1024, 1024 and 452.
  for (uint64_t first = 0; first < total; first += kRecordsPerRead) {
    const uint64_t count = std::min<uint64_t>(kRecordsPerRead, total - first);
    const size_t bytes = static_cast<size_t>(count * recordBytes);
    // One large read per chunk; a chunk that cannot be read as a whole (a
    // bad sector of a failing disk) is read record by record, so one bad
    // sector costs only the records it holds.
    const bool whole = volume_.ReadMft(first * recordBytes, buffer.data(), bytes) == kSuccess;
    for (uint64_t i = 0; i < count; ++i) {
      uint8_t* record = buffer.data() + i * recordBytes;
      // After a failed whole read, each record is read again into its own slot of the buffer.
      if (!whole && volume_.ReadMft((first + i) * recordBytes, record, recordBytes) != kSuccess) {
        ++counters_.unreadableRecords;
        continue;
      }
      ++counters_.recordsSwept;
      ProcessDeletedRecord(record, first + i);
    }
    // Progress is reported once per chunk; any nonzero answer stops the sweep at once.
    const int answer = ReportProgress(first + count, total, startTick);
    if (answer != 0) return answer;
  }
  return kSuccess;
}

void FastNtfsScan::ProcessDeletedRecord(uint8_t* record, uint64_t number) {
  const uint32_t recordBytes = volume_.BytesPerRecord();
  // Only records that are neither in use nor a folder: deleted files.
  if (!HasFileSignature(record, recordBytes) || ReadLe16(record + kRecordFlags) != 0) return;
  // The system files' records are never reported as deleted files.
  if (number <= kLastSystemRecord) return;
  try {
    if (!AddDeletedFile(record, number)) {
      ++counters_.damagedRecords;
      Trace("ntfs", [&] { return "deleted record " + std::to_string(number) + " rejected: torn or damaged"; });
    }
  } catch (const std::exception& error) {
    // A record whose contents made processing fail (memory for a hostile
    // size) is skipped; the scan goes on.
    ++counters_.damagedRecords;
    Trace("ntfs", [&] { return "deleted record " + std::to_string(number) + " skipped: " + error.what(); });
  }
}

bool FastNtfsScan::AddDeletedFile(uint8_t* record, uint64_t number) {
  const uint32_t recordBytes = volume_.BytesPerRecord();
  // The fix-up rewrites the record in place in the chunk buffer.
  if (ApplyFixup(record, recordBytes) != kSuccess) return false;
  RecordHeader header;
  if (!ReadRecordHeader(record, recordBytes, header)) return false;
  // An extension record holds attributes of another file's base record.
  if (header.baseReference != 0) return true;

  FileAttributes attributes(volume_, record, recordBytes, number);
  attributes.Load();
  FileNames names;
  const int nameStatus = ReadFileNames(attributes, names);
  // A record without a name is counted as damaged only when reading its names failed.
  if (!names.found) return nameStatus == kSuccess;
  // Parent references are cut to their low 32 bits, which matches the 32-bit keys of the found
  // tree. Files inside the $Extend folder are skipped.
  if ((names.first.ParentRecord() & 0xFFFFFFFFu) == kExtendFolderRecord) return true;
  FileData data;
  const int dataStatus = ReadFileData(attributes, true, data);
  // The size comes from $DATA when that is known, else from the size stored in the file name
  // attribute.
  const uint64_t size = dataStatus == kSuccess && data.sizeKnown ? data.size : names.first.realSize;
  const uint64_t entrySector = volume_.RecordToSector(number);
  const int intact = CheckFoundContent(volume_, names.name, data, entrySector);
  const uint64_t parent = names.first.ParentRecord() & 0xFFFFFFFFu;
  // This call may read and place the whole folder chain above the file before the file itself is
  // appended.
  const int32_t level = placement_.ChildLevel(parent);

  FoundFileRecord* found = store_.Append();
  found->driveLetter = static_cast<uint16_t>(driveLetter_);
  found->sourceKind = kSourceQuickNtfs;
  found->isDirectory = 0;
  found->deleted = 1;  // only records no longer in use come here
  found->intact = intact;
  found->recordNumber = static_cast<int32_t>(store_.GetRecordCount());
  found->entryKey = KeyOf(number);
  found->clusterSize = static_cast<int32_t>(volume_.BytesPerCluster());
  found->created = names.times.created;
  found->lastAccess = names.times.accessed;
  found->lastWrite = names.times.modified;
  found->size = size;
  found->entrySector = entrySector;
  found->partitionStart = volume_.PartitionStart();
  SetRecordName(*found, names.name);
  const int32_t recordNumber = found->recordNumber;
  // Files are linked without a name, unlike folders, which pass theirs.
  store_.LinkRecord(KeyOf(parent), level, recordNumber, KeyOf(number), nullptr);
  ++counters_.deletedFiles;
  return true;
}

FolderPlacement::FolderRecord FastNtfsScan::ReadFolder(uint64_t number) {
  FolderPlacement::FolderRecord folder;
  // An unread or rejected folder returns the record as constructed, without the usable mark.
  if (number <= kLastSystemRecord) return folder;
  uint8_t* record = folderRecord_.data();
  if (volume_.ReadRecord(number, record) != kSuccess) return folder;
  RecordHeader header;
  if (!ReadRecordHeader(record, folderRecord_.size(), header)) return folder;
  // Only base records of directories qualify. The in-use bit is not required, so deleted folders
  // can still carry a path.
  if ((header.flags & kRecordIsDirectory) == 0 || header.baseReference != 0) return folder;
  FileAttributes attributes(volume_, record, folderRecord_.size(), number);
  attributes.Load();
  FileNames names;
  ReadFileNames(attributes, names);
  if (!names.found) return folder;
  folder.usable = true;
  folder.parent = names.first.ParentRecord() & 0xFFFFFFFFu;
  return folder;
}

void FastNtfsScan::AddFolders() {
  // Folders() may not grow here: every folder above a file was placed in
  // pass 1, together with the folders above it.
  const std::vector<uint64_t> folders = placement_.Folders();
  for (uint64_t number : folders) {
    const FolderPlacement::Place* place = placement_.Find(number);
    if (place == nullptr) continue;
    try {
      // A folder that placement could not read, or whose processing throws, becomes a lost folder,
      // so the files linked under its key stay reachable.
      if (place->lost) {
        AddLostFolder(number);
      } else {
        AddFolder(number, *place);
      }
    } catch (const std::exception& error) {
      Trace("ntfs", [&] { return "folder record " + std::to_string(number) + " shown as a lost folder: " + error.what(); });
      AddLostFolder(number);
    }
  }
}

void FastNtfsScan::AddFolder(uint64_t number, const FolderPlacement::Place& place) {
  uint8_t* record = folderRecord_.data();
  FileNames names;
  bool inUse = true;
  // On a failed read, names.found stays false and the folder falls back to a lost folder below.
  if (volume_.ReadRecord(number, record) == kSuccess) {
    // A folder entry is marked deleted when its record's in-use bit is clear.
    inUse = (ReadLe16(record + kRecordFlags) & kRecordInUse) != 0;
    FileAttributes attributes(volume_, record, folderRecord_.size(), number);
    attributes.Load();
    ReadFileNames(attributes, names);
  }
  if (!names.found) {
    // Readable in pass 1 but not now: keep the files below it reachable.
    AddLostFolder(number);
    return;
  }
  FoundFileRecord* found = store_.Append();
  found->driveLetter = static_cast<uint16_t>(driveLetter_);
  found->sourceKind = kSourceQuickNtfs;
  found->isDirectory = 1;
  found->deleted = inUse ? 0 : 1;
  found->intact = 1;
  found->recordNumber = static_cast<int32_t>(store_.GetRecordCount());
  found->entryKey = KeyOf(number);
  found->clusterSize = static_cast<int32_t>(volume_.BytesPerCluster());
  found->created = names.times.created;
  found->lastAccess = names.times.accessed;
  found->lastWrite = names.times.modified;
  found->entrySector = volume_.RecordToSector(number);
  found->partitionStart = volume_.PartitionStart();
  SetRecordName(*found, names.name);
  const std::string name = RecordName(*found);
  const int32_t recordNumber = found->recordNumber;
  store_.LinkRecord(KeyOf(place.parent), place.level, recordNumber, KeyOf(number), &name);
  ++counters_.folders;
}

void FastNtfsScan::AddLostFolder(uint64_t number) {
  FoundFileRecord* found = store_.Append();
  found->driveLetter = static_cast<uint16_t>(driveLetter_);
  found->sourceKind = kSourceQuickNtfs;
  found->isDirectory = 1;
  found->intact = 1;
  found->recordNumber = static_cast<int32_t>(store_.GetRecordCount());
  found->entryKey = KeyOf(number);
  // No record was read for this entry, so it has no cluster size, sector or times.
  found->clusterSize = -1;
  found->partitionStart = volume_.PartitionStart();
  const std::string name = LostFolderName(KeyOf(number));
  SetRecordName(*found, name);
  const int32_t recordNumber = found->recordNumber;
  // Lost folders hang directly under the root at level 0, named after their key.
  store_.LinkRecord(static_cast<int32_t>(kRootFolderRecord), 0, recordNumber, KeyOf(number), &name);
  ++counters_.lostFolders;
}

}  // namespace pictorix::ntfs
