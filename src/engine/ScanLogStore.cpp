/*
 * Keeps the found-file records of one scan log and the folder tree that links them. Records fill
 * fixed kRecordSize slots of the record file, record n at byte (n - 1) * kRecordSize, and new ones
 * wait in a memory buffer until WriteBuffer appends it. The tree is a map from relation key (level
 * and parent id) to record numbers, stored as text in the "_Relation" file, with folder names in
 * the "_DirInfo" file. A flush writes the buffer, rewrites both companion files only when links
 * changed, then writes the check file from running lengths and checksums. Listing, counting and
 * searching flush before reading.
 */
#include "engine/ScanLogStore.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <new>
#include <set>

#include "engine/ContentHash.h"
#include "engine/FileCategory.h"
#include "engine/ScanLogCheck.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix {
namespace {

constexpr size_t kNameFieldLength = kRecordNameSize;

// Compares two name fields without regard to ASCII case, stopping at a shared NUL or after
// kNameFieldLength bytes; only A-Z are folded, so "Abc" against "abd" gives -1.
int CompareNamesIgnoringCase(const char* a, const char* b) {
  for (size_t i = 0; i < kNameFieldLength; ++i) {
    auto ca = static_cast<unsigned char>(a[i]);
    auto cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

// Reads the whole of an open file (small files only: relations, folder names).
int ReadWholeFile(const PlatformFile& file, std::string& text) {
  text.clear();
  uint64_t size = 0;
  int status = file.GetSize(size);
  if (status != kSuccess) return status;
  text.resize(static_cast<size_t>(size));
  size_t got = 0;
  status = file.ReadAt(0, text.data(), text.size(), got);
  text.resize(got);
  return status;
}

// Record numbers start at 1: record 1 is at byte 0, record 3 at 2 * kRecordSize.
uint64_t RecordOffset(int32_t recordNumber) { return (static_cast<uint64_t>(recordNumber) - 1) * kRecordSize; }

}  // namespace

void SortRecordsForDisplay(RecordList& records) {
  if (records.size() < 2) return;
  // Files come before folders, then names follow in case-blind order; the stable sort keeps equal
  // names in the order they came.
  std::stable_sort(records.begin(), records.end(), [](const FoundFileRecord& a, const FoundFileRecord& b) {
    const bool aFolder = a.isDirectory != 0, bFolder = b.isDirectory != 0;
    if (aFolder != bFolder) return !aFolder;
    return CompareNamesIgnoringCase(a.name, b.name) < 0;
  });
}

ScanLogStore::~ScanLogStore() {
  const int status = Flush();
  if (status != kSuccess) {
    Trace("scan log", [&] { return "'" + recordPath_ + "' closed without its last records: " + StatusText(status); });
  }
}

int ScanLogStore::Open(const std::string& jobFolder, const std::string& name) {
  loadStatus_ = kSuccess;
  refusal_.clear();
  int status = CreateDirectories(jobFolder);
  // An existing folder is not an error; any other failure to create it is returned before any file
  // is touched.
  if (status != kSuccess && status != kErrorAlreadyExists && status != kErrorFileExists) return status;

  recordPath_ = JoinPath(jobFolder, name);
  // A log with a check file is read only when it checks out: nothing found
  // is ever taken from a damaged one.
  // Without its record file this is a new log: a check file left by an
  // earlier log of the same name says nothing about it.
  if (!PathExists(recordPath_)) RemoveFile(ScanLogCheckPath(recordPath_));
  ScanLogCheck check;
  const int checkStatus = ReadScanLogCheck(recordPath_, check);
  // A check file that exists must verify: a damaged check file or a failing log returns
  // kErrorInvalidData with the reason in refusal_. Without a check file, the log is loaded
  // unverified.
  if (checkStatus != kErrorFileNotFound) {
    refusal_ = checkStatus == kSuccess ? VerifyScanLog(recordPath_) : "its check file is damaged";
    if (!refusal_.empty()) return kErrorInvalidData;
  }
  status = records_.Open(recordPath_, FileMode::kReadWriteCreate);
  if (status != kSuccess) return status;
  status = relationFile_.Open(recordPath_ + "_Relation", FileMode::kReadWriteCreate);
  if (status != kSuccess) {
    records_.Close();
    return status;
  }
  // The folder-name file is optional: without it paths fall back to the records.
  dirInfoFile_.Open(recordPath_ + "_DirInfo", FileMode::kReadWriteCreate);

  uint64_t recordBytes = 0;
  status = records_.GetSize(recordBytes);
  if (status != kSuccess) return status;
  uint64_t wholeRecords = recordBytes / kRecordSize;
  // Without a valid check file, the first flush writes one, provided the record checksum is known.
  checkStale_ = checkStatus != kSuccess;
  // Example: a check for 3 records with 5 in the file loads 3; recordFileBytes_ becomes 3 *
  // kRecordSize, so the next WriteBuffer writes record 4 over the old fourth.
  if (checkStatus == kSuccess && recordBytes > check.recordBytes) {
    // Records written after the last checkpoint are left out (the scan
    // continues from that checkpoint and finds them again); new records
    // overwrite them. The file is not cut here: a scan still running in
    // another process may be writing it.
    wholeRecords = check.recordBytes / kRecordSize;
  } else if (wholeRecords * kRecordSize != recordBytes) {
    // A record cut short by a crash: new records overwrite it so that record
    // n stays at byte (n - 1) * 346.
    loadStatus_ = kErrorInvalidData;
    // Example: 3 * kRecordSize + 10 bytes keeps 3 records and cuts the 10 trailing bytes, with
    // loadStatus_ marking the damage.
    records_.Truncate(wholeRecords * kRecordSize);
  }
  if (wholeRecords > INT32_MAX) return kErrorInvalidData;
  recordCount_ = static_cast<uint32_t>(wholeRecords);
  recordFileBytes_ = wholeRecords * kRecordSize;
  // A log kept without a check file (older scans) is loaded as before but
  // never vouched for: its records' checksum is not known.
  recordHashKnown_ = checkStatus == kSuccess || recordFileBytes_ == 0;
  // With a check, the running checksum continues from the checked records; without one, it starts
  // fresh and is used only when the file holds no records.
  recordHash_ = checkStatus == kSuccess ? check.recordHash : kContentHashStart;

  relations_.clear();
  std::string text;
  status = ReadWholeFile(relationFile_, text);
  if (status != kSuccess) return status;
  relationBytes_ = text.size();
  relationHash_ = ContentHash(kContentHashStart, text.data(), text.size());
  // A parse failure keeps the groups read before it and marks the load damaged, so the next flush
  // rewrites the file from what was kept.
  if (!text.empty() && !ParseRelations(text, relations_)) loadStatus_ = kErrorInvalidData;

  buffer_.reset(new (std::nothrow) uint8_t[kBufferCapacity]);
  if (!buffer_) return kErrorNotEnoughMemory;
  bufferUsed_ = 0;

  directoryNames_.clear();
  dirInfoBytes_ = 0;
  dirInfoHash_ = kContentHashStart;
  // Only whole entries are loaded, each name forced to end in NUL; a partial trailing entry marks
  // the load damaged.
  if (dirInfoFile_.IsOpen() && ReadWholeFile(dirInfoFile_, text) == kSuccess) {
    dirInfoBytes_ = text.size();
    dirInfoHash_ = ContentHash(kContentHashStart, text.data(), text.size());
    const size_t whole = text.size() / sizeof(DirInfoEntry);
    directoryNames_.resize(whole);
    if (whole > 0) std::memcpy(directoryNames_.data(), text.data(), whole * sizeof(DirInfoEntry));
    for (DirInfoEntry& entry : directoryNames_) entry.name[kRecordNameSize - 1] = '\0';
    if (text.size() % sizeof(DirInfoEntry) != 0) loadStatus_ = kErrorInvalidData;
  }
  // Damage left out on loading is written out of the files on the next flush.
  linksChanged_ = loadStatus_ != kSuccess;
  return kSuccess;
}

int ScanLogStore::RemoveFiles(const std::string& recordPath) {
  int result = kSuccess;
  // Removes the log's four files; each is tried even after a failure, a missing file does not
  // count as one, and the first real failure is returned.
  for (const std::string& path : {recordPath, recordPath + "_Relation", recordPath + "_DirInfo",
                                  ScanLogCheckPath(recordPath)}) {
    const int status = RemoveFile(path);
    if (status != kSuccess && status != kErrorFileNotFound && result == kSuccess) result = status;
  }
  return result;
}

FoundFileRecord* ScanLogStore::Append() {
  if (!buffer_) return nullptr;
  // A full buffer is written out first, so the new slot starts at offset 0 of the buffer again.
  if (bufferUsed_ + kRecordSize > kBufferCapacity) WriteBuffer();
  // The slot is zeroed and counted at once; the new record's number is recordCount_ after the
  // call, and the caller fills the slot before the buffer is next written.
  auto* slot = reinterpret_cast<FoundFileRecord*>(buffer_.get() + bufferUsed_);
  std::memset(slot, 0, kRecordSize);
  bufferUsed_ += kRecordSize;
  ++recordCount_;
  return slot;
}

int ScanLogStore::WriteBuffer() {
  if (bufferUsed_ == 0) return kSuccess;
  // Writes at recordFileBytes_, not at the file's end, so records left out on opening are
  // overwritten; the checksum grows by exactly the bytes written.
  int status = records_.WriteAt(recordFileBytes_, buffer_.get(), bufferUsed_);
  if (status == kSuccess) {
    recordFileBytes_ += bufferUsed_;
    recordHash_ = ContentHash(recordHash_, buffer_.get(), bufferUsed_);
    checkStale_ = true;
  } else {
    // The buffered records are lost; keep numbering consistent with the file.
    recordCount_ = static_cast<uint32_t>(recordFileBytes_ / kRecordSize);
  }
  bufferUsed_ = 0;
  return status;
}

void ScanLogStore::LinkRecord(int32_t parentId, int32_t level, int32_t recordNumber, int32_t entryKey,
                              const std::string* folderName) {
  // Links stay in memory until the next flush; indexStale_ makes the parent index rebuild on its
  // next use.
  relations_[MakeRelationKey(level, parentId)].push_back(recordNumber);
  indexStale_ = true;
  linksChanged_ = true;
  if (folderName != nullptr) {
    DirInfoEntry entry {};
    entry.entryKey = entryKey;
    entry.recordNumber = recordNumber;
    FoundFileRecord named {};
    // The folder name goes through SetRecordName on a scratch record, so the DirInfo entry holds
    // it in the same field form as a record name.
    SetRecordName(named, *folderName);
    std::memcpy(entry.name, named.name, kRecordNameSize);
    directoryNames_.push_back(entry);
  }
}

int ScanLogStore::Flush() {
  const int status = WriteOut();
  if (status != kSuccess) NoteFailure("scan log", status, "writing the scan log '" + recordPath_ + "'");
  return status;
}

int ScanLogStore::WriteOut() {
  if (!records_.IsOpen()) return kSuccess;
  int status = WriteBuffer();
  if (status != kSuccess) return status;
  // Listing flushes before every read: without new links the relation and
  // folder-name files already say it all, and rewriting them each time made
  // listing a large scan slow.
  if (!linksChanged_) return checkStale_ ? WriteCheck() : kSuccess;

  // Relation text is written from offset 0 and the file is cut to its length, so a shorter text
  // leaves no old tail behind.
  const std::string text = FormatRelations(relations_);
  status = relationFile_.WriteAt(0, text.data(), text.size());
  if (status == kSuccess) status = relationFile_.Truncate(text.size());
  if (status != kSuccess) return status;
  relationBytes_ = text.size();
  relationHash_ = ContentHash(kContentHashStart, text.data(), text.size());

  // When the folder-name file could not be opened, names stay in memory only and the check records
  // that file as empty.
  if (dirInfoFile_.IsOpen()) {
    const size_t bytes = directoryNames_.size() * sizeof(DirInfoEntry);
    status = dirInfoFile_.WriteAt(0, directoryNames_.data(), bytes);
    if (status == kSuccess) status = dirInfoFile_.Truncate(bytes);
    if (status != kSuccess) return status;
    dirInfoBytes_ = bytes;
    dirInfoHash_ = ContentHash(kContentHashStart, directoryNames_.data(), bytes);
  }
  linksChanged_ = false;
  return WriteCheck();
}

int ScanLogStore::WriteCheck() {
  // A log whose record checksum is unknown never gets a check file, so later openings keep loading
  // it unverified.
  if (!recordHashKnown_) return kSuccess;
  // The files reach the disk before the check file that vouches for them.
  records_.Flush();
  relationFile_.Flush();
  if (dirInfoFile_.IsOpen()) dirInfoFile_.Flush();
  ScanLogCheck check;
  check.recordBytes = recordFileBytes_;
  check.recordHash = recordHash_;
  check.relationBytes = relationBytes_;
  check.relationHash = relationHash_;
  check.dirInfoBytes = dirInfoFile_.IsOpen() ? dirInfoBytes_ : 0;
  check.dirInfoHash = dirInfoFile_.IsOpen() ? dirInfoHash_ : kContentHashStart;
  const int status = WriteScanLogCheck(recordPath_, check);
  if (status == kSuccess) checkStale_ = false;
  return status;
}

// Records past recordFileBytes_ are still in the buffer: with 2 records on disk and 1 buffered,
// record 3 at offset 2 * kRecordSize is at buffer offset 0.
int ScanLogStore::ReadRecord(int32_t recordNumber, FoundFileRecord& record) {
  if (recordNumber < 1 || static_cast<uint32_t>(recordNumber) > recordCount_) return kStatusNoSuchRecord;
  const uint64_t offset = RecordOffset(recordNumber);
  if (offset >= recordFileBytes_) {
    // Still in the write buffer.
    const uint64_t inBuffer = offset - recordFileBytes_;
    if (inBuffer + kRecordSize > bufferUsed_) return kStatusNoSuchRecord;
    std::memcpy(&record, buffer_.get() + inBuffer, kRecordSize);
  } else {
    size_t got = 0;
    int status = records_.ReadAt(offset, &record, kRecordSize, got);
    if (status != kSuccess) return status;
    if (got != kRecordSize) return kErrorHandleEof;
  }
  record.name[kRecordNameSize - 1] = '\0';
  return kSuccess;
}

const std::vector<int32_t>* ScanLogStore::ListForKey(RelationKey key) const {
  // Key 0 stands for the lowest key in the map, the top level; an empty map gives null.
  if (key == 0) return relations_.empty() ? nullptr : &relations_.begin()->second;
  auto found = relations_.find(key);
  return found == relations_.end() ? nullptr : &found->second;
}

int ScanLogStore::ListChildren(RelationKey key, RecordList& out) {
  out.clear();
  // A record that cannot be read ends the list, and its status is returned with the records
  // gathered so far.
  int status = Flush();
  if (status != kSuccess) return status;
  const std::vector<int32_t>* list = ListForKey(key);
  if (list == nullptr) return kSuccess;
  FoundFileRecord record;
  for (int32_t number : *list) {
    status = ReadRecord(number, record);
    if (status != kSuccess) break;
    if (IsVisible(record)) out.push_back(record);
  }
  SortRecordsForDisplay(out);
  return status;
}

int ScanLogStore::CountFiles(RelationKey key, int& count) {
  count = 0;
  int result = Flush();
  if (result != kSuccess) return result;
  // Breadth-first over folder keys; each key is visited once so that a folder
  // linked under its own descendants cannot loop forever.
  std::deque<RelationKey> queue{key};
  std::set<RelationKey> visited;
  FoundFileRecord record;
  while (!queue.empty()) {
    const RelationKey current = queue.front();
    queue.pop_front();
    if (!visited.insert(current).second) continue;
    const std::vector<int32_t>* list = ListForKey(current);
    if (list == nullptr) continue;
    const int32_t level = RelationLevel(current);
    for (int32_t number : *list) {
      int status = ReadRecord(number, record);
      if (status != kSuccess) {
        // A read failure ends this folder's list only; the other queued folders are still counted,
        // and the last failure is returned.
        result = status;
        break;
      }
      if (record.isDirectory != 0) {
        // A folder's children sit under its entryKey one level deeper; only keys that exist are
        // queued.
        if (relations_.count(MakeRelationKey(level + 1, record.entryKey)) != 0) {
          queue.push_back(MakeRelationKey(level + 1, record.entryKey));
        }
      } else if (count < INT32_MAX) {
        ++count;
      }
    }
  }
  return result;
}

int ScanLogStore::FindFolderRecord(int32_t id, FoundFileRecord& out) {
  bool found = false;
  // Scans every record for the first folder record whose entryKey is `id`; a file record with that
  // key is copied to `out` but does not stop the scan.
  const int status = ForEachRecord([&](const FoundFileRecord& record) {
    if (record.entryKey != id) return true;
    out = record;
    found = record.isDirectory != 0;
    return !found;
  });
  if (status != kSuccess) return status;
  return found ? kSuccess : kStatusNoSuchRecord;
}

void ScanLogStore::BuildParentIndex() {
  indexKeys_.clear();
  // One slot per record number, plus slot 0; ordinal 0 means no key lists the record, and ordinal
  // k points at indexKeys_[k - 1].
  parentKeyOrdinal_.assign(static_cast<size_t>(recordCount_) + 1, 0);
  for (const auto& [key, list] : relations_) {
    indexKeys_.push_back(key);
    const auto ordinal = static_cast<uint32_t>(indexKeys_.size());
    for (int32_t number : list) {
      // The first key in ascending order that lists a record is its parent.
      if (number > 0 && static_cast<size_t>(number) < parentKeyOrdinal_.size() &&
          parentKeyOrdinal_[static_cast<size_t>(number)] == 0) {
        parentKeyOrdinal_[static_cast<size_t>(number)] = ordinal;
      }
    }
  }
  firstNameOfKey_.clear();
  for (size_t i = 0; i < directoryNames_.size(); ++i) {
    const int32_t key = directoryNames_[i].entryKey;  // packed field: copy before binding a reference
    firstNameOfKey_.emplace(key, i);
  }
  indexStale_ = false;
}

const RelationKey* ScanLogStore::ParentKeyOf(int32_t recordNumber) {
  if (indexStale_) BuildParentIndex();
  if (recordNumber <= 0 || static_cast<size_t>(recordNumber) >= parentKeyOrdinal_.size()) return nullptr;
  const uint32_t ordinal = parentKeyOrdinal_[static_cast<size_t>(recordNumber)];
  return ordinal == 0 ? nullptr : &indexKeys_[ordinal - 1];
}

const DirInfoEntry* ScanLogStore::DirectoryNameOf(int32_t entryKey) {
  if (indexStale_) BuildParentIndex();
  auto found = firstNameOfKey_.find(entryKey);
  return found == firstNameOfKey_.end() ? nullptr : &directoryNames_[found->second];
}

int ScanLogStore::GetAncestors(const FoundFileRecord& record, RecordList& out) {
  // `out` is built from the nearest parent upward: for a record in A/B, the result is B, then A.
  out.clear();
  FoundFileRecord current = record;
  // Each folder is entered once: a damaged log whose links form a ring ends
  // the path instead of looping.
  std::set<int32_t> seenRecords{int32_t{record.recordNumber}};
  while (true) {
    // The first relation of the map is the top level: its records have no parent.
    const RelationKey* relation = ParentKeyOf(current.recordNumber);
    if (relation == nullptr || *relation == indexKeys_.front()) return kSuccess;
    const int32_t parentId = RelationParent(*relation);

    FoundFileRecord parent {};
    // A DirInfo name gives the parent without reading the record file; otherwise every record is
    // scanned for a folder with the parent's id.
    if (const DirInfoEntry* named = DirectoryNameOf(parentId)) {
      // A name entry that points back at the current record would make the record its own parent,
      // so the walk ends.
      if (named->recordNumber == current.recordNumber) return kSuccess;
      parent.isDirectory = 1;
      parent.entryKey = parentId;
      parent.recordNumber = named->recordNumber;
      std::memcpy(parent.name, named->name, kRecordNameSize);
      parent.name[kRecordNameSize - 1] = '\0';
    } else {
      parent = {};
      int status = FindFolderRecord(parentId, parent);
      if (status != kSuccess && status != kStatusNoSuchRecord) return status;
      if (status == kSuccess && parent.recordNumber == current.recordNumber) return kSuccess;
      if (status == kStatusNoSuchRecord) {
        // No folder record carries the parent id (its entry is gone, or only
        // a file record has that key): the parent shows as a lost folder.
        parent.entryKey = parentId;
        parent.isDirectory = 1;
        SetRecordName(parent, LostFolderName(parentId));
        out.push_back(parent);
        return kSuccess;
      }
    }
    const int32_t parentNumber = parent.recordNumber;
    // Ancestors are tracked by record number; meeting one again ends the walk at the folders found
    // so far.
    if (!seenRecords.insert(parentNumber).second) return kSuccess;
    out.push_back(parent);
    current = parent;
  }
}

int ScanLogStore::GetFullPath(const FoundFileRecord& record, std::string& path) {
  path.clear();
  RecordList ancestors;
  int status = GetAncestors(record, ancestors);
  // Ancestors are joined top down with a "/" after each, without the record's own name: ancestors
  // B, A give "A/B/". The walk's status is returned even when the path is partial.
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    path += RecordName(*it);
    path += '/';
  }
  return status;
}

int ScanLogStore::ForEachRecord(const std::function<bool(const FoundFileRecord&)>& visit) {
  int status = Flush();
  if (status != kSuccess) return status;
  PlatformFile reader;
  // A separate read-only handle reads the file in kBufferCapacity blocks, up to recordFileBytes_
  // only, so records left out on opening are never visited.
  status = reader.Open(recordPath_, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBufferCapacity]);
  if (!block) return kErrorNotEnoughMemory;
  for (uint64_t offset = 0; offset < recordFileBytes_;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBufferCapacity, recordFileBytes_ - offset));
    size_t got = 0;
    status = reader.ReadAt(offset, block.get(), want, got);
    if (status != kSuccess) return status;
    const size_t whole = got / kRecordSize;
    // A block with no whole record ends the walk, so a trailing partial record is never visited.
    if (whole == 0) break;
    for (size_t i = 0; i < whole; ++i) {
      FoundFileRecord record;
      std::memcpy(&record, block.get() + i * kRecordSize, kRecordSize);
      record.name[kRecordNameSize - 1] = '\0';
      if (!visit(record)) return kSuccess;
    }
    offset += whole * kRecordSize;
  }
  return kSuccess;
}

