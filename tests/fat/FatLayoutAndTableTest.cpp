// Boot-sector geometry, FAT entries and the next-cluster rule, and entry
// names, on small byte buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fat/FatTable.h"
#include "fat/FatVolumeLayout.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// The defaults give 200 - 1 - 1 - 1 = 197 data clusters, which makes a FAT12 volume.
struct BootFields {
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 1;
  uint16_t reserved = 1;
  uint8_t fats = 1;
  uint16_t rootEntries = 16;
  uint32_t totalSectors = 200;
  uint16_t fatSize16 = 1;
  uint32_t fatSize32 = 0;
  uint32_t rootCluster = 0;
  bool fat32Text = false;
};

// Only the fields the parser reads are written, at their standard offsets. The 16-bit total at
// offset 19 stays zero, so the 32-bit total at 32 is used.
std::vector<uint8_t> BootSector(const BootFields& f) {
  std::vector<uint8_t> boot(512, 0);
  boot[0] = 0xEB;
  WriteLe16(&boot[11], f.bytesPerSector);
  boot[13] = f.sectorsPerCluster;
  WriteLe16(&boot[14], f.reserved);
  boot[16] = f.fats;
  WriteLe16(&boot[17], f.rootEntries);
  WriteLe16(&boot[22], f.fatSize16);
  WriteLe32(&boot[32], f.totalSectors);
  WriteLe32(&boot[36], f.fatSize32);
  WriteLe32(&boot[44], f.rootCluster);
  // Offset 82 is where a FAT32 boot sector keeps its type text.
  if (f.fat32Text) std::memcpy(&boot[82], "FAT32   ", 8);
  return boot;
}

TEST(FatVolumeLayout, TypeAndRegionsFromTheBootSector) {
  struct Case {
    const char* what;
    BootFields fields;
    FatType type;
    uint32_t rootDirSectors;
    uint32_t firstDataSector;
  };
  // For FAT16, 512 entries × 32 / 512 = 32 root sectors, and 1 + 2 × 40 + 32 = 113. With 4096-byte
  // sectors, 16384 / 4096 = 4 and 1 + 16 + 4 = 21. For FAT32, 32 + 2 × 700 = 1432 with no root
  // region, and 88568 clusters make it FAT32 even without the text.
  const Case cases[] = {
      {"FAT12 by cluster count", {}, FatType::kFat12, 1, 3},
      {"FAT16 by cluster count", {512, 1, 1, 2, 512, 9000, 40, 0, 0, false}, FatType::kFat16, 32, 113},
      {"4096-byte sectors keep a 4-sector root", {4096, 1, 1, 2, 512, 9000, 8, 0, 0, false}, FatType::kFat16, 4, 21},
      {"FAT32 by its type text", {512, 1, 32, 2, 0, 90000, 0, 700, 2, true}, FatType::kFat32, 0, 1432},
      {"FAT32 without the text", {512, 1, 32, 2, 0, 90000, 0, 700, 2, false}, FatType::kFat32, 0, 1432},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto boot = BootSector(c.fields);
    FatVolumeLayout layout;
    ASSERT_EQ(ParseFatBootSector(boot.data(), boot.size(), layout), 0);
    EXPECT_EQ(layout.type, c.type);
    EXPECT_EQ(layout.rootDirSectors, c.rootDirSectors);
    EXPECT_EQ(layout.firstDataSector, c.firstDataSector);
    // Cluster 0 stands for the root region, for example 113 - 32 = 81 in the FAT16 case; cluster 3
    // is one cluster past cluster 2 at firstDataSector.
    EXPECT_EQ(layout.ClusterSector(0), c.firstDataSector - c.rootDirSectors);
    EXPECT_EQ(layout.ClusterSector(3), c.firstDataSector + c.fields.sectorsPerCluster);
  }
  FatVolumeLayout layout;
  // A 100-byte buffer is shorter than a boot sector.
  EXPECT_EQ(ParseFatBootSector(BootSector({}).data(), 100, layout), kErrorInvalidData);
  BootFields zeroCluster;
  zeroCluster.sectorsPerCluster = 0;
  EXPECT_EQ(ParseFatBootSector(BootSector(zeroCluster).data(), 512, layout), kErrorInvalidData);
}

// A FAT16 volume in memory: boot sector, one FAT, root region, data.
class MemoryFat16 : public ::testing::Test {
 protected:
  void SetUp() override {
    // 5000 sectors with a 20-sector FAT and a 1-sector root leave 4978 clusters, which makes the
    // volume FAT16.
    BootFields fields{512, 1, 1, 1, 16, 5000, 20, 0, 0, false};
    image_ = BootSector(fields);
    image_.resize(5000 * 512, 0);
    ASSERT_EQ(ParseFatBootSector(image_.data(), 512, layout_), 0);
    ASSERT_EQ(layout_.type, FatType::kFat16);
  }
  // The FAT starts at byte 512, sector 1, with 2 bytes per entry.
  void SetEntry(uint32_t cluster, uint16_t value) { WriteLe16(&image_[512 + cluster * 2], value); }
  void Open() {
    source_.OpenMemory(image_);
    ASSERT_EQ(table_.Open(&source_, layout_, 1, 5000), 0);
  }

  std::vector<uint8_t> image_;
  FatVolumeLayout layout_;
  SectorSource source_;
  FatTable table_;
};

