#pragma once
// The record of one found file or folder, exactly as it is stored in the
// scan-log record file (346 bytes, packed, little-endian), and the keys that
// arrange records into folders.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace pictorix {

enum SourceKind : int32_t {
  kSourceQuickNtfs = 0,
  kSourceQuickFat = 1,
  kSourceDeepNtfs = 2,
  kSourceDeepFat = 3,
  kSourceCarved = 4,
  // 5 is a partitioned disk's area (deepscan)
  kSourceQuickExfat = 6,
  kSourceDeepExfat = 7,
};

inline constexpr size_t kRecordNameSize = 260;

#pragma pack(push, 1)
struct FoundFileRecord {
  uint16_t driveLetter;       // letter (or ordinal) of the scanned volume; 0 when none
  int32_t sourceKind;         // SourceKind
  int32_t isDirectory;        // 1 folder, 0 file
  int32_t deleted;            // 1 when the entry or the folder it sits in is deleted
  int32_t intact;             // 0 when the first sector contradicts the extension
  int32_t recordNumber;       // 1-based position in the record file
  int32_t entryKey;           // first cluster (FAT, exFAT), MFT record (NTFS), 0 (carved)
  int32_t clusterSize;        // bytes per cluster; -1 for carved records and lost folders
  uint64_t created;           // FILETIME
  uint64_t lastAccess;        // FILETIME
  uint64_t lastWrite;         // FILETIME
  uint64_t size;              // bytes; 0 for folders
  uint64_t firstDataSector;   // FAT: data area start relative to the partition
  uint64_t entrySector;       // absolute sector of the entry, record or carved data
  uint64_t partitionStart;    // absolute first sector of the partition
  char name[kRecordNameSize]; // zero-terminated UTF-8
};
#pragma pack(pop)

static_assert(sizeof(FoundFileRecord) == 346);
static_assert(offsetof(FoundFileRecord, driveLetter) == 0);
static_assert(offsetof(FoundFileRecord, sourceKind) == 2);
static_assert(offsetof(FoundFileRecord, isDirectory) == 6);
static_assert(offsetof(FoundFileRecord, deleted) == 10);
static_assert(offsetof(FoundFileRecord, intact) == 14);
static_assert(offsetof(FoundFileRecord, recordNumber) == 18);
static_assert(offsetof(FoundFileRecord, entryKey) == 22);
static_assert(offsetof(FoundFileRecord, clusterSize) == 26);
static_assert(offsetof(FoundFileRecord, created) == 30);
static_assert(offsetof(FoundFileRecord, lastAccess) == 38);
static_assert(offsetof(FoundFileRecord, lastWrite) == 46);
static_assert(offsetof(FoundFileRecord, size) == 54);
static_assert(offsetof(FoundFileRecord, firstDataSector) == 62);
static_assert(offsetof(FoundFileRecord, entrySector) == 70);
static_assert(offsetof(FoundFileRecord, partitionStart) == 78);
static_assert(offsetof(FoundFileRecord, name) == 86);

inline constexpr size_t kRecordSize = sizeof(FoundFileRecord);

// The record's name as a string (stops at the terminator or the field's end).
inline std::string RecordName(const FoundFileRecord& record) {
  return std::string(record.name, strnlen(record.name, kRecordNameSize));
}
// Stores `name` cut at a character boundary, keeping its extension, to fit
// the field with its terminator.
void SetRecordName(FoundFileRecord& record, const std::string& name);

// Key under which a record is linked to its folder: (level << 32) | parent id.
using RelationKey = uint64_t;
inline constexpr RelationKey MakeRelationKey(int32_t level, int32_t parentId) {
  return (uint64_t{static_cast<uint32_t>(level)} << 32) | static_cast<uint32_t>(parentId);
}
inline constexpr int32_t RelationLevel(RelationKey key) { return static_cast<int32_t>(key >> 32); }
inline constexpr int32_t RelationParent(RelationKey key) { return static_cast<int32_t>(key & 0xFFFFFFFFu); }

#pragma pack(push, 1)
struct DirInfoEntry {
  int32_t entryKey;      // entry key of a folder record
  int32_t recordNumber;  // record number of that folder record
  char name[kRecordNameSize];
};
#pragma pack(pop)

static_assert(sizeof(DirInfoEntry) == 268);
static_assert(offsetof(DirInfoEntry, entryKey) == 0);
static_assert(offsetof(DirInfoEntry, recordNumber) == 4);
static_assert(offsetof(DirInfoEntry, name) == 8);

// Name pattern of folders whose own entry is gone.
std::string LostFolderName(int32_t entryKey);

}  // namespace pictorix