int ScanLogStore::SearchByExtensions(const std::string& pattern, RecordList& out) {
  out.clear();
  // The pattern is cut to 4096 characters; a record matches when its extension occurs anywhere in
  // that text, so "jpg,png" matches "png".
  const std::string text = pattern.substr(0, 4096);
  // What could not be written is left out of the search; the rest is searched.
  if (const int status = Flush(); status != kSuccess) {
    Trace("scan log", [&] { return "searching '" + recordPath_ + "' without its newest records: " + StatusText(status); });
  }
  PlatformFile reader;
  // Failing to open the file or to get a block returns 0 with `out` empty; a search that ran,
  // whole or stopped by the callback, returns kStatusRan.
  if (reader.Open(recordPath_, FileMode::kReadOnly) != kSuccess) return 0;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBufferCapacity]);
  if (!block) return 0;
  const uint64_t fileSize = recordFileBytes_;
  for (uint64_t offset = 0; offset < fileSize;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kBufferCapacity, fileSize - offset));
    size_t got = 0;
    if (reader.ReadAt(offset, block.get(), want, got) != kSuccess) break;
    const size_t whole = got / kRecordSize;
    if (whole == 0) break;
    for (size_t i = 0; i < whole; ++i) {
      FoundFileRecord record;
      std::memcpy(&record, block.get() + i * kRecordSize, kRecordSize);
      record.name[kRecordNameSize - 1] = '\0';
      if (record.isDirectory != 0) continue;
      const std::string extension = ExtensionOf(RecordName(record));
      if (extension.empty() || !IsVisible(record)) continue;
      if (text.find(extension) != std::string::npos) out.push_back(record);
    }
    offset += whole * kRecordSize;
    // Progress is the percent of the file read so far (fileSize is above 0 inside the loop); a
    // nonzero callback result stops the search, keeping its matches.
    if (searchCallback_ != nullptr && searchCallback_(searchContext_, static_cast<int>(offset * 100 / fileSize), 0) != 0) {
      break;
    }
  }
  SortRecordsForDisplay(out);
  return kStatusRan;
}