TEST_F(MemoryFat16, NextClusterRule) {
  SetEntry(5, 6);
  SetEntry(6, 0xFFFF);
  SetEntry(13, 7);      // 12 is free, 13 allocated
  SetEntry(14, 0xFFF7);  // bad-cluster mark
  SetEntry(15, 1);
  SetEntry(16, 0xFFF0);  // beyond the last cluster
  Open();
  struct Case {
    uint32_t cluster;
    uint32_t next;
    bool freeRun;
  };
  // A free cluster reports the following cluster and sets freeRun only when that one is free too,
  // as 10 reports 11. End, bad, below-2 and out-of-range values, and the last cluster, all give 0.
  const Case cases[] = {{5, 6, false},  {6, 0, false},  {10, 11, true}, {12, 0, false},
                        {14, 0, false}, {15, 0, false}, {16, 0, false}, {layout_.LastCluster(), 0, false}};
  for (const Case& c : cases) {
    // Both outputs start at values the call must overwrite, so a call that leaves them alone
    // fails.
    uint32_t next = 99;
    bool freeRun = !c.freeRun;
    EXPECT_EQ(table_.NextCluster(c.cluster, next, &freeRun), 0) << c.cluster;
    EXPECT_EQ(next, c.next) << c.cluster;
    EXPECT_EQ(freeRun, c.freeRun) << c.cluster;
  }
  uint32_t value = 0;
  // 20 FAT sectors × 512 / 2 = 5120 entries, so index 5120 is one past the table.
  EXPECT_EQ(table_.ReadEntry(20 * 512 / 2, value), kErrorInvalidParameter);  // past the FAT
}

TEST(FatTable, Fat12EntriesArePacked) {
  BootFields fields;  // 197 clusters: FAT12
  auto image = BootSector(fields);
  image.resize(200 * 512, 0);
  // Entries 2 -> 3, 3 -> end, 4 -> 5: bytes 03 F0 FF 05 00
  const uint8_t fat[] = {0xF8, 0xFF, 0xFF, 0x03, 0xF0, 0xFF, 0x05, 0x00};
  std::memcpy(&image[512], fat, sizeof fat);
  FatVolumeLayout layout;
  ASSERT_EQ(ParseFatBootSector(image.data(), 512, layout), 0);
  ASSERT_EQ(layout.type, FatType::kFat12);
  SectorSource source;
  source.OpenMemory(image);
  FatTable table;
  ASSERT_EQ(table.Open(&source, layout, 1, 200), 0);
  uint32_t next = 0;
  EXPECT_EQ(table.NextCluster(2, next), 0);
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(table.NextCluster(3, next), 0);
  EXPECT_EQ(next, 0u);
  EXPECT_EQ(table.NextCluster(4, next), 0);
  EXPECT_EQ(next, 5u);
}

// A FAT32 volume whose 20 MB FAT is computed on the fly: entry c holds c + 1.
class CountingFat : public ByteReader {
 public:
  // The FAT begins after 32 reserved sectors; 40000 sectors are 20,480,000 bytes, 4 bytes per
  // entry.
  static constexpr uint64_t kFatStart = 32 * 512;
  static constexpr uint64_t kFatBytes = 40000ull * 512;
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < length; ++i) {
      const uint64_t at = offset + i;
      out[i] = 0;
      if (at < boot_.size()) out[i] = boot_[at];
      if (at >= kFatStart && at < kFatStart + kFatBytes) {
        const uint64_t entry = (at - kFatStart) / 4;
        // Writes byte k of the little-endian value entry + 1; for example, offset 9 into the FAT
        // is entry 2, byte 1 of 3, which is 0.
        out[i] = static_cast<uint8_t>((entry + 1) >> (8 * ((at - kFatStart) % 4)));
      }
    }
    got = length;
    // Counts calls, so the test can tell whether the table went back to the reader.
    ++reads;
    return 0;
  }
  std::vector<uint8_t> boot_;
  int reads = 0;
};

TEST(FatTable, WindowReloadsOutsideItsSixteenMebibytes) {
  auto reader = std::make_unique<CountingFat>();
  // 5,200,000 sectors with 1 sector per cluster give well over 65525 clusters, so the volume is
  // FAT32.
  reader->boot_ = BootSector({512, 1, 32, 1, 0, 5'200'000, 0, 40000, 2, true});
  FatVolumeLayout layout;
  ASSERT_EQ(ParseFatBootSector(reader->boot_.data(), 512, layout), 0);
  CountingFat* counting = reader.get();
  SectorSource source;
  source.Attach(std::move(reader), 5'200'000, 512);
  FatTable table;
  ASSERT_EQ(table.Open(&source, layout, 32, 5'200'000), 0);
  const int afterOpen = counting->reads;
  // 16 MiB / 4 = 4,194,304 entries, so a window starting at entry 0 ends at 4,194,303. Entries
  // 4,194,304 and 5,000,000 lie outside it, and returning to 7 leaves the later window.
  for (uint32_t cluster : {2u, 100u, 4'000'000u, 4'194'303u, 4'194'304u, 5'000'000u, 7u}) {
    uint32_t value = 0;
    ASSERT_EQ(table.ReadEntry(cluster, value), 0);
    EXPECT_EQ(value, cluster + 1);
  }
  EXPECT_GT(counting->reads, afterOpen);  // the last three needed reloads
}

}  // namespace
}  // namespace pictorix
