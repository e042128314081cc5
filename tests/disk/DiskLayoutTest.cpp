// The layout of a partitioned disk: partitions from the table (containers
// left out, clipped to the disk), every stretch between them, and the file
// system of each partition, read from real MBR and GPT images.
#include <gtest/gtest.h>

#include "disk/DiskLayout.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// Compares start and count only, so numbers and file systems of areas play no part in these
// checks.
struct Span {
  uint64_t start;
  uint64_t count;
  bool operator==(const Span&) const = default;
};

std::vector<Span> SpansOf(const std::vector<DiskArea>& areas) {
  std::vector<Span> spans;
  for (const DiskArea& area : areas) spans.push_back({area.start, area.count});
  return spans;
}

// A container entry holds other partitions and is left out of the layout, as entry 2 of the first
// case shows.
TableEntry Entry(int number, uint64_t start512, uint64_t size512, bool container = false) {
  TableEntry entry;
  entry.number = number;
  entry.start512 = start512;
  entry.size512 = size512;
  entry.container = container;
  return entry;
}

// Expected partitions and stretches are given in the disk's own sectors, as sectorSize sets them.
struct LayoutCase {
  const char* what;
  std::vector<TableEntry> entries;
  uint64_t totalSectors;
  uint32_t sectorSize;
  std::vector<Span> partitions;
  std::vector<Span> stretches;
};

TEST(DiskLayout, PartitionsAndStretchesFromATable) {
  const LayoutCase cases[] = {
      {"primary, then a logical partition inside an extended one",
       {Entry(1, 2048, 1000), Entry(2, 4096, 4000, true), Entry(5, 6144, 1000)}, 10000, 512,
       {{2048, 1000}, {6144, 1000}}, {{0, 2048}, {3048, 3096}, {7144, 2856}}},
      {"table order is not disk order", {Entry(2, 5000, 100), Entry(1, 100, 100)}, 6000, 512,
       {{100, 100}, {5000, 100}}, {{0, 100}, {200, 4800}, {5100, 900}}},
      {"a partition running past the end of an image cut short is clipped, one past it dropped",
       {Entry(1, 100, 900), Entry(2, 1500, 100)}, 600, 512, {{100, 500}}, {{0, 100}}},
      {"overlapping entries of a damaged table cover their union",
       {Entry(1, 100, 500), Entry(2, 300, 100)}, 1000, 512, {{100, 500}, {300, 100}}, {{0, 100}, {600, 400}}},
      {"4096-byte sectors: the table's 512-byte units become the disk's sectors",
       {Entry(1, 2048, 8000)}, 2000, 4096, {{256, 1000}}, {{0, 256}, {1256, 744}}},
      {"a partition filling the disk after its table leaves only the table's stretch",
       {Entry(1, 34, 966)}, 1000, 512, {{34, 966}}, {{0, 34}}},
      {"an empty entry is no partition", {Entry(1, 100, 0)}, 1000, 512, {}, {{0, 1000}}},
  };
  // First case traced: partitions cover 2048 to 3048 and 6144 to 7144, so the stretches are 0 to
  // 2048, 3048 + 3096 = 6144 and 7144 + 2856 = 10000; the container from 4096 leaves no mark. In
  // the 4096-byte case 2048 and 8000 become 256 and 1000, leaving 1256 + 744 = 2000.
  for (const LayoutCase& c : cases) {
    PartitionTableInfo table;
    table.scheme = "dos";
    table.entries = c.entries;
    const DiskLayout layout = LayoutFromTable(table, c.totalSectors, c.sectorSize);
    EXPECT_EQ(SpansOf(layout.partitions), c.partitions) << c.what;
    EXPECT_EQ(SpansOf(layout.stretches), c.stretches) << c.what;
  }
}

TEST(DiskLayout, AreaNames) {
  DiskArea area;
  area.partition = true;
  area.number = 5;
  area.fileSystem = "NTFS";
  EXPECT_EQ(DiskAreaName(area), "Partition 5 (NTFS)");
  area.fileSystem.clear();
  EXPECT_EQ(DiskAreaName(area), "Partition 5");
  // A default DiskArea is no partition, so it gets the gap's name.
  EXPECT_EQ(DiskAreaName(DiskArea{}), "Unpartitioned space");
}

struct ImageCase {
  const char* image;
  const char* scheme;
  std::vector<Span> partitions;
  std::vector<int> numbers;
  std::vector<Span> stretches;
};

TEST(DiskLayout, ReadsRealMbrAndGptImages) {
  const ImageCase cases[] = {
      {"partitioned/mbr-disk.img", "dos", {{2048, 69632}, {81920, 32768}}, {1, 5},
       {{0, 2048}, {71680, 10240}, {114688, 4096}}},
      {"partitioned/gpt-disk.img", "gpt", {{2048, 67584}, {77824, 36864}}, {1, 2},
       {{0, 2048}, {69632, 8192}, {114688, 2048}}},
  };
  // MBR traced: 2048 + 69632 = 71680, the gap to 81920 is 10240, and 81920 + 32768 = 114688 leaves
  // 4096 more. GPT: 2048 + 67584 = 69632, + 8192 = 77824, + 36864 = 114688.
  for (const ImageCase& c : cases) {
    const std::string path = test::FixturePath(c.image);
    SectorSource source;
    // A fixture that cannot be opened skips the test instead of failing it.
    if (source.OpenImageFile(path) != 0) GTEST_SKIP() << "fixture missing: " << path;
    DiskLayout layout;
    ASSERT_TRUE(ReadDiskLayout(path, source, layout)) << c.image;
    EXPECT_EQ(layout.scheme, c.scheme);
    EXPECT_EQ(SpansOf(layout.partitions), c.partitions) << c.image;
    EXPECT_EQ(SpansOf(layout.stretches), c.stretches) << c.image;
    ASSERT_EQ(layout.partitions.size(), 2u);
    EXPECT_EQ(layout.partitions[0].number, c.numbers[0]);
    EXPECT_EQ(layout.partitions[1].number, c.numbers[1]);
    EXPECT_EQ(layout.partitions[0].kind, VolumeKind::kFat);
    EXPECT_EQ(layout.partitions[0].fileSystem, "FAT32");
    EXPECT_EQ(layout.partitions[1].kind, VolumeKind::kNtfs);
    EXPECT_EQ(layout.partitions[1].fileSystem, "NTFS");
  }
}

TEST(DiskLayout, AVolumeWithoutATableIsNoDisk) {
  test::TempDir dir;
  const std::string path = dir.File("volume.img");
  // Needs the truncate and mkfs.vfat tools: the result is a bare FAT volume with no partition
  // table, which must not count as a disk.
  ASSERT_EQ(test::RunCommand("truncate -s 8M " + path + " && mkfs.vfat " + path + " >/dev/null"), 0);
  SectorSource source;
  ASSERT_EQ(source.OpenImageFile(path), 0);
  DiskLayout layout;
  EXPECT_FALSE(ReadDiskLayout(path, source, layout));
  // Zeros hold neither a file system nor a table.
  test::WriteFileBytes(path, std::vector<uint8_t>(1 << 20));
  // The same source is reopened on the file now holding 1 MiB of zeros.
  ASSERT_EQ(source.OpenImageFile(path), 0);
  EXPECT_FALSE(ReadDiskLayout(path, source, layout));
}

}  // namespace
}  // namespace pictorix
