// Damaged and hostile volumes: every case ends with a clear status and a
// finished scan, and nothing is ever written outside the chosen folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "fat/CFastFatRecovery.h"
#include "fat/FatTestSupport.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::CollectTree;
using test::FindShortEntry;
using test::FixturePath;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Scans `path` and writes every found file out; the point is that this ends.
void ScanAndRecoverEverything(const std::string& path, const std::string& destination) {
  // Every call result except Scan is ignored, because a damaged image may fail anywhere. This
  // helper only has to return.
  CFastFatRecovery engine;
  // A refused image simply ends the helper; callers check refusals themselves.
  if (engine.OpenImage(path, 0) != 0) return;
  EXPECT_EQ(engine.Scan(""), 0);
  for (const auto& [name, record] : CollectTree(engine)) {
    if (record.isDirectory != 0) continue;
    // Each output file is named after its record number, not its on-disk name, so odd names cannot
    // collide or change the target path.
    engine.Recover(record, destination + "/" + std::to_string(record.recordNumber), 0);
  }
}

// Files of 0 and 511 bytes are shorter than one sector and must be refused. Cuts from 4096 bytes
// up keep the boot sector and must open, even though later clusters are missing.
TEST(FastFatDamage, TruncatedImagesOpenWithAStatusOrScanToTheEnd) {
  TempDir folder;
  const auto fat16 = ReadFileBytes(FixturePath("fat16.img"));
  const auto fat32 = ReadFileBytes(FixturePath("fat32.img"));
  struct Case {
    const std::vector<uint8_t>* image;
    size_t bytes;
    bool opens;
  };
  const Case cases[] = {{&fat16, 0, false},           {&fat16, 511, false},          {&fat16, 4096, true},
                        {&fat16, fat16.size() / 3, true}, {&fat32, 20 << 20, true}, {&fat32, 36 << 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string path = folder.File("cut.img");
    // Writes only the first c.bytes bytes of the fixture to a fresh file for this case.
    WriteFileBytes(path, std::vector<uint8_t>(c.image->begin(), c.image->begin() + static_cast<long>(c.bytes)));
    CFastFatRecovery engine;
    const int opened = engine.OpenImage(path, 0);
    EXPECT_EQ(opened == 0, c.opens);
    if (opened != 0) {
      // After a refused open, Scan must report the same status that OpenImage gave.
      EXPECT_EQ(engine.Scan(""), opened);
      continue;
    }
    ScanAndRecoverEverything(path, folder.Path());
  }
}

// The offsets are the boot sector fields: 11 bytes per sector, 13 sectors per cluster, 14 reserved
// sectors, 16 FAT count, and 22 the 16-bit FAT size. 0x2C, 0x01 is little-endian 300, a size the
// test expects to be refused. The last case writes a FAT32 type string into a FAT16 boot sector.
TEST(FastFatDamage, UnusableBootSectorsAreRefused) {
  TempDir folder;
  const auto original = ReadFileBytes(FixturePath("fat16.img"));
  struct Case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"zero sectors per cluster", 13, {0}},
      {"zero bytes per sector", 11, {0, 0}},
      {"odd bytes per sector", 11, {0x2C, 0x01}},
      {"no FAT", 16, {0}},
      {"no reserved sectors", 14, {0, 0}},
      {"no FAT size", 22, {0, 0}},
      {"FAT32 without root cluster", 82, {'F', 'A', 'T', '3', '2', ' ', ' ', ' '}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so only one field is wrong at a time.
    auto image = original;
    std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<long>(c.offset));
    const std::string path = folder.File("boot.img");
    WriteFileBytes(path, image);
    CFastFatRecovery engine;
    // Once the open is refused, every later call must return the same kInvalidData status instead
    // of working on a half-built layout.
    EXPECT_EQ(engine.OpenImage(path, 0), kErrorInvalidData);
    EXPECT_EQ(engine.Scan(""), kErrorInvalidData);
    EXPECT_EQ(engine.LoadVolumeBitmap(), kErrorInvalidData);
    EXPECT_EQ(engine.GetRecordCount(), 0u);
    FoundFileRecord record{};
    // A nonzero size gives Recover something to attempt, so the refusal comes from the failed open
    // and not from an empty file.
    record.size = 10;
    EXPECT_EQ(engine.Recover(record, folder.File("x"), 0), kErrorInvalidData);
  }
}