int ScanLogStore::SetSearchCallback(SearchProgressCallback callback, void* context) {
  searchCallback_ = callback;
  searchContext_ = context;
  return 0;
}

std::string ScanLogStore::FormatRelations(const std::map<RelationKey, std::vector<int32_t>>& relations) {
  // One group per key, in ascending key order: key 5 with records 1 and 2 gives " | 5 - [1,2]",
  // and an empty list gives " | 5 - []".
  std::string text;
  for (const auto& [key, list] : relations) {
    text += " | ";
    text += std::to_string(key);
    text += " - [";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i != 0) text += ',';
      text += std::to_string(list[i]);
    }
    text += ']';
  }
  return text;
}

// Groups are added to `relations` without clearing it; a later group with the same key replaces an
// earlier one, and empty text gives true with nothing added.
bool ScanLogStore::ParseRelations(const std::string& text, std::map<RelationKey, std::vector<int32_t>>& relations) {
  const char* end = text.data() + text.size();
  size_t position = 0;
  while (true) {
    const size_t bar = text.find(" | ", position);
    if (bar == std::string::npos) {
      // Only blanks may follow the last group.
      return text.find_first_not_of(" \r\n\t", position) == std::string::npos;
    }
    const char* cursor = text.data() + bar + 3;
    RelationKey key = 0;
    auto [afterKey, keyError] = std::from_chars(cursor, end, key);
    if (keyError != std::errc()) return false;
    const size_t open = text.find("- [", static_cast<size_t>(afterKey - text.data()));
    if (open == std::string::npos) return false;
    cursor = text.data() + open + 3;
    std::vector<int32_t> list;
    while (cursor < end && *cursor != ']') {
      int32_t number = 0;
      // Numbers are comma-separated with no blanks: "1,2" parses, while "1, 2" or "1,,2" fails at
      // the blank or at the second comma.
      auto [afterNumber, numberError] = std::from_chars(cursor, end, number);
      if (numberError != std::errc()) return false;
      list.push_back(number);
      cursor = afterNumber;
      if (cursor < end && *cursor == ',') ++cursor;
    }
    if (cursor >= end) return false;  // no closing "]": the group is cut short
    relations[key] = std::move(list);
    position = static_cast<size_t>(cursor - text.data()) + 1;
  }
}

}  // namespace pictorix
