// The deep FAT engine on small images assembled entry by entry: geometries
// found from directory starts alone, long names split across sectors that
// are not neighbours on the disk, and hostile directory data (loops through
// "..", clusters beyond the volume, a boot sector with 0 sectors per
// cluster, random damage) that must never crash or hang the engine.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "fat/DeepFatTestSupport.h"
#include "fat/FatTestSupport.h"
#include "fat/format/FatDirectorySector.h"
#include "platform/LittleEndian.h"
#include "support/FatEntryBuilder.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::CollectTree;
using test::DeepScanImage;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using Entry = test::FatEntryBytes;
using Entries = std::vector<Entry>;

Entry ShortEntry(const char* name11, uint8_t attributes, uint32_t cluster, uint32_t size) {
  return test::FatShortEntry(name11, attributes, cluster, size, {test::FatDate(2023, 11, 14), test::FatTimeOfDay(12, 0, 0)});
}

Entries DirectoryStart(uint32_t self, uint32_t parent) {
  return {ShortEntry(".          ", 0x10, self, 0), ShortEntry("..         ", 0x10, parent, 0)};
}

// The long-name pieces of `name` (last piece first) followed by its short entry.
Entries NamedEntries(const std::u16string& name, const Entry& shortEntry) {
  Entries entries = test::FatLongNameEntries(name, shortEntry);
  entries.push_back(shortEntry);
  return entries;
}

Entries Joined(std::initializer_list<Entries> parts) {
  Entries all;
  for (const Entries& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// An image of 512-byte sectors with one volume: cluster 2 at `dataStart`.
struct CraftedImage {
  std::vector<uint8_t> bytes;
  uint32_t sectorsPerCluster;
  uint64_t dataStart;

  CraftedImage(uint64_t sectors, uint32_t perCluster, uint64_t data)
      : bytes(sectors * 512, 0), sectorsPerCluster(perCluster), dataStart(data) {}
  uint64_t ClusterSector(uint32_t cluster) const { return dataStart + uint64_t{cluster - 2} * sectorsPerCluster; }
  void PutEntries(uint64_t sector, const Entries& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
      std::copy(entries[i].begin(), entries[i].end(), bytes.begin() + static_cast<long>(sector * 512 + i * 32));
    }
  }
  void PutData(uint32_t cluster, const std::vector<uint8_t>& data) {
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<long>(ClusterSector(cluster) * 512));
  }
  std::string Write(const TempDir& folder, const std::string& name) const {
    const std::string path = folder.File(name);
    WriteFileBytes(path, bytes);
    return path;
  }
};

std::vector<uint8_t> Pattern(size_t length, uint8_t seed) {
  std::vector<uint8_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
  return data;
}

// Writes every file and folder below the root out, and returns how many
// writes failed. Nothing may crash or hang, whatever the records say.
int RecoverEverything(CProfessionalFatRecovery& engine, const std::string& folder) {
  int failures = 0;
  RecordList top;
  EXPECT_EQ(engine.ListChildren(nullptr, 0, top), 0);
  for (const FoundFileRecord& record : top) {
    const std::string target = folder + "/" + std::to_string(record.recordNumber);
    if (engine.Recover(record, target, CountPathSeparators(folder)) != 0) ++failures;
  }
  return failures;
}