TEST(FastFatDamage, ClustersAbove100MiBAreRefused) {
  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(FixturePath("fat16.img"), 0), 0);
  TempDir folder;
  FoundFileRecord record{};
  // The cluster size of 200 MiB is taken from the record itself. The engine must refuse it before
  // it allocates a cluster buffer.
  record.clusterSize = 200 * 1024 * 1024;
  record.entryKey = 3;
  record.size = 4096;
  SetRecordName(record, "big.txt");
  EXPECT_EQ(engine.Recover(record, folder.File("big.txt"), 0), kErrorClusterTooLarge);
  std::string path;
  uint8_t buffer[64];
  uint32_t count = sizeof buffer;
  EXPECT_EQ(engine.ExtractForPreview(record, path, buffer, count, nullptr, nullptr), kErrorClusterTooLarge);
  // On refusal the preview also reports zero bytes delivered.
  EXPECT_EQ(count, 0u);
}

// A FAT16 copy with the byte offsets needed to damage it.
struct Fat16Copy {
  // The raw fixture bytes. The tests damage them and then write them to a new image.
  std::vector<uint8_t> image;
  // The layout and found tree come from an engine that scanned the undamaged fixture, so offsets
  // and clusters refer to the original image.
  FatVolumeLayout layout;
  std::map<std::string, FoundFileRecord> found;
  // Byte offset of a cluster's first sector within `image`.
  size_t ClusterOffset(uint32_t cluster) const { return layout.ClusterSector(cluster) * layout.bytesPerSector; }
  // Every FAT copy is changed, so the engine sees the damage whichever copy it reads. Copy n
  // starts (reservedSectors + n * sectorsPerFat) * bytesPerSector bytes in, and each FAT16 entry
  // is 2 bytes. With 4 reserved sectors, 32 sectors per FAT and 512-byte sectors, copy 1 starts at
  // 18432.
  void SetFat(uint32_t cluster, uint16_t value) {
    for (uint32_t copy = 0; copy < layout.fatCount; ++copy) {
      const size_t fat = (layout.reservedSectors + copy * layout.sectorsPerFat) * layout.bytesPerSector;
      WriteLe16(image.data() + fat + cluster * 2, value);
    }
  }
  // Reads only the first FAT copy.
  uint16_t Fat(uint32_t cluster) const {
    return ReadLe16(image.data() + layout.reservedSectors * layout.bytesPerSector + cluster * 2);
  }
};

Fat16Copy LoadFat16() {
  Fat16Copy copy;
  copy.image = ReadFileBytes(FixturePath("fat16.img"));
  CFastFatRecovery engine;
  EXPECT_EQ(engine.OpenImage(FixturePath("fat16.img"), 0), 0);
  EXPECT_EQ(engine.Scan(""), 0);
  copy.layout = engine.Layout();
  copy.found = CollectTree(engine);
  return copy;
}

TEST(FastFatDamage, DirectoryLoopsAreReadOnce) {
  TempDir folder;
  Fat16Copy copy = LoadFat16();
  // The record's entryKey is used as the folder's first cluster.
  const uint32_t liveDir = static_cast<uint32_t>(copy.found.at("LIVEDIR").entryKey);
  const uint32_t longFolder = static_cast<uint32_t>(copy.found.at("Long Folder Name").entryKey);
  // Each folder gets an entry for the other, and their clusters chain into
  // each other in the FAT.
  auto addSubdirectory = [&](uint32_t in, uint32_t target, const char* name) {
    // `dot` points at the first entry of the folder's first cluster.
    uint8_t* dot = copy.image.data() + copy.ClusterOffset(in);
    // The search starts at byte 64 to skip the "." and ".." entries, 32 bytes each. Only a first
    // byte of 0 counts as a free slot.
    for (size_t offset = 64; offset < copy.layout.ClusterBytes(); offset += 32) {
      if (dot[offset] != 0) continue;
      // The new entry first takes a full copy of ".", then gets its 11-byte name and the target's
      // cluster in the low cluster word at offset 26.
      std::copy(dot, dot + 32, dot + offset);  // valid times and attributes of "."
      std::copy(name, name + 11, dot + offset);
      WriteLe16(dot + offset + 26, static_cast<uint16_t>(target));
      return;
    }
    // FAIL returns only from the lambda; the test goes on with whatever entries were added.
    FAIL() << "no free entry";
  };
  addSubdirectory(liveDir, longFolder, "LOOPA      ");
  addSubdirectory(longFolder, liveDir, "LOOPB      ");
  // Each folder's cluster now chains to the other, a two-cluster cycle in the FAT.
  copy.SetFat(liveDir, static_cast<uint16_t>(longFolder));
  copy.SetFat(longFolder, static_cast<uint16_t>(liveDir));
  const std::string path = folder.File("loop.img");
  WriteFileBytes(path, copy.image);

  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(path, 0), 0);
  ASSERT_EQ(engine.Scan(""), 0);
  const auto found = CollectTree(engine);
  // Both folders stay reachable from the root, each read once.
  EXPECT_EQ(found.count("LIVEDIR/!one.txt"), 1u);
  // LOOPA leads into Long Folder Name, so its file appears under the loop entry, and the listing
  // must still end.
  EXPECT_EQ(found.count("LIVEDIR/LOOPA/!nner.txt"), 1u);
  ScanAndRecoverEverything(path, folder.Path());
}

