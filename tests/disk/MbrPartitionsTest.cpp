// The primary entries of an MBR partition table read from a first sector:
// used entries kept, empty, extended and damaged ones left out.
#include <gtest/gtest.h>

#include <vector>

#include "disk/MbrPartitions.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

// Only these four fields of a 16-byte table entry are set by the tests; the other bytes of each
// entry stay zero.
struct Entry {
  uint8_t flag;
  uint8_t type;
  uint32_t start;
  uint32_t count;
};

// Writes the entries into a zeroed 512-byte sector, 16 bytes apiece from offset 0x1BE: the boot
// flag goes at byte 0, the type at byte 4, and the little-endian start and sector count at bytes 8
// and 12. The 0x55 0xAA signature at bytes 510 and 511 is written only when signature is true.
std::vector<uint8_t> FirstSector(const std::vector<Entry>& entries, bool signature = true) {
  std::vector<uint8_t> sector(512, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* entry = sector.data() + 0x1BE + i * 16;
    entry[0] = entries[i].flag;
    entry[4] = entries[i].type;
    WriteLe32(entry + 8, entries[i].start);
    WriteLe32(entry + 12, entries[i].count);
  }
  if (signature) {
    sector[510] = 0x55;
    sector[511] = 0xAA;
  }
  return sector;
}

TEST(MbrPartitions, KeepsTheUsedPrimaryEntriesInTableOrder) {
  const auto sector = FirstSector({{0x80, 0x07, 2048, 4096},   // NTFS, bootable
                                   {0x00, 0x05, 8192, 1000},   // extended container
                                   {0x00, 0x0C, 16384, 2048},  // FAT32 LBA
                                   {0x00, 0x00, 0, 0}});       // unused
  // Type 0x05 is dropped as an extended container and the all-zero fourth entry as unused, so two
  // entries remain, in table order.
  const std::vector<MbrPartition> partitions = MbrPrimaryPartitions(sector.data(), sector.size());
  ASSERT_EQ(partitions.size(), 2u);
  EXPECT_EQ(partitions[0].type, 0x07);
  EXPECT_EQ(partitions[0].start, 2048u);
  EXPECT_EQ(partitions[0].count, 4096u);
  EXPECT_EQ(partitions[1].type, 0x0C);
  EXPECT_EQ(partitions[1].start, 16384u);
}

// Each case carries one flaw, so a non-empty result names the rule that let it through.
TEST(MbrPartitions, LeavesOutWhatIsNoPartition) {
  struct Case {
    const char* what;
    std::vector<uint8_t> sector;
  };
  const Case cases[] = {
      {"no signature", FirstSector({{0x80, 0x07, 2048, 4096}}, false)},
      {"a boot flag that is neither 0x00 nor 0x80", FirstSector({{0x12, 0x07, 2048, 4096}})},
      {"a start of 0", FirstSector({{0x00, 0x07, 0, 4096}})},
      {"no sectors", FirstSector({{0x00, 0x07, 2048, 0}})},
      {"extended types", FirstSector({{0x00, 0x0F, 2048, 10}, {0x00, 0x85, 4096, 10}})},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(MbrPrimaryPartitions(c.sector.data(), c.sector.size()).empty()) << c.what;
  }
  const auto sector = FirstSector({{0x80, 0x07, 2048, 4096}});
  // The bytes are valid, but 511 is one short of a whole sector, so nothing is parsed; a null
  // sector with a full length also yields nothing.
  EXPECT_TRUE(MbrPrimaryPartitions(sector.data(), 511).empty());
  EXPECT_TRUE(MbrPrimaryPartitions(nullptr, 512).empty());
}

}  // namespace
}  // namespace pictorix
