/*
 * Reads the four primary entries of an MBR partition table from a disk's first sector and keeps
 * only the entries that describe a usable partition. Extended container entries are dropped rather
 * than followed, so logical partitions are never listed.
 */
#include "disk/MbrPartitions.h"

#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr size_t kTableOffset = 0x1BE;
constexpr size_t kEntries = 4;
constexpr size_t kEntryBytes = 16;
constexpr size_t kSignatureOffset = 510;
// Entry fields.
constexpr size_t kBootFlag = 0;
constexpr size_t kType = 4;
constexpr size_t kStart = 8;
constexpr size_t kCount = 12;

// Entries with these types are containers for logical partitions, and they are skipped.
bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

}  // namespace

std::vector<MbrPartition> MbrPrimaryPartitions(const uint8_t* sector, size_t length) {
  std::vector<MbrPartition> partitions;
  if (sector == nullptr || length < kSignatureOffset + 2) return partitions;
  if (sector[kSignatureOffset] != 0x55 || sector[kSignatureOffset + 1] != 0xAA) return partitions;
  for (size_t i = 0; i < kEntries; ++i) {
    // Entries are 16 bytes apart; for example, entry 3 starts at 0x1BE + 48 = 0x1EE.
    const uint8_t* entry = sector + kTableOffset + i * kEntryBytes;
    MbrPartition partition;
    partition.type = entry[kType];
    partition.start = ReadLe32(entry + kStart);
    partition.count = ReadLe32(entry + kCount);
    // A boot flag other than 0x00 or 0x80 makes the entry unused.
    const bool flagged = entry[kBootFlag] == 0x00 || entry[kBootFlag] == 0x80;
    if (!flagged || partition.type == 0 || IsExtendedType(partition.type) || partition.start == 0 ||
        partition.count == 0) {
      continue;
    }
    partitions.push_back(partition);
  }
  return partitions;
}

}  // namespace pictorix
