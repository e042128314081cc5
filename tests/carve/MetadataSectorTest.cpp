/*
 * Checks IsMetadataSector on fixture volume images and on hand-built sectors. It covers NTFS
 * records in a real volume, FAT boot sectors whose OEM name is rewritten, a FAT16 root directory
 * sector, and byte rules on buffer length and null. Twenty thousand random sectors must all be
 * rejected. Fixtures come from the detection directory, either whole or as a prefix of the file.
 */
#include "carve/MetadataSector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

// The first `count` bytes of a fixture volume (all of it by default).
std::vector<uint8_t> Image(const std::string& name, size_t count = SIZE_MAX) {
  // SIZE_MAX reads the whole file. Otherwise at most `count` bytes are read, and the vector
  // shrinks to what arrived, so a short fixture gives a shorter vector.
  if (count == SIZE_MAX) return test::ReadFileBytes(test::FixturePath("detection/" + name));
  std::ifstream in(test::FixturePath("detection/" + name), std::ios::binary);
  std::vector<uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// Compares only strlen(text) bytes, so the caller must supply at least that many.
bool StartsWith(const uint8_t* sector, const char* text) { return std::memcmp(sector, text, std::strlen(text)) == 0; }

TEST(MetadataSector, EveryKindOfNtfsMetadataInARealVolume) {
  const std::vector<uint8_t> image = Image("ntfs.img");
  size_t fileRecords = 0, indexRecords = 0, restartPages = 0, attributeTables = 0;
  // Walks whole 512-byte sectors only; a trailing partial sector is never tested.
  for (size_t offset = 0; offset + 512 <= image.size(); offset += 512) {
    const uint8_t* sector = image.data() + offset;
    const bool metadata = IsMetadataSector(sector, 512);
    if (StartsWith(sector, "FILE")) {
      ++fileRecords;
      EXPECT_TRUE(metadata) << offset;
    } else if (StartsWith(sector, "INDX")) {
      ++indexRecords;
      EXPECT_TRUE(metadata) << offset;
    } else if (StartsWith(sector, "RSTR")) {
      ++restartPages;
      EXPECT_TRUE(metadata) << offset;
    } else if (std::memcmp(sector, "$\0S\0T\0A\0", 8) == 0) {
      ++attributeTables;
      EXPECT_TRUE(metadata) << offset;
    }
  }
  EXPECT_GT(fileRecords, 16u);
  EXPECT_GT(indexRecords, 0u);
  // mkntfs leaves the log file unwritten; restart pages are checked byte by
  // byte below.
  EXPECT_EQ(restartPages, 0u);
  EXPECT_EQ(attributeTables, 1u);
  // Sector 0 of the image is the boot sector, which matches none of the four prefixes above.
  EXPECT_TRUE(IsMetadataSector(image.data(), 512)) << "boot sector";
}

TEST(MetadataSector, BootSectorsWithWindowsNames) {
  EXPECT_TRUE(IsMetadataSector(Image("exfat.img", 512).data(), 512));
  // mkfs.vfat writes its own OEM name, which is not one of Windows'.
  std::vector<uint8_t> fat32 = Image("fat32.img", 512);
  EXPECT_FALSE(IsMetadataSector(fat32.data(), 512));
  for (const char* oem : {"MSWIN4.1", "MSWIN4.0", "MSDOS5.0"}) {
    std::memcpy(fat32.data() + 3, oem, 8);
    EXPECT_TRUE(IsMetadataSector(fat32.data(), 512)) << oem;
  }
  // Changing byte 2 alone turns an accepted sector back into a rejection, so the rule checks more
  // than the OEM name.
  fat32[2] = 0x91;
  EXPECT_FALSE(IsMetadataSector(fat32.data(), 512));
}

TEST(MetadataSector, FatDirectorySectors) {
  const std::vector<uint8_t> image = Image("fat16-dirs.img", 64 * 1024);
  // Reserved sectors plus FAT count (byte 16) times sectors per FAT (byte 22). For example, 2 FATs
  // of 32 sectors give sector 68, at byte 34816, inside the 64 KiB read.
  const size_t root = 4 + image[16] * size_t{image[22]};  // reserved 4 sectors
  // Confirms the reserved-sector count of 4 that the line above assumes.
  ASSERT_EQ(image[14], 4);
  EXPECT_TRUE(IsMetadataSector(image.data() + root * 512, 512));
}

TEST(MetadataSector, ByteRules) {
  std::vector<uint8_t> sector(512, 0x5A);
  EXPECT_FALSE(IsMetadataSector(sector.data(), sector.size()));
  std::memcpy(sector.data(), "RSTR", 4);
  EXPECT_FALSE(IsMetadataSector(sector.data(), sector.size())) << "restart page without NTFS";
  std::memcpy(sector.data() + 504, "N\0T\0F\0S\0", 8);
  EXPECT_TRUE(IsMetadataSector(sector.data(), sector.size()));
  // With 511 bytes, the text at 504..511 no longer lies wholly inside the buffer.
  EXPECT_FALSE(IsMetadataSector(sector.data(), 511)) << "the text must lie inside the buffer";
  std::memcpy(sector.data(), "FILE", 4);
  EXPECT_TRUE(IsMetadataSector(sector.data(), 32));
  EXPECT_FALSE(IsMetadataSector(sector.data(), 31));
  EXPECT_FALSE(IsMetadataSector(nullptr, 512));
}

TEST(MetadataSector, RandomDataIsNotMetadata) {
  // The fixed seed makes any failing sector reproducible.
  std::mt19937_64 random(12345);
  std::vector<uint8_t> sector(512);
  for (int i = 0; i < 20000; ++i) {
    for (size_t j = 0; j < sector.size(); j += 8) {
      const uint64_t value = random();
      std::memcpy(sector.data() + j, &value, 8);
    }
    ASSERT_FALSE(IsMetadataSector(sector.data(), sector.size()));
  }
}

}  // namespace
}  // namespace pictorix