TEST(DeepFatCrafted, GeometryFromDirectoryStartsAloneForSeveralClusterSizes) {
  for (const uint32_t perCluster : {2u, 16u, 64u, 128u}) {
    SCOPED_TRACE(perCluster);
    TempDir folder;
    CraftedImage image(100 + 40 * uint64_t{perCluster}, perCluster, 100);
    const auto data = Pattern(3 * perCluster * 512 + 100, static_cast<uint8_t>(perCluster));
    // Folder 3 (its own entry is gone) holds a file and folder 4.
    image.PutEntries(image.ClusterSector(3),
                     Joined({DirectoryStart(3, 0),
                             {ShortEntry("DATA    BIN", 0x20, 10, static_cast<uint32_t>(data.size()))},
                             {ShortEntry("SUB        ", 0x10, 4, 0)}}));
    image.PutEntries(
        image.ClusterSector(4),
        Joined({DirectoryStart(4, 3), NamedEntries(u"Inner file.txt", ShortEntry("INNERF~1TXT", 0x20, 20, 5))}));
    image.PutData(10, data);
    image.PutData(20, {'h', 'e', 'l', 'l', 'o'});
    CProfessionalFatRecovery engine;
    DeepScanImage(engine, image.Write(folder, "crafted.img"));
    ASSERT_EQ(engine.Geometries().size(), 1u);
    EXPECT_EQ(engine.Geometries()[0].sectorsPerCluster, perCluster);
    EXPECT_EQ(engine.Geometries()[0].firstDataSector, 100u);
    EXPECT_FALSE(engine.Geometries()[0].fromBootSector);

    const auto found = CollectTree(engine);
    ASSERT_EQ(found.count("LostFolder3/DATA.BIN"), 1u);
    ASSERT_EQ(found.count("LostFolder3/SUB/Inner file.txt"), 1u);
    ASSERT_EQ(engine.Recover(found.at("LostFolder3/DATA.BIN"), folder.File("out/data.bin"), 0), 0);
    EXPECT_EQ(ReadFileBytes(folder.File("out/data.bin")), data);
    // A whole folder comes back with its tree.
    ASSERT_EQ(engine.Recover(found.at("LostFolder3"), folder.File("tree/LostFolder3"),
                             CountPathSeparators(folder.File("tree"))),
              0);
    EXPECT_EQ(ReadFileBytes(folder.File("tree/LostFolder3/SUB/Inner file.txt")),
              (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    std::string path;
    EXPECT_EQ(engine.GetFullPath(found.at("LostFolder3/SUB/Inner file.txt"), path), 0);
    EXPECT_EQ(path, "LostFolder3/SUB/");
  }
}

TEST(DeepFatCrafted, LongNameSplitAcrossClustersFarApart) {
  // One sector per cluster: folder 3's second cluster (9) lies far from its
  // first; a live name ends cluster 3 with two pieces and goes on in 9, a
  // deleted one ends folder 5 and goes on in 10.
  TempDir folder;
  CraftedImage image(200, 1, 100);
  Entries first = DirectoryStart(3, 0);
  Entries deleted = DirectoryStart(5, 0);
  for (int i = 0; first.size() < 14; ++i) {
    const std::string name = "FILE" + std::to_string(10 + i) + "  TXT";
    first.push_back(ShortEntry(name.c_str(), 0x20, 0, 0));
    deleted.push_back(ShortEntry(name.c_str(), 0x20, 0, 0));
  }
  const std::u16string longName = u"A name of three pieces, split.txt";
  Entries named = NamedEntries(longName, ShortEntry("ANAMEO~1TXT", 0x20, 40, 3));
  ASSERT_EQ(named.size(), 4u);
  Entries gone = named;
  for (Entry& entry : gone) entry[0] = 0xE5;
  image.PutEntries(image.ClusterSector(3), Joined({first, {named[0], named[1]}}));
  image.PutEntries(image.ClusterSector(9), {named[2], named[3]});
  image.PutEntries(image.ClusterSector(5), Joined({deleted, {gone[0], gone[1]}}));
  image.PutEntries(image.ClusterSector(10), {gone[2], gone[3]});
  image.PutData(40, {'a', 'b', 'c'});
  CProfessionalFatRecovery engine;
  DeepScanImage(engine, image.Write(folder, "split.img"));
  const auto found = CollectTree(engine);
  const std::string name = "A name of three pieces, split.txt";
  ASSERT_EQ(found.count("LostFolder3/" + name), 1u);
  ASSERT_EQ(found.count("LostFolder5/" + name), 1u);
  EXPECT_EQ(+found.at("LostFolder3/" + name).deleted, 0);
  EXPECT_EQ(+found.at("LostFolder5/" + name).deleted, 1);
  ASSERT_EQ(engine.Recover(found.at("LostFolder3/" + name), folder.File("out.txt"), 0), 0);
  EXPECT_EQ(ReadFileBytes(folder.File("out.txt")), (std::vector<uint8_t>{'a', 'b', 'c'}));
  // Nothing else: the pieces were not taken for files of their own.
  size_t files = 0;
  for (const auto& [path, record] : found) files += record.isDirectory == 0 ? 1 : 0;
  EXPECT_EQ(files, 2u * 12 + 2);
}

TEST(DeepFatCrafted, RootsAreFoundByTheirVolumeLabel) {
  // A FAT32 root in clusters 2 and 3 (one sector each) whose subfolders
  // name it in ".." (as some systems write it) instead of 0; folder 8's own
  // entry is gone.
  TempDir folder;
  CraftedImage image(400, 1, 100);
  Entries root = {ShortEntry("CARD       ", 0x08, 0, 0), ShortEntry("SUBDIR     ", 0x10, 6, 0),
                  ShortEntry("TOP     TXT", 0x20, 20, 3)};
  for (int i = 0; root.size() < 18; ++i) {
    std::string name = "R";  // appended: GCC 12 at -O3 warns (-Wrestrict) on "R" + a temporary
    name += std::to_string(10 + i);
    name += "     TXT";
    root.push_back(ShortEntry(name.c_str(), 0x20, 0, 0));
  }
  image.PutEntries(image.ClusterSector(2), root);  // runs on into cluster 3
  image.PutEntries(
      image.ClusterSector(6),
      Joined({DirectoryStart(6, 2), {ShortEntry("INNER   TXT", 0x20, 21, 3), ShortEntry("DEEPER     ", 0x10, 7, 0)}}));
  image.PutEntries(image.ClusterSector(7), Joined({DirectoryStart(7, 6), {ShortEntry("DEEP    TXT", 0x20, 22, 3)}}));
  image.PutEntries(image.ClusterSector(8), Joined({DirectoryStart(8, 2), {ShortEntry("LOST    TXT", 0x20, 23, 3)}}));
  // A later cluster of the root, far from the first: its subfolder tells.
  image.PutEntries(image.ClusterSector(12),
                   {ShortEntry("MORE    TXT", 0x20, 24, 3), ShortEntry("SUB2       ", 0x10, 9, 0)});
  image.PutEntries(image.ClusterSector(9), Joined({DirectoryStart(9, 2), {ShortEntry("S2      TXT", 0x20, 25, 3)}}));
  CProfessionalFatRecovery engine;
  DeepScanImage(engine, image.Write(folder, "root.img"));
  ASSERT_EQ(engine.Geometries().size(), 1u);
  const auto found = CollectTree(engine);
  EXPECT_EQ(found.count("TOP.TXT"), 1u);
  EXPECT_EQ(found.count("R24.TXT"), 1u);  // in the root's second cluster
  EXPECT_EQ(found.count("SUBDIR/INNER.TXT"), 1u);
  EXPECT_EQ(found.count("SUBDIR/DEEPER/DEEP.TXT"), 1u);
  EXPECT_EQ(found.count("LostFolder8/LOST.TXT"), 1u);
  EXPECT_EQ(found.count("MORE.TXT"), 1u);
  EXPECT_EQ(found.count("SUB2/S2.TXT"), 1u);
  for (const auto& [path, record] : found) EXPECT_EQ(path.find("LostFolder2"), std::string::npos) << path;
}

TEST(DeepFatCrafted, HostileDirectoryDataNeverCrashesOrHangs) {
  TempDir folder;
  CraftedImage image(600, 4, 64);
  // Sector 0: a boot sector with 0 sectors per cluster.
  image.bytes[0] = 0xEB;
  image.bytes[1] = 0x3C;
  image.bytes[2] = 0x90;
  WriteLe16(image.bytes.data() + 11, 512);
  image.bytes[13] = 0;
  WriteLe16(image.bytes.data() + 14, 1);
  image.bytes[16] = 2;
  WriteLe16(image.bytes.data() + 19, 600);
  WriteLe16(image.bytes.data() + 22, 8);
  image.bytes[510] = 0x55;
  image.bytes[511] = 0xAA;
  // Folders 5 and 6 name each other as parent and as subfolder; 7 is its
  // own parent; 8's parent lies beyond the volume.
  image.PutEntries(
      image.ClusterSector(5),
      Joined({DirectoryStart(5, 6),
              {ShortEntry("LOOPB      ", 0x10, 6, 0), ShortEntry("FAR        ", 0x10, 0x0FFFFFF0, 0),
               ShortEntry("HUGE    BIN", 0x20, 0x0FFFFF00, 0xFFFFFFFF), ShortEntry("A       TXT", 0x20, 30, 10)}}));
  image.PutEntries(
      image.ClusterSector(6),
      Joined({DirectoryStart(6, 5), {ShortEntry("LOOPA      ", 0x10, 5, 0), ShortEntry("B       TXT", 0x20, 31, 10)}}));
  image.PutEntries(image.ClusterSector(7), Joined({DirectoryStart(7, 7), {ShortEntry("C       TXT", 0x20, 32, 10)}}));
  image.PutEntries(image.ClusterSector(8),
                   Joined({DirectoryStart(8, 0x0FFFFFFF), {ShortEntry("D       TXT", 0x20, 0x0FFFFFFE, 10)}}));
  // A later cluster of some folder whose subfolder entry leads to folder 7
  // (its own parent) and one whose "." names no cluster.
  image.PutEntries(image.ClusterSector(12),
                   {ShortEntry("SEVEN      ", 0x10, 7, 0), ShortEntry("E       TXT", 0x20, 33, 10)});
  image.PutEntries(image.ClusterSector(14), Joined({DirectoryStart(0, 0), {ShortEntry("F       TXT", 0x20, 34, 10)}}));
  // A file running past the end of the volume.
  image.PutEntries(image.ClusterSector(16), {ShortEntry("TAIL    BIN", 0x20, 140, 600 * 512)});
  const std::string path = image.Write(folder, "hostile.img");

  CProfessionalFatRecovery engine;
  const auto counts = DeepScanImage(engine, path);
  EXPECT_EQ(counts.starts, 5u);
  ASSERT_FALSE(engine.Geometries().empty());
  EXPECT_FALSE(engine.Geometries()[0].fromBootSector);
  EXPECT_EQ(engine.Geometries()[0].sectorsPerCluster, 4u);
  const auto found = CollectTree(engine);
  size_t files = 0;
  for (const auto& [name, record] : found) files += record.isDirectory == 0 ? 1 : 0;
  EXPECT_GE(files, 7u);
  EXPECT_GT(RecoverEverything(engine, folder.File("out")), 0);  // the huge and the far files fail
  std::string previewPath;
  std::vector<uint8_t> buffer(4096);
  for (const auto& [name, record] : found) {
    uint32_t count = static_cast<uint32_t>(buffer.size());
    engine.ExtractForPreview(record, previewPath, buffer.data(), count, nullptr, nullptr);
    EXPECT_LE(count, buffer.size());
  }
}

TEST(DeepFatCrafted, ManyUnrelatedStartsKeepTheGeometryListShort) {
  // Directory starts scattered with clusters that fit no common geometry.
  TempDir folder;
  CraftedImage image(20000, 1, 100);
  std::mt19937 random(5);
  for (uint64_t sector = 200; sector < 20000; sector += 7) {
    const auto cluster = static_cast<uint32_t>(random() % 0x0FFFFFF0 + 2);
    image.PutEntries(sector, Joined({DirectoryStart(cluster, 0), {ShortEntry("X       TXT", 0x20, 0, 0)}}));
  }
  CProfessionalFatRecovery engine;
  DeepScanImage(engine, image.Write(folder, "starts.img"));
  EXPECT_LE(engine.Geometries().size(), DeepFatScan::kMaxGeometries);
  CollectTree(engine);
}

TEST(DeepFatCrafted, DamagedDirectorySectorsNeverCrash) {
  // Random damage to the directory sectors of a real image, scanned and
  // written out again and again.
  TempDir folder;
  const std::vector<uint8_t> original = ReadFileBytes(test::FixturePath("deepfat12-s8-noboot.img"));
  ASSERT_FALSE(original.empty());
  std::vector<size_t> directorySectors;
  for (size_t offset = 0; offset + 512 <= original.size(); offset += 512) {
    if (IsDirectorySector(original.data() + offset, 512) || IsDirectoryStartSector(original.data() + offset, 512)) {
      directorySectors.push_back(offset);
    }
  }
  ASSERT_GT(directorySectors.size(), 5u);
  std::mt19937 random(1234);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint8_t> bytes = original;
    for (const size_t offset : directorySectors) {
      const int changes = static_cast<int>(random() % 12);
      for (int i = 0; i < changes; ++i) {
        // Mostly the fields that steer the engine: clusters, attributes, sizes, names.
        static constexpr int kFields[] = {0, 1, 11, 13, 20, 21, 26, 27, 28, 31};
        const size_t entry = random() % 16;
        const size_t at = offset + entry * 32 + static_cast<size_t>(kFields[random() % 10]);
        bytes[at] = static_cast<uint8_t>(random());
      }
    }
    const std::string path = folder.File("damaged" + std::to_string(round) + ".img");
    WriteFileBytes(path, bytes);
    CProfessionalFatRecovery engine;
    DeepScanImage(engine, path);
    CollectTree(engine);
    RecoverEverything(engine, folder.File("out" + std::to_string(round)));
  }
}

}  // namespace
}  // namespace pictorix
