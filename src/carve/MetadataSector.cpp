/*
 * IsMetadataSector runs its checks in a fixed order and stops at the first one that matches:
 * record signatures at offset 0, the restart page, the UTF-16 table start, the boot sector, and
 * finally the FAT directory test. Short buffers are rejected before any of them run.
 */
#include "carve/MetadataSector.h"

#include <string_view>

#include "carve/ByteMatch.h"
#include "fat/format/FatDirectorySector.h"

namespace pictorix {
namespace {

// This minimum comes first, so IsWindowsBootSector can read bytes 0 and 2 without checking the
// length itself.
constexpr size_t kMinMetadataBytes = 32;

// Both parts must match: "RSTR" at offset 0, and the UTF-16 "NTFS" anywhere in the buffer.
bool IsNtfsRestartPage(const uint8_t* buffer, size_t length) {
  static constexpr uint8_t kNtfsUtf16[] = {'N', 0, 'T', 0, 'F', 0, 'S', 0};
  return HasTextAt(buffer, length, 0, "RSTR") && ContainsBytes(buffer, length, kNtfsUtf16, sizeof kNtfsUtf16);
}

bool IsWindowsBootSector(const uint8_t* buffer, size_t length) {
  // The short-jump byte at 0 and the NOP at 2 must both be present before the five OEM names are
  // tried at offset 3.
  if (buffer[0] != 0xEB || buffer[2] != 0x90) return false;
  for (std::string_view oem : {"MSDOS5.0", "MSWIN4.0", "MSWIN4.1", "NTFS    ", "EXFAT   "}) {
    if (HasTextAt(buffer, length, 3, oem)) return true;
  }
  return false;
}

}  // namespace

bool IsMetadataSector(const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < kMinMetadataBytes) return false;
  if (HasTextAt(buffer, length, 0, "FILE") || HasTextAt(buffer, length, 0, "INDX")) return true;
  if (IsNtfsRestartPage(buffer, length)) return true;
  if (HasBytesAt(buffer, length, 0, {0x24, 0x00, 0x53, 0x00, 0x54, 0x00, 0x41, 0x00})) return true;
  if (IsWindowsBootSector(buffer, length)) return true;
  return IsDirectorySector(buffer, length);
}

}  // namespace pictorix
