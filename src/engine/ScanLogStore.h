#pragma once
// The scan log of one engine run: found-file records, the links that put them
// into folders, and folder names, kept in three files of a job folder so that
// results never pile up in memory and can be reloaded later.
//
//   <name>            FoundFileRecord x n, record n at byte (n - 1) * 346
//   <name>_Relation   " | <key> - [n,n,...]" per relation key, ascending
//   <name>_DirInfo    DirInfoEntry x m
//   .<name>.check     lengths and checksums of the three as of the last flush
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/FoundFileRecord.h"
#include "engine/IFileRecoveryParse.h"
#include "platform/PlatformFile.h"

namespace pictorix {

class ScanLogStore {
 public:
  static constexpr size_t kBufferRecords = 200;
  static constexpr size_t kBufferCapacity = kBufferRecords * kRecordSize;  // 69,200 bytes

  ScanLogStore() = default;
  ~ScanLogStore();
  ScanLogStore(const ScanLogStore&) = delete;
  ScanLogStore& operator=(const ScanLogStore&) = delete;

  // Opens or creates the three files of `name` in `jobFolder` (created with
  // its parents when missing) and loads what they already hold; records
  // appended from now on are numbered after the old ones. A log whose check
  // file disagrees with its files is refused with kErrorInvalidData
  // (Refusal() says why); records written after the last flush are left out.
  [[nodiscard]] int Open(const std::string& jobFolder, const std::string& name);
  const std::string& Refusal() const { return refusal_; }
  // Deletes the files of the (closed) log whose record file is `recordPath`,
  // so that opening it again starts an empty log: 0 or the failure.
  [[nodiscard]] static int RemoveFiles(const std::string& recordPath);
  bool IsOpen() const { return records_.IsOpen(); }
  // kErrorInvalidData when Open met damage it had to leave out (a partial
  // trailing record or folder name, an unreadable relation group); else 0.
  int LoadStatus() const { return loadStatus_; }

  // The next record slot, zeroed; its record number is GetRecordCount()
  // after the call. The pointer stays valid until the next Append or Flush.
  FoundFileRecord* Append();
  // Links a record under RelationKey(level, parentId); with a folder name,
  // also remembers {entryKey, recordNumber, name} for path building.
  void LinkRecord(int32_t parentId, int32_t level, int32_t recordNumber, int32_t entryKey,
                  const std::string* folderName);
  // Writes what is buffered and the check file: 0 or the write failure.
  [[nodiscard]] int Flush();

  uint32_t GetRecordCount() const { return recordCount_; }
  // Reads record `recordNumber` (1-based) from the record file:
  // kStatusNoSuchRecord for a number the log does not hold, else 0 or the
  // read failure.
  [[nodiscard]] int ReadRecord(int32_t recordNumber, FoundFileRecord& record);

  // The records linked under `key` (0 and none when nothing is), or the
  // failure to read them; the same for their count below `key`.
  [[nodiscard]] int ListChildren(RelationKey key, RecordList& out);
  [[nodiscard]] int CountFiles(RelationKey key, int& count);
  // The folder record whose entry key is `id`: kStatusNoSuchRecord when no
  // folder record carries it, else 0 or the failure to read the log.
  [[nodiscard]] int FindFolderRecord(int32_t id, FoundFileRecord& out);
  // The folders above `record`, nearest first: 0 or the read failure.
  [[nodiscard]] int GetAncestors(const FoundFileRecord& record, RecordList& out);
  // Folder path from the root, each component followed by "/": 0 or the
  // read failure (the path as far as it could be built).
  [[nodiscard]] int GetFullPath(const FoundFileRecord& record, std::string& path);
  // Visible file records whose lower-case extension occurs in `pattern`.
  // Returns kStatusRan when the search ran (also when the search callback
  // stopped it early), 0 when the record file could not be read.
  int SearchByExtensions(const std::string& pattern, RecordList& out);
  // Calls `visit` with every record in the file, in record order, until it
  // answers false. Returns 0, or the failure to read the file.
  [[nodiscard]] int ForEachRecord(const std::function<bool(const FoundFileRecord&)>& visit);
  // Always 0.
  int SetSearchCallback(SearchProgressCallback callback, void* context);

  const std::string& RecordPath() const { return recordPath_; }
  const std::map<RelationKey, std::vector<int32_t>>& Relations() const { return relations_; }
  const std::vector<DirInfoEntry>& DirectoryNames() const { return directoryNames_; }

  // The relation file's text for a relation map, and its parser. The parser
  // keeps every whole group it can read and stops at the first damaged one;
  // it returns false when it had to stop early.
  static std::string FormatRelations(const std::map<RelationKey, std::vector<int32_t>>& relations);
  static bool ParseRelations(const std::string& text, std::map<RelationKey, std::vector<int32_t>>& relations);

 private:
  int WriteOut();
  int WriteBuffer();
  int WriteCheck();
  const std::vector<int32_t>* ListForKey(RelationKey key) const;
  // Lookup tables for path building, derived from the relation map and the
  // folder names on first use after a change.
  void BuildParentIndex();
  const RelationKey* ParentKeyOf(int32_t recordNumber);
  const DirInfoEntry* DirectoryNameOf(int32_t entryKey);

  PlatformFile records_;
  PlatformFile relationFile_;
  PlatformFile dirInfoFile_;
  std::string recordPath_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t bufferUsed_ = 0;
  int loadStatus_ = 0;
  uint32_t recordCount_ = 0;
  uint64_t recordFileBytes_ = 0;  // bytes of whole records already in the file
  SearchProgressCallback searchCallback_ = nullptr;
  void* searchContext_ = nullptr;
  std::map<RelationKey, std::vector<int32_t>> relations_;
  std::vector<DirInfoEntry> directoryNames_;
  bool linksChanged_ = false;  // links or folder names not yet in their files
  bool checkStale_ = false;    // the check file does not describe the files yet
  uint64_t recordHash_ = 0;    // checksum of the record file's whole records
  bool recordHashKnown_ = true;
  uint64_t relationBytes_ = 0, relationHash_ = 0;
  uint64_t dirInfoBytes_ = 0, dirInfoHash_ = 0;
  std::string refusal_;

  bool indexStale_ = true;
  std::vector<RelationKey> indexKeys_;       // relation keys in ascending order
  std::vector<uint32_t> parentKeyOrdinal_;   // per record number: 1 + index into indexKeys_, 0 = unlinked
  std::unordered_map<int32_t, size_t> firstNameOfKey_;  // entry key -> first DirInfoEntry index
};

// Sorts records for display: files before folders, then by name without
// regard to (ASCII) case.
void SortRecordsForDisplay(RecordList& records);

}  // namespace pictorix
