/*
 * Makes a raw MFT record readable and gives bounds-checked access to its contents. ApplyFixup must
 * run first, since it restores the words that the update sequence replaced. After that,
 * ReadRecordHeader reads the header, AttributeWalker steps through the attributes, and each
 * AttributeView checks its field reads against its own length. ReadFileName builds on a view to
 * decode a $FILE_NAME value.
 */
#include "ntfs/MftRecord.h"

#include <cstring>

#include "platform/LittleEndian.h"
#include "platform/Status.h"
#include "platform/TextCodec.h"

namespace pictorix::ntfs {

bool HasFileSignature(const uint8_t* record, size_t size) {
  return record != nullptr && size >= 4 && std::memcmp(record, "FILE", 4) == 0;
}

// Example: a 1024-byte record has 2 strides, so the array needs 3 words. An offset of 48 gives 48
// + 6 = 54, which is within 510, so it passes.
int ApplyFixup(uint8_t* record, size_t size) {
  if (!HasFileSignature(record, size)) return kStatusNoFileSignature;
  if (size < kFixupStride || size % kFixupStride != 0) return kErrorInvalidData;
  const size_t arrayOffset = ReadLe16(record + kRecordUsaOffset);
  const size_t arrayCount = ReadLe16(record + kRecordUsaCount);
  const size_t strides = size / kFixupStride;
  // One word for the sequence number, then one saved word per stride, all
  // inside the first stride and before the word that stride protects.
  if (arrayCount != strides + 1 || arrayOffset < 8 || arrayOffset % 2 != 0 ||
      arrayOffset + 2 * arrayCount > kFixupStride - 2) {
    return kErrorInvalidData;
  }
  const uint16_t sequence = ReadLe16(record + arrayOffset);
  for (size_t i = 1; i <= strides; ++i) {
    if (ReadLe16(record + i * kFixupStride - 2) != sequence) return kErrorInvalidData;
  }
  // Every stride is checked before any is written, so a failure leaves the record unchanged.
  for (size_t i = 1; i <= strides; ++i) {
    std::memcpy(record + i * kFixupStride - 2, record + arrayOffset + 2 * i, 2);
  }
  return kSuccess;
}

bool ReadRecordHeader(const uint8_t* record, size_t size, RecordHeader& header) {
  if (record == nullptr || size < kRecordHeaderMinimum) return false;
  header.sequence = ReadLe16(record + kRecordSequence);
  header.firstAttribute = ReadLe16(record + kRecordFirstAttribute);
  header.flags = ReadLe16(record + kRecordFlags);
  header.bytesInUse = ReadLe32(record + kRecordBytesInUse);
  header.bytesAllocated = ReadLe32(record + kRecordBytesAllocated);
  header.baseReference = ReadLe64(record + kRecordBaseReference);
  return true;
}

bool AttributeView::ResidentValue(const uint8_t*& value, uint32_t& valueLength) const {
  if (nonResident || length < kAttrResidentHeaderSize) return false;
  const uint32_t size = ReadLe32(bytes + kAttrResidentValueLength);
  const uint32_t offset = ReadLe16(bytes + kAttrResidentValueOffset);
  // The check subtracts instead of adding so it cannot overflow. Example: with a length of 72 and
  // an offset of 24, a size of 48 fits but 49 is rejected.
  if (offset > length || size > length - offset) return false;
  value = bytes + offset;
  valueLength = size;
  return true;
}

bool AttributeView::LowestVcn(uint64_t& vcn) const {
  if (!nonResident || length < kAttrNonResidentHeaderSize) return false;
  vcn = ReadLe64(bytes + kAttrLowestVcn);
  return true;
}

bool AttributeView::RealSize(uint64_t& size) const {
  if (!nonResident || length < kAttrNonResidentHeaderSize) return false;
  size = ReadLe64(bytes + kAttrRealSize);
  return true;
}

// The pairs run to the attribute's end, at least one byte, so the decoder must find its own
// terminator.
bool AttributeView::RunListBytes(const uint8_t*& pairs, size_t& size) const {
  if (!nonResident || length < kAttrNonResidentHeaderSize) return false;
  const uint32_t offset = ReadLe16(bytes + kAttrRunListOffset);
  if (offset >= length) return false;
  pairs = bytes + offset;
  size = length - offset;
  return true;
}

AttributeWalker::AttributeWalker(const uint8_t* record, size_t bound, size_t firstAttribute)
    : record_(record), bound_(bound), offset_(firstAttribute) {}

bool AttributeWalker::Next(AttributeView& attribute) {
  // done_ is sticky: after any end, later calls return false.
  if (done_ || record_ == nullptr) return false;
  // Type and length must be readable; anything else is damage.
  if (offset_ > bound_ || bound_ - offset_ < 8) {
    done_ = true;
    // Running out exactly at the bound without an end marker is damage too,
    // but harmless: what was walked stays valid.
    status_ = kErrorInvalidData;
    return false;
  }
  const uint8_t* at = record_ + offset_;
  const uint32_t type = ReadLe32(at + kAttrType);
  const uint32_t length = ReadLe32(at + kAttrLength);
  // These mark a normal end, so no damage status is set.
  if (type == kAttrEnd || type == 0 || type >= kAttrFirstInvalid || length == 0) {
    done_ = true;
    return false;
  }
  // The length must be at least a resident header, so `offset_` always advances and the walk ends.
  if (length < kAttrResidentHeaderSize || length > bound_ - offset_) {
    done_ = true;
    status_ = kErrorInvalidData;
    return false;
  }
  attribute.bytes = at;
  attribute.length = length;
  attribute.type = type;
  attribute.nonResident = at[kAttrNonResident] != 0;
  attribute.nameLength = at[kAttrNameLength];
  attribute.instance = ReadLe16(at + kAttrInstance);
  offset_ += length;
  return true;
}

bool ReadFileName(const AttributeView& attribute, FileNameInfo& info) {
  const uint8_t* value = nullptr;
  uint32_t length = 0;
  if (attribute.type != kAttrFileName || !attribute.ResidentValue(value, length)) return false;
  if (length < kNameText) return false;
  // The unit count is one byte, so 2 * units is at most 510 and the check cannot overflow.
  const size_t units = value[kNameLength];
  if (kNameText + 2 * units > length) return false;
  info.parentReference = ReadLe64(value + kNameParent);
  info.created = ReadLe64(value + kNameCreated);
  info.modified = ReadLe64(value + kNameModified);
  info.accessed = ReadLe64(value + kNameAccessed);
  info.realSize = ReadLe64(value + kNameRealSize);
  info.nameSpace = value[kNameNamespace];
  info.name = Utf16LeBytesToUtf8(value + kNameText, units);
  return true;
}

}  // namespace pictorix::ntfs
