/*
 * Builds exFAT test images in memory. ExfatSetBytes lays out one entry set. ExfatCardBuilder
 * writes such sets back to back as a folder, or writes raw file data, at the sectors their
 * clusters map to, and then saves the whole card to a file. The card starts out filled with
 * repeating stale text, and WriteFolder records where each set begins so that SetOffset can report
 * it.
 */
#include "support/ExfatCardBuilder.h"

#include <algorithm>
#include <stdexcept>

#include "exfat/ExfatEntrySet.h"
#include "platform/LittleEndian.h"
#include "support/TestSupport.h"

namespace pictorix::test {

std::vector<uint16_t> AsciiUpcaseTable() {
  std::vector<uint16_t> table(65536);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i);
  // Every unit maps to itself except a-z, which map to A-Z.
  for (char16_t c = u'a'; c <= u'z'; ++c) table[c] = static_cast<uint16_t>(c - u'a' + u'A');
  return table;
}

std::vector<uint8_t> ExfatSetBytes(const ExfatTestEntry& entry) {
  // Fifteen name units fit in each name entry, rounded up. A 20-unit name takes two name entries,
  // so the set is four entries of 32 bytes.
  const size_t nameEntries = (entry.name.size() + 14) / 15;
  std::vector<uint8_t> set((2 + nameEntries) * 32, 0);
  set[0] = 0x85;
  set[1] = static_cast<uint8_t>(1 + nameEntries);
  WriteLe16(set.data() + 4, entry.directory ? 0x10 : 0x20);
  // 2023-08-09 10:20:30, UTC.
  const uint32_t stamp = (43u << 25) | (8u << 21) | (9u << 16) | (10u << 11) | (20u << 5) | 15u;
  for (const size_t field : {8, 12, 16}) WriteLe32(set.data() + field, stamp);
  // The three UTC-offset bytes mark the offset as valid and zero.
  set[22] = set[23] = set[24] = 0x80;
  set[32] = 0xC0;
  set[33] = 0x03;  // allocation possible, no FAT chain
  set[35] = static_cast<uint8_t>(entry.name.size());
  WriteLe16(set.data() + 36, ExfatNameHash(entry.name, AsciiUpcaseTable()));
  // The valid data length and the data length are both the file length.
  WriteLe64(set.data() + 32 + 8, entry.length);
  WriteLe32(set.data() + 32 + 20, entry.firstCluster);
  WriteLe64(set.data() + 32 + 24, entry.length);
  for (size_t i = 0; i < entry.name.size(); ++i) {
    const size_t at = 64 + (i / 15) * 32;
    if (i % 15 == 0) set[at] = 0xC1;
    WriteLe16(set.data() + at + 2 + (i % 15) * 2, static_cast<uint16_t>(entry.name[i]));
  }
  // The checksum is taken while the in-use bits are still set. Deletion then clears bit 7 of each
  // entry's type byte.
  WriteLe16(set.data() + 2, ExfatSetChecksum(set.data(), set.size() / 32));
  if (entry.deleted) {
    for (size_t at = 0; at < set.size(); at += 32) set[at] &= 0x7F;
  }
  return set;
}

ExfatCardBuilder::ExfatCardBuilder(size_t sectors, uint64_t heapOffset, uint32_t sectorsPerCluster)
    : bytes_(sectors * 512), heapOffset_(heapOffset), perCluster_(sectorsPerCluster) {
  // Stale text everywhere, as a used card holds.
  const std::string stale = "old bytes of an earlier life of this card ";
  for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(stale[i % stale.size()]);
}

void ExfatCardBuilder::WriteFolder(uint32_t firstCluster, const std::vector<ExfatTestEntry>& entries) {
  size_t at = ClusterSector(firstCluster) * 512;
  // Offsets from earlier folders are dropped, so SetOffset refers only to the latest call.
  setOffsets_.clear();
  for (const ExfatTestEntry& entry : entries) {
    const std::vector<uint8_t> set = ExfatSetBytes(entry);
    // Each set, plus the 32 zero bytes that end the folder, must fit on the card.
    if (at + set.size() + 32 > bytes_.size()) throw std::runtime_error("the folder runs past the card");
    setOffsets_.push_back(at);
    std::copy(set.begin(), set.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    at += set.size();
  }
  // A zeroed entry after the last set marks the end of the folder.
  std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), 32, uint8_t{0});  // end of the folder
}

void ExfatCardBuilder::WriteData(uint32_t firstCluster, const std::vector<uint8_t>& data) {
  const size_t at = ClusterSector(firstCluster) * 512;
  if (at + data.size() > bytes_.size()) throw std::runtime_error("the data runs past the card");
  std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
}

void ExfatCardBuilder::Save(const std::string& path) const { WriteFileBytes(path, bytes_); }

}  // namespace pictorix::test
