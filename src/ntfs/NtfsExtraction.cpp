/*
 * Turns the shared extraction's record reads and folder listings into NTFS work. NtfsRecordReader
 * asks its resolver for the volume of each found record, builds a fresh NtfsFileReader on that
 * volume at every Open, and forwards Total, Done and ReadNext to it. RecoverNtfsRecord passes
 * files straight to ExtractRecord. For a folder it first flushes the scan log, then works out the
 * level at which the folder's children are linked, and walks them through LogLister.
 */
#include "ntfs/NtfsExtraction.h"

#include <algorithm>

#include "platform/Status.h"

namespace pictorix::ntfs {

// The resolver captures `volume` by reference and hands back the same volume for every record, so
// the volume must outlive this reader.
NtfsRecordReader::NtfsRecordReader(const NtfsVolume& volume) :
    volumeOf_([&volume](const FoundFileRecord&, const NtfsVolume*& of) {
      of = &volume;
      return kSuccess;
    }) {}

int NtfsRecordReader::Open(const FoundFileRecord& record, uint64_t limit) {
  // Dropping the previous reader first means a failed Open leaves Done() true and makes ReadNext
  // return kErrorInvalidParameter, instead of going on with the previous file.
  reader_.reset();
  const NtfsVolume* volume = nullptr;
  int status = volumeOf_(record, volume);
  if (status != kSuccess) return status;
  if (volume == nullptr) return kErrorInvalidParameter;
  reader_.emplace(*volume);
  // Delivers the smaller of the found size and the limit: for a size of 100000 and a limit of
  // 4096, only 4096 bytes are read.
  status = reader_->Open(record, std::min(uint64_t{record.size}, limit));
  if (status != kSuccess) reader_.reset();
  return status;
}

int NtfsRecordReader::ReadNext(const uint8_t*& data, size_t& length) {
  if (!reader_) return kErrorInvalidParameter;
  return reader_->ReadNext(data, length);
}

FolderLister LogLister(ScanLogStore& store) {
  return [&store](const FoundFileRecord* folder, int level, RecordList& children) {
    if (folder == nullptr) return kErrorInvalidParameter;
    return store.ListChildren(MakeRelationKey(level, folder->entryKey), children);
  };
}

int ChildLevelInLog(const ScanLogStore& store, const FoundFileRecord& folder) {
  const int32_t recordNumber = folder.recordNumber;  // a copy: the record is packed
  for (const auto& [key, numbers] : store.Relations()) {
    // The first relation list that holds the folder's record number decides the level; the match
    // uses the record number alone.
    if (std::find(numbers.begin(), numbers.end(), recordNumber) != numbers.end()) return RelationLevel(key) + 1;
  }
  return -1;
}

int RecoverNtfsRecord(RecordReader& reader, ScanLogStore* store, const FoundFileRecord& record,
                      const std::string& destination, int rootDepth, ExtractProgressCallback callback, void* context) {
  // A file has no children, so it gets an empty lister and level 0.
  if (record.isDirectory == 0) return ExtractRecord(reader, FolderLister{}, record, destination, 0, callback, context);
  if (store == nullptr) return kErrorInvalidParameter;
  // Both the relation lookup and the listing read the store, so the flush comes before them.
  const int status = store->Flush();
  if (status != kSuccess) return status;
  int childLevel = ChildLevelInLog(*store, record);
  // Falls back to the destination's depth: 5 separators with a rootDepth of 3 give level 2.
  if (childLevel < 0) childLevel = CountPathSeparators(destination) - rootDepth;
  return ExtractRecord(reader, LogLister(*store), record, destination, childLevel, callback, context);
}

}  // namespace pictorix::ntfs
