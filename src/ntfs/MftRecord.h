#pragma once
// One FILE record of the Master File Table: the update-sequence fix-up, the
// header fields, and a bounds-checked walk over its attributes. Every view
// handed out lies wholly inside the record's bytes; damage ends the walk
// with a status instead of reading past them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ntfs/NtfsLayout.h"

namespace pictorix::ntfs {

bool HasFileSignature(const uint8_t* record, size_t size);

// Restores the last word of every 512-byte stride of a record from its
// update-sequence array (found through the header). kStatusNoFileSignature
// without "FILE"; kErrorInvalidData when the array does not fit the record
// or a stride does not end in the update sequence number (a torn or damaged
// record); the bytes are then left as they were.
int ApplyFixup(uint8_t* record, size_t size);

struct RecordHeader {
  uint16_t sequence = 0;
  uint16_t firstAttribute = 0;
  uint16_t flags = 0;
  uint32_t bytesInUse = 0;
  uint32_t bytesAllocated = 0;
  uint64_t baseReference = 0;  // 0 for a base record
};
// Reads the header of a record of `size` bytes (which must hold at least
// the fixed header).
bool ReadRecordHeader(const uint8_t* record, size_t size, RecordHeader& header);

// One attribute inside a record, checked against the record's bounds.
struct AttributeView {
  const uint8_t* bytes = nullptr;  // attribute start
  uint32_t length = 0;             // whole attribute, within the record
  uint32_t type = 0;
  bool nonResident = false;
  uint8_t nameLength = 0;          // UTF-16 units; 0 = unnamed
  uint16_t instance = 0;           // the attribute's id inside its record

  bool IsUnnamed() const { return nameLength == 0; }
  // Resident value; false when the header's value lies outside the attribute.
  bool ResidentValue(const uint8_t*& value, uint32_t& valueLength) const;
  // Non-resident fields; false when the attribute is too short for them.
  bool LowestVcn(uint64_t& vcn) const;
  bool RealSize(uint64_t& size) const;
  // The mapping-pairs bytes of a non-resident attribute (to the attribute's end).
  bool RunListBytes(const uint8_t*& pairs, size_t& size) const;
};

// Walks the attributes of a record from its first-attribute offset up to
// `bound` bytes. The walk ends at the end marker, at a type of 0 or of
// 0xFDFDFDFD and above, or at a length of 0; an attribute whose header or
// length runs past the bound ends it with kErrorInvalidData in Status().
class AttributeWalker {
 public:
  AttributeWalker(const uint8_t* record, size_t bound, size_t firstAttribute);
  bool Next(AttributeView& attribute);
  int Status() const { return status_; }

 private:
  const uint8_t* record_;
  size_t bound_;
  size_t offset_;
  bool done_ = false;
  int status_ = 0;
};

// The fields of a $FILE_NAME value that the engines use.
struct FileNameInfo {
  uint64_t parentReference = 0;
  uint64_t created = 0;
  uint64_t modified = 0;
  uint64_t accessed = 0;
  uint64_t realSize = 0;
  uint8_t nameSpace = 0;
  std::string name;  // UTF-8

  uint64_t ParentRecord() const { return RecordNumberOf(parentReference); }
};
// Reads a resident $FILE_NAME attribute; false when it is non-resident or
// its value is too short for the name it claims.
bool ReadFileName(const AttributeView& attribute, FileNameInfo& info);

}  // namespace pictorix::ntfs
