/*
 * Reads single fields from 32-byte directory entries: the cluster an entry names, whether it is a
 * "." or ".." entry, and whether a buffer opens with a live volume label.
 */
#include "fat/DeepFatEntryFields.h"

#include "fat/DeepFatGeometry.h"
#include "fat/format/FatDirectoryEntry.h"
#include "platform/LittleEndian.h"

namespace pictorix {

uint32_t FatEntryCluster(const uint8_t* entry) { return FatDirEntryView(entry).Cluster() & kFatClusterMask; }

bool IsDotEntry(const uint8_t* entry) { return entry[0] == '.' && entry[1] == ' '; }

bool IsDotDotEntry(const uint8_t* entry) { return entry[0] == '.' && entry[1] == '.'; }

bool BeginsWithVolumeLabel(const uint8_t* bytes, size_t length) {
  // The null and length checks run first, so no byte is read from a short buffer; a free (0) or
  // deleted first byte rules the label out.
  return bytes != nullptr && length >= kFatDirEntrySize && bytes[kFatEntryAttributes] == kFatAttrVolumeLabel &&
         bytes[0] != 0 && bytes[0] != kFatDeletedMark && IsValidFatDirEntry(bytes, length, 0);
}

}  // namespace pictorix
