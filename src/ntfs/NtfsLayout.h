#pragma once
// Numbers of the NTFS on-disk format that the NTFS engines read: FILE record
// header offsets, attribute types and header offsets, and the statuses that
// NTFS parsing adds to the shared ones.
#include <cstddef>
#include <cstdint>

#include "platform/Status.h"

namespace pictorix::ntfs {

// Statuses of record parsing (defined with the shared codes, which give them their texts).
using pictorix::kStatusNoFileSignature;
using pictorix::kStatusNoAttribute;
using pictorix::kStatusNotResident;

// Well-known MFT records.
inline constexpr uint32_t kMftRecord = 0;
inline constexpr uint32_t kBitmapRecord = 6;
inline constexpr uint32_t kRootFolderRecord = 5;
inline constexpr uint32_t kLastSystemRecord = 11;  // records 0..11 are the volume's own files
// $Extend: the folder of the volume's further own files (object ids, quotas,
// reparse points, the change journal), which are never a user's.
inline constexpr uint32_t kExtendFolderRecord = 11;

// FILE record header.
inline constexpr size_t kRecordUsaOffset = 0x04;
inline constexpr size_t kRecordUsaCount = 0x06;
inline constexpr size_t kRecordSequence = 0x10;
inline constexpr size_t kRecordFirstAttribute = 0x14;
inline constexpr size_t kRecordFlags = 0x16;
inline constexpr size_t kRecordBytesInUse = 0x18;
inline constexpr size_t kRecordBytesAllocated = 0x1C;
inline constexpr size_t kRecordBaseReference = 0x20;
inline constexpr size_t kRecordOwnNumber = 0x2C;
inline constexpr size_t kRecordHeaderMinimum = 0x30;
inline constexpr uint16_t kRecordInUse = 0x0001;
inline constexpr uint16_t kRecordIsDirectory = 0x0002;
// The update sequence protects the last word of every 512-byte stride,
// whatever the sector size.
inline constexpr size_t kFixupStride = 512;

// Attribute types.
inline constexpr uint32_t kAttrStandardInformation = 0x10;
inline constexpr uint32_t kAttrAttributeList = 0x20;
inline constexpr uint32_t kAttrFileName = 0x30;
inline constexpr uint32_t kAttrData = 0x80;
inline constexpr uint32_t kAttrIndexAllocation = 0xA0;
inline constexpr uint32_t kAttrEnd = 0xFFFFFFFF;
inline constexpr uint32_t kAttrFirstInvalid = 0xFDFDFDFD;

// Attribute header.
inline constexpr size_t kAttrType = 0x00;
inline constexpr size_t kAttrLength = 0x04;
inline constexpr size_t kAttrNonResident = 0x08;
inline constexpr size_t kAttrNameLength = 0x09;
inline constexpr size_t kAttrNameOffset = 0x0A;
inline constexpr size_t kAttrInstance = 0x0E;
inline constexpr size_t kAttrResidentValueLength = 0x10;
inline constexpr size_t kAttrResidentValueOffset = 0x14;
inline constexpr size_t kAttrResidentHeaderSize = 0x18;
inline constexpr size_t kAttrLowestVcn = 0x10;
inline constexpr size_t kAttrHighestVcn = 0x18;
inline constexpr size_t kAttrRunListOffset = 0x20;
inline constexpr size_t kAttrAllocatedSize = 0x28;
inline constexpr size_t kAttrRealSize = 0x30;
inline constexpr size_t kAttrInitializedSize = 0x38;
inline constexpr size_t kAttrNonResidentHeaderSize = 0x40;

// $STANDARD_INFORMATION value.
inline constexpr size_t kStandardCreated = 0x00;
inline constexpr size_t kStandardModified = 0x08;
inline constexpr size_t kStandardAccessed = 0x18;
inline constexpr size_t kStandardTimesSize = 0x20;

// $FILE_NAME value.
inline constexpr size_t kNameParent = 0x00;
inline constexpr size_t kNameCreated = 0x08;
inline constexpr size_t kNameModified = 0x10;
inline constexpr size_t kNameAccessed = 0x20;
inline constexpr size_t kNameRealSize = 0x30;
inline constexpr size_t kNameLength = 0x40;
inline constexpr size_t kNameNamespace = 0x41;
inline constexpr size_t kNameText = 0x42;
inline constexpr uint8_t kNamespacePosix = 0;
inline constexpr uint8_t kNamespaceWin32 = 1;
inline constexpr uint8_t kNamespaceDos = 2;
inline constexpr uint8_t kNamespaceWin32AndDos = 3;

// $ATTRIBUTE_LIST entry.
inline constexpr size_t kListType = 0x00;
inline constexpr size_t kListLength = 0x04;
inline constexpr size_t kListNameLength = 0x06;
inline constexpr size_t kListLowestVcn = 0x08;
inline constexpr size_t kListReference = 0x10;
inline constexpr size_t kListAttributeId = 0x18;
inline constexpr size_t kListEntryMinimum = 0x1A;

// Low 48 bits of a file reference: the MFT record number.
inline constexpr uint64_t RecordNumberOf(uint64_t reference) { return reference & 0x0000FFFFFFFFFFFFull; }

}  // namespace pictorix::ntfs