TEST(FastFatDamage, FileChainLoopEndsTheFileWithAStatus) {
  TempDir folder;
  Fat16Copy copy = LoadFat16();
  const FoundFileRecord frag = copy.found.at("!EEPDIR/FRAG.BIN");
  // Walk FRAG.BIN's chain to its last cluster and point that back at the first.
  uint32_t cluster = static_cast<uint32_t>(frag.entryKey);
  while (copy.Fat(cluster) < 0xFFF8) cluster = copy.Fat(cluster);
  // Pointing the last cluster back at the first turns the chain into a cycle.
  copy.SetFat(cluster, static_cast<uint16_t>(frag.entryKey));
  // ... and claim a size of nearly 4 GiB.
  const long entry = FindShortEntry(copy.image, "FRAG    BIN");
  ASSERT_GT(entry, 0);
  // Offset 28 of a short entry is the 32-bit file size; 0xFFFFFFF0 is 4294967280 bytes.
  WriteLe32(copy.image.data() + entry + 28, 0xFFFFFFF0u);
  const std::string path = folder.File("chain.img");
  WriteFileBytes(path, copy.image);

  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(path, 0), 0);
  ASSERT_EQ(engine.Scan(""), 0);
  const FoundFileRecord looped = CollectTree(engine).at("!EEPDIR/FRAG.BIN");
  // The file must stop with kInvalidData when its chain repeats, and not follow the loop until the
  // claimed size.
  EXPECT_EQ(engine.Recover(looped, folder.File("frag.bin"), 0), kErrorInvalidData);
  // Under 1 MiB written shows that the cycle was cut early, far short of the 4 GiB claimed.
  EXPECT_LT(std::filesystem::file_size(folder.File("frag.bin")), 1u << 20);
}

TEST(FastFatDamage, HostileNamesNeverLeadOutsideTheDestination) {
  TempDir folder;
  auto image = ReadFileBytes(FixturePath("fat16.img"));
  // Long names that try to climb out of the destination or hide control characters.
  ASSERT_TRUE(test::ReplaceLongNamePiece(image, u"Long Name Pho", u"../../evil\x01/x"));
  ASSERT_TRUE(test::ReplaceLongNamePiece(image, u"Long Folder N", u".."));
  ASSERT_TRUE(test::ReplaceLongNamePiece(image, u"Deep Picture.", u"../../../evil"));
  const std::string path = folder.File("hostile.img");
  WriteFileBytes(path, image);

  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(path, 0), 0);
  ASSERT_EQ(engine.Scan(""), 0);
  const auto found = CollectTree(engine);
  // The tree keeps names exactly as on disk, so only Recover may change them.
  ASSERT_EQ(found.count("../../evil\x01/xto 2024.jpg"), 1u);
  ASSERT_EQ(found.count("../!nner.txt"), 1u);
  ASSERT_EQ(found.count("!ELDIR/../../../eviljpg"), 1u);

  // Whole folders through the engine: the children's names come from the disk.
  const std::string out = folder.Path() + "/deep/out";
  std::filesystem::create_directories(out);
  // The separator count of `out` is passed as the depth for folder recovery.
  const int depth = CountPathSeparators(out);
  EXPECT_EQ(engine.Recover(found.at(".."), out + "/up", depth), 0);
  EXPECT_EQ(engine.Recover(found.at("!ELDIR"), out + "/deleted", depth), 0);
  EXPECT_TRUE(std::filesystem::exists(out + "/up/!nner.txt"));
  // Either of two cleaned forms of "../../../evil" is accepted, as long as it stays a plain name
  // inside "deleted".
  EXPECT_TRUE(std::filesystem::exists(out + "/deleted/.._.._..__eviljpg") ||
              std::filesystem::exists(out + "/deleted/.._.._.._eviljpg"));
  // Every path created must start with `out`; only the image itself and the "deep" parent folder
  // are skipped.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
    const std::string where = entry.path().string();
    if (where == path || where == folder.Path() + "/deep") continue;
    EXPECT_EQ(where.rfind(out, 0), 0u) << where;
  }
}

}  // namespace
}  // namespace pictorix
