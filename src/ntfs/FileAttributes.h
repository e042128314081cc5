#pragma once
// The attributes of one file, wherever they are kept: in its base FILE
// record, or, when the record carries an $ATTRIBUTE_LIST, in the extension
// records that the list names. On top of that, the two things the engines
// need from a file: its names ($FILE_NAME) and its data ($DATA).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ntfs/DataRuns.h"
#include "ntfs/MftRecord.h"
#include "ntfs/NtfsVolume.h"

namespace pictorix::ntfs {

struct AttributeListEntry {
  uint32_t type = 0;
  uint8_t nameLength = 0;
  uint64_t lowestVcn = 0;
  uint64_t record = 0;       // MFT record that holds the attribute
  uint16_t attributeId = 0;  // the attribute's instance number in that record
};

// Parses the value of an $ATTRIBUTE_LIST: entries until one of type 0 or
// the end marker, one of length 0 or shorter than an entry header, or the
// end of the bytes.
void ParseAttributeList(const uint8_t* bytes, size_t size, std::vector<AttributeListEntry>& entries);

class FileAttributes {
 public:
  // `record` is a fixed-up base record of `size` bytes, MFT number `number`.
  FileAttributes(const NtfsVolume& volume, const uint8_t* record, size_t size, uint64_t number);

  // Reads the attribute list when there is one: 0, or the failure to read
  // it (the base record's own attributes are then still visited).
  int Load();
  bool HasList() const { return hasList_; }
  const std::vector<AttributeListEntry>& Entries() const { return entries_; }

  // Calls `visit` for each attribute of `type`: in the base record's order
  // without a list, in the list's order with one (reading extension records
  // as needed; one that no longer belongs to this file is passed over).
  // `visit` returns false to stop. Returns the walk's damage status, or 0.
  int ForEach(uint32_t type, const std::function<bool(const AttributeView&)>& visit);

 private:
  bool RecordFor(uint64_t number, const uint8_t*& bytes);

  const NtfsVolume& volume_;
  const uint8_t* base_;
  size_t size_;
  uint64_t number_;
  bool hasList_ = false;
  std::vector<AttributeListEntry> entries_;
  std::vector<uint8_t> extension_;
  uint64_t extensionNumber_ = ~uint64_t{0};
  bool extensionUsable_ = false;
};

// A file's times as FILETIMEs in UTC.
struct FileTimes {
  uint64_t created = 0;
  uint64_t modified = 0;
  uint64_t accessed = 0;
};

// The name shown for a file and the $FILE_NAME it came from.
struct FileNames {
  bool found = false;
  FileNameInfo first;  // the first $FILE_NAME: parent, times, size
  std::string name;    // first's name, or a later long (Win32) name
  // The times Windows shows: those of $STANDARD_INFORMATION, which every
  // change of the file updates; first's for any that record lacks (the
  // $FILE_NAME times are only updated when the name changes).
  FileTimes times;
};
// The first $FILE_NAME of a file; a later one in the Win32 namespace (or any
// long name after a DOS-only first name) gives the shown name. The times
// come from $STANDARD_INFORMATION, falling back to the first $FILE_NAME.
int ReadFileNames(FileAttributes& attributes, FileNames& names);

// The unnamed $DATA of a file.
struct FileData {
  bool found = false;
  bool resident = false;
  std::vector<uint8_t> residentBytes;  // the value of a resident $DATA
  uint64_t size = 0;                   // value length, or the real size
  bool sizeKnown = false;
  // Runs of all extents in VCN order, as one chain of deltas.
  std::vector<DataRun> runs;
  // kErrorInvalidData when the run list is damaged or an extent is missing:
  // `runs` then holds the part before the damage.
  int runStatus = 0;
};
// Reads the first attribute of `type` (unnamed only, when `unnamedOnly`)
// with all its extents; with `wantRuns` false it stops once the size and
// residence are known. Returns kStatusNoAttribute when there is none.
int ReadAttributeData(FileAttributes& attributes, uint32_t type, bool unnamedOnly, bool wantRuns, FileData& data);
// The same for the unnamed $DATA: the file's contents.
int ReadFileData(FileAttributes& attributes, bool wantRuns, FileData& data);

// Record-level lookups at an absolute sector, for callers that hold only
// where a record lies (found records, deep-scan candidates). The record's
// own number (header 0x2C) decides which extension records belong to it.
//
// The runs of the record's first attribute of `type` ($DATA: the unnamed
// one), all extents in order through an attribute list: 0,
// kStatusNoFileSignature, kErrorInvalidData (bad fix-up or a damaged run
// list; `runs` holds what came before), kStatusNoAttribute, or the read
// error.
int ReadAttributeRuns(const NtfsVolume& volume, uint64_t absoluteSector, uint32_t type, std::vector<DataRun>& runs);
// Copies the value of the record's unnamed $DATA when it is resident: 0
// with `length` set; kStatusNotResident when it is non-resident or absent or
// the sector holds no FILE record; kErrorInvalidParameter when it is larger than `capacity`;
// kErrorInvalidData for a bad fix-up; or the read error.
int ReadResidentData(const NtfsVolume& volume, uint64_t absoluteSector, uint8_t* buffer, size_t capacity,
                     size_t& length);

}  // namespace pictorix::ntfs
