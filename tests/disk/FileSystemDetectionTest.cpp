/*
 * Tests the volume classifier: ClassifyVolume takes the first kVolumeProbeBytes of a volume and
 * answers FAT, NTFS, ext, exFAT or none, while IsNtfsBootSector, IsFatBootSector, IsExtSuperblock
 * and IsEncryptedVolume each judge one structure. Images made by the real formatting tools check
 * the accepting side and that each predicate agrees with the classification, and a guard test
 * checks the images still hold the layouts the rules tell apart. Truncated and null buffers check
 * that nothing is read out of bounds. Hand-built or mutated sectors check each NTFS, FAT and ext
 * rule alone, the FAT cluster-count borders and the refusal of encrypted volumes.
 */
#include "disk/FileSystemDetection.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/LittleEndian.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::FixturePath;

// The result is cut to what was actually read, so a short or missing fixture gives fewer bytes,
// down to none; callers check the size where it matters.
std::vector<uint8_t> FirstBytes(const std::string& image, size_t count = kVolumeProbeBytes) {
  std::ifstream in(FixturePath("detection/" + image), std::ios::binary);
  std::vector<uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// ---------------------------------------------------------------------------
// Volumes formatted by the real tools.

struct ToolVolume {
  const char* image;
  VolumeKind kind;
};

class ToolVolumes : public testing::TestWithParam<ToolVolume> {};

TEST_P(ToolVolumes, ClassifiedByTheirFirst16KiB) {
  const ToolVolume& volume = GetParam();
  const std::vector<uint8_t> start = FirstBytes(volume.image);
  // A fixture shorter than the probe size would make the checks below meaningless, so it stops the
  // test.
  ASSERT_EQ(start.size(), kVolumeProbeBytes);
  EXPECT_EQ(ClassifyVolume(start.data(), start.size()), volume.kind);

  // Each predicate agrees with the classification on its own.
  EXPECT_EQ(IsNtfsBootSector(start.data(), start.size()), volume.kind == VolumeKind::kNtfs);
  EXPECT_EQ(IsFatBootSector(start.data(), start.size()), volume.kind == VolumeKind::kFat);
  // The superblock sits kExtSuperblockOffset bytes into the volume, so the pointer and the length
  // are both moved by that much.
  EXPECT_EQ(IsExtSuperblock(start.data() + kExtSuperblockOffset, start.size() - kExtSuperblockOffset),
            volume.kind == VolumeKind::kExt);
  // None of the tool-made volumes may count as encrypted.
  EXPECT_FALSE(IsEncryptedVolume(start.data(), start.size()));
}

INSTANTIATE_TEST_SUITE_P(Images, ToolVolumes,
                         testing::Values(ToolVolume{"fat12.img", VolumeKind::kFat},
                                         ToolVolume{"fat16.img", VolumeKind::kFat},
                                         ToolVolume{"fat32.img", VolumeKind::kFat},
                                         ToolVolume{"fat32-few-clusters.img", VolumeKind::kFat},
                                         ToolVolume{"fat16-dirs.img", VolumeKind::kFat},
                                         ToolVolume{"ntfs.img", VolumeKind::kNtfs},
                                         ToolVolume{"ntfs-64k-clusters.img", VolumeKind::kNtfs},
                                         ToolVolume{"ext2.img", VolumeKind::kExt},
                                         ToolVolume{"ext3.img", VolumeKind::kExt},
                                         ToolVolume{"ext4.img", VolumeKind::kExt},
                                         ToolVolume{"exfat.img", VolumeKind::kExfat}),
                         [](const testing::TestParamInfo<ToolVolume>& info) {
                           std::string name = info.param.image;
                           // Drops ".img" and turns dashes into underscores, since test names take
                           // only letters, digits and underscores: "fat32-few-clusters.img"
                           // becomes "fat32_few_clusters".
                           name.resize(name.size() - 4);
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

TEST(FileSystemDetection, ToolVolumesCoverTheLayoutsTheRulesDistinguish) {
  // Guards the fixtures themselves: the cases below are what the images are
  // there for.
  const std::vector<uint8_t> ntfs64k = FirstBytes("ntfs-64k-clusters.img", 512);
  EXPECT_EQ(ntfs64k[13], 128);  // 128 sectors per cluster
  const std::vector<uint8_t> fewClusters = FirstBytes("fat32-few-clusters.img", 512);
  EXPECT_EQ(ReadLe16(fewClusters.data() + 22), 0);  // no 16-bit FAT size
  // Clusters = (32-bit total sectors at 32 - reserved sectors at 14 - FAT count at 16 * 32-bit FAT
  // size at 36) / sectors per cluster; this FAT32 layout has no root directory area, so none is
  // subtracted.
  const uint32_t clusters = (ReadLe32(fewClusters.data() + 32) - ReadLe16(fewClusters.data() + 14) -
                             fewClusters[16] * ReadLe32(fewClusters.data() + 36)) /
                            fewClusters[13];
  // Below 65525 is the case ClusterCountBorders calls FAT32 below its smallest, which must still
  // be accepted.
  EXPECT_LT(clusters, 65525u);
  const std::vector<uint8_t> ext2 = FirstBytes("ext2.img");
  EXPECT_EQ(ReadLe32(ext2.data() + 1024 + 24), 0u);  // 1 KiB blocks
  const std::vector<uint8_t> ext4 = FirstBytes("ext4.img");
  EXPECT_EQ(ReadLe32(ext4.data() + 1024 + 24), 2u);  // 4 KiB blocks
}

TEST(FileSystemDetection, TruncatedBuffersAreNeverReadPastTheirEnd) {
  // Exact-size heap copies: the sanitizer reports any read past the end.
  for (const char* image : {"fat12.img", "fat32.img", "ntfs.img", "ext2.img", "ext4.img", "exfat.img"}) {
    const std::vector<uint8_t> start = FirstBytes(image);
    // Lengths up to 1200 run below and past the 512-byte boot sector and on into the superblock at
    // 1024.
    for (size_t length = 0; length <= 1200; ++length) {
      std::vector<uint8_t> copy(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(length));
      // A zero length passes null, as a caller with no data would.
      const uint8_t* data = copy.empty() ? nullptr : copy.data();
      // Below 512 bytes both boot-sector tests must refuse; from 512 on they must give the same
      // answer as on the image's full first sector.
      const bool whole = length >= 512;
      EXPECT_EQ(IsNtfsBootSector(data, length), whole && IsNtfsBootSector(start.data(), 512)) << image << length;
      EXPECT_EQ(IsFatBootSector(data, length), whole && IsFatBootSector(start.data(), 512)) << image << length;
      // These results are not checked; the calls are there so the sanitizer sees every read they
      // make.
      IsEncryptedVolume(data, length);
      IsExtSuperblock(data, length);
      ClassifyVolume(data, length);
    }
  }
  // The ext fields read end at byte 88 of the superblock.
  const std::vector<uint8_t> ext2 = FirstBytes("ext2.img");
  // One byte short of the end of the last field read gives kNone, and the full 88 bytes give kExt.
  std::vector<uint8_t> cut(ext2.begin(), ext2.begin() + 1024 + 87);
  EXPECT_EQ(ClassifyVolume(cut.data(), cut.size()), VolumeKind::kNone);
  cut.assign(ext2.begin(), ext2.begin() + 1024 + 88);
  EXPECT_EQ(ClassifyVolume(cut.data(), cut.size()), VolumeKind::kExt);
}

TEST(FileSystemDetection, NullBuffersAreNothing) {
  // A null pointer is refused even when a large length comes with it.
  EXPECT_FALSE(IsNtfsBootSector(nullptr, 4096));
  EXPECT_FALSE(IsFatBootSector(nullptr, 4096));
  EXPECT_FALSE(IsExtSuperblock(nullptr, 4096));
  EXPECT_FALSE(IsEncryptedVolume(nullptr, 4096));
  EXPECT_EQ(ClassifyVolume(nullptr, kVolumeProbeBytes), VolumeKind::kNone);
}

// ---------------------------------------------------------------------------
// NTFS rules the tools never break.

TEST(NtfsBootSector, EachRuleRejectsOnItsOwn) {
  const std::vector<uint8_t> real = FirstBytes("ntfs.img", 512);
  ASSERT_TRUE(IsNtfsBootSector(real.data(), real.size()));
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // Each case changes one byte of an accepted sector, so a refusal can come only from the rule
  // that byte tests.
  const Case cases[] = {
      {"OEM name", 3, 'n'},           {"bytes per sector 256", 12, 0x01}, {"reserved sectors 1", 14, 1},
      {"3 sectors per cluster", 13, 3}, {"FAT count", 16, 2},             {"root entries", 17, 1},
      {"root entries high", 18, 1},   {"small sector count", 19, 1},      {"small sector count high", 20, 1},
      {"FAT size", 22, 1},            {"FAT size high", 23, 1},           {"large sector count", 32, 1},
      {"large sector count 3", 35, 1}, {"boot signature", 510, 0x56},     {"boot signature 2", 511, 0xAB},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sector = real;
    sector[c.offset] = c.value;
    // With byte 12 at 0x01 and byte 11 zeroed, the 16-bit value at 11 reads 0x0100 = 256.
    if (std::string(c.what) == "bytes per sector 256") sector[11] = 0;
    EXPECT_FALSE(IsNtfsBootSector(sector.data(), sector.size())) << c.what;
  }
  std::vector<uint8_t> noSectors = real;
  // A 64-bit sector count of zero at offset 40 is refused.
  WriteLe64(noSectors.data() + 40, 0);
  EXPECT_FALSE(IsNtfsBootSector(noSectors.data(), noSectors.size()));
  // A zero sector size is a multiple of 512 but no readable volume.
  std::vector<uint8_t> zeroSize = real;
  WriteLe16(zeroSize.data() + 11, 0);
  EXPECT_FALSE(IsNtfsBootSector(zeroSize.data(), zeroSize.size()));
}

TEST(NtfsBootSector, AcceptsLargeSectorsAndEveryPowerOfTwoClusterSize) {
  std::vector<uint8_t> sector = FirstBytes("ntfs.img", 512);
  // 4096-byte sectors are accepted, and with them every sectors-per-cluster value from 1 to 128
  // that is a power of two.
  WriteLe16(sector.data() + 11, 4096);
  for (uint8_t perCluster : {1, 2, 4, 8, 16, 32, 64, 128}) {
    sector[13] = perCluster;
    EXPECT_TRUE(IsNtfsBootSector(sector.data(), sector.size())) << int{perCluster};
  }
}

TEST(NtfsBootSector, AnNtfsSectorIsNeverAlsoFat) {
  // NTFS demands a FAT count of 0, which both FAT tests refuse: classification
  // cannot depend on which test runs first.
  const std::vector<uint8_t> start = FirstBytes("ntfs.img");
  EXPECT_FALSE(IsFatBootSector(start.data(), start.size()));
  EXPECT_EQ(ClassifyVolume(start.data(), start.size()), VolumeKind::kNtfs);
}

// ---------------------------------------------------------------------------
// FAT rules at their borders.

// A FAT boot sector with `clusters` clusters of one sector each.
std::array<uint8_t, 512> FatSector(uint32_t clusters, bool fat32) {
  // The array starts zero-filled. The sector has 512-byte sectors, one sector per cluster, two
  // FATs of 100 sectors each and 32 reserved sectors for FAT32 or 1 otherwise; FAT12/16 adds 32
  // root directory sectors, and the total is set so the clusters come out exactly as asked.
  std::array<uint8_t, 512> s{};
  s[0] = 0xEB;
  s[1] = 0x3C;
  s[2] = 0x90;
  std::memcpy(s.data() + 3, "MSWIN4.1", 8);
  WriteLe16(s.data() + 11, 512);
  s[13] = 1;
  WriteLe16(s.data() + 14, fat32 ? 32 : 1);
  s[16] = 2;
  const uint32_t fatSize = 100;
  // E.g. 65524 clusters, not FAT32: 65524 + 1 + 200, plus 32 root sectors below, gives a total of
  // 65757.
  uint32_t total = clusters + (fat32 ? 32 : 1) + 2 * fatSize;
  if (fat32) {
    WriteLe32(s.data() + 36, fatSize);
    std::memcpy(s.data() + 82, "FAT32   ", 8);
  } else {
    WriteLe16(s.data() + 17, 512);  // 32 root directory sectors
    total += 32;
    WriteLe16(s.data() + 22, fatSize);
  }
  WriteLe32(s.data() + 32, total);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

TEST(FatBootSector, ClusterCountBorders) {
  struct Case {
    const char* what;
    uint32_t clusters;
    bool fat32;
    bool fat;
  };
  // The 65524/65525 border rejects nothing, since whichever test matches the layout accepts it;
  // only counts from 0x0FFFFFF0 up are refused, in both layouts.
  const Case cases[] = {
      {"FAT16 at its largest", 65524, false, true},
      {"FAT16 layout one cluster past it: the FAT12/16 test still decides", 65525, false, true},
      {"FAT32 below its smallest: the FAT32 test still decides", 65524, true, true},
      {"FAT32 at its smallest", 65525, true, true},
      {"FAT32 at its largest", 0x0FFFFFEF, true, true},
      {"FAT32 past its largest", 0x0FFFFFF0, true, false},
      {"FAT16 layout with a FAT32 count", 0x0FFFFFF0, false, false},
  };
  for (const Case& c : cases) {
    const auto sector = FatSector(c.clusters, c.fat32);
    EXPECT_EQ(IsFatBootSector(sector.data(), sector.size()), c.fat) << c.what;
  }
}

TEST(FatBootSector, FieldRules) {
  struct Mutation {
    const char* what;
    bool fat32;
    void (*apply)(uint8_t*);
    bool fat;
  };
  const Mutation mutations[] = {
      {"zero bytes per sector", false, [](uint8_t* s) { WriteLe16(s + 11, 0); }, false},
      {"bytes per sector 1000", false, [](uint8_t* s) { WriteLe16(s + 11, 1000); }, false},
      {"zero sectors per cluster", false, [](uint8_t* s) { s[13] = 0; }, false},
      {"3 sectors per cluster", false, [](uint8_t* s) { s[13] = 3; }, false},
      {"no FATs", false, [](uint8_t* s) { s[16] = 0; }, false},
      {"no FAT size", false, [](uint8_t* s) { WriteLe16(s + 22, 0); }, false},
      {"areas larger than the volume", false, [](uint8_t* s) { WriteLe16(s + 14, 0xFFFF); }, false},
      {"no boot signature", false, [](uint8_t* s) { s[510] = 0; }, false},
      {"16-bit sector count only", false,
       [](uint8_t* s) {
         // Moves the total into the 16-bit field at 19; for 30000 clusters it is 30233, which
         // fits, so the sector stays FAT.
         WriteLe16(s + 19, static_cast<uint16_t>(ReadLe32(s + 32)));
         WriteLe32(s + 32, 0);
       },
       true},
      {"FAT32 without its type text", true, [](uint8_t* s) { s[82] = 'X'; }, false},
      {"FAT32 without a 32-bit sector count", true,
       [](uint8_t* s) {
         // A FAT32 sector with only the 16-bit count set is refused.
         WriteLe16(s + 19, 60000);
         WriteLe32(s + 32, 0);
       },
       false},
      {"FAT32 without FAT size", true, [](uint8_t* s) { WriteLe32(s + 36, 0); }, false},
      {"4096-byte sectors", true, [](uint8_t* s) { WriteLe16(s + 11, 4096); }, true},
  };
  for (const Mutation& m : mutations) {
    // 100000 clusters lies above the FAT32 floor and 30000 below the FAT16 ceiling, so each base
    // sector is valid before its mutation.
    auto sector = FatSector(m.fat32 ? 100000 : 30000, m.fat32);
    m.apply(sector.data());
    EXPECT_EQ(IsFatBootSector(sector.data(), sector.size()), m.fat) << m.what;
  }
}

TEST(FatBootSector, EncryptedVolumesAreNotFat) {
  const std::vector<uint8_t> real = FirstBytes("fat32.img");
  ASSERT_TRUE(IsFatBootSector(real.data(), real.size()));

  std::vector<uint8_t> signature = real;
  // The OEM name field at offset 3 is overwritten with the signature string.
  std::memcpy(signature.data() + 3, "-FVE-FS-", 8);
  EXPECT_TRUE(IsEncryptedVolume(signature.data(), signature.size()));
  EXPECT_FALSE(IsFatBootSector(signature.data(), signature.size()));
  // An encrypted volume is classified as none, not as FAT.
  EXPECT_EQ(ClassifyVolume(signature.data(), signature.size()), VolumeKind::kNone);

  // The mark that an encrypted FAT volume keeps at 480.
  std::vector<uint8_t> trailer = real;
  std::memset(trailer.data() + 480, 'x', 8);
  std::memset(trailer.data() + 488, 0xFF, 19);
  trailer[507] = 0x00;
  trailer[508] = 0x1F;
  trailer[509] = 0x2C;
  EXPECT_TRUE(IsEncryptedVolume(trailer.data(), trailer.size()));
  EXPECT_FALSE(IsFatBootSector(trailer.data(), trailer.size()));
  // Changing byte 509 alone removes the mark, and the same sector is FAT again, so the FAT refusal
  // above came from the mark alone.
  trailer[509] = 0x2D;
  EXPECT_FALSE(IsEncryptedVolume(trailer.data(), trailer.size()));
  EXPECT_TRUE(IsFatBootSector(trailer.data(), trailer.size()));

  // The signature alone needs only the first 11 bytes.
  EXPECT_TRUE(IsEncryptedVolume(signature.data(), 11));
  EXPECT_FALSE(IsEncryptedVolume(signature.data(), 10));
}

// ---------------------------------------------------------------------------
// ext superblock rules.

TEST(ExtSuperblock, EachRuleRejectsOnItsOwn) {
  const std::vector<uint8_t> ext2 = FirstBytes("ext2.img");
  // The ext2 superblock is the 1024 bytes that start at byte 1024 of the image.
  const std::vector<uint8_t> real(ext2.begin() + 1024, ext2.begin() + 2048);
  ASSERT_TRUE(IsExtSuperblock(real.data(), real.size()));
  struct Mutation {
    const char* what;
    void (*apply)(uint8_t*);
  };
  // The last two cases break the pairing of block size and first data block: this ext2 image has 1
  // KiB blocks, so writing 2 to the block-size field at 24 leaves first data block 1 with 4 KiB
  // blocks.
  const Mutation mutations[] = {
      {"magic", [](uint8_t* s) { WriteLe16(s + 56, 0xEF54); }},
      {"no inodes", [](uint8_t* s) { WriteLe32(s + 0, 0); }},
      {"no blocks", [](uint8_t* s) { WriteLe32(s + 4, 0); }},
      {"no blocks per group", [](uint8_t* s) { WriteLe32(s + 32, 0); }},
      {"no inodes per group", [](uint8_t* s) { WriteLe32(s + 40, 0); }},
      {"first inode 2", [](uint8_t* s) { WriteLe32(s + 84, 2); }},
      {"first inode past the inodes", [](uint8_t* s) { WriteLe32(s + 84, ReadLe32(s + 0)); }},
      {"group counts disagree", [](uint8_t* s) { WriteLe32(s + 40, ReadLe32(s + 40) / 4); }},
      {"1 KiB blocks with first data block 0", [](uint8_t* s) { WriteLe32(s + 20, 0); }},
      {"4 KiB blocks with first data block 1", [](uint8_t* s) { WriteLe32(s + 24, 2); }},
  };
  for (const Mutation& m : mutations) {
    std::vector<uint8_t> superblock = real;
    m.apply(superblock.data());
    EXPECT_FALSE(IsExtSuperblock(superblock.data(), superblock.size())) << m.what;
  }
}

TEST(ExtSuperblock, ZeroedBlockIsNotExt) {
  std::vector<uint8_t> zeros(kVolumeProbeBytes, 0);
  EXPECT_EQ(ClassifyVolume(zeros.data(), zeros.size()), VolumeKind::kNone);
  // The magic alone is not enough (and must not divide by zero).
  WriteLe16(zeros.data() + 1024 + 56, 0xEF53);
  // Inode count, block count and first inode are set, but the per-group fields stay zero, so the
  // superblock must be refused by the zero checks alone.
  WriteLe32(zeros.data() + 1024 + 0, 100);
  WriteLe32(zeros.data() + 1024 + 4, 100);
  WriteLe32(zeros.data() + 1024 + 84, 11);
  EXPECT_EQ(ClassifyVolume(zeros.data(), zeros.size()), VolumeKind::kNone);
}

}  // namespace
}  // namespace pictorix
