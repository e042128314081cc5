// What is no FAT directory data stays out of the deep FAT scan: random
// bytes, other file systems and media files pass neither directory test, so
// the engine finds no folders there.
#include <gtest/gtest.h>

#include <random>

#include "fat/DeepFatTestSupport.h"
#include "fat/FatTestSupport.h"
#include "platform/PlatformFile.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::DeepScanImage;
using test::FixturePath;
using test::TempDir;

TEST(DeepFatReject, SixtyFourMebibytesOfRandomData) {
  TempDir folder;
  const std::string path = folder.File("random.img");
  {
    PlatformFile file;
    ASSERT_EQ(file.Open(path, FileMode::kWriteCreateTruncate), 0);
    std::mt19937_64 random(20240309);
    std::vector<uint64_t> block(8192);
    for (uint64_t offset = 0; offset < (64ull << 20); offset += block.size() * 8) {
      for (uint64_t& word : block) word = random();
      ASSERT_EQ(file.WriteAt(offset, block.data(), block.size() * 8), 0);
    }
  }
  CProfessionalFatRecovery engine;
  const auto counts = DeepScanImage(engine, path);
  EXPECT_EQ(counts.starts, 0u);
  EXPECT_LE(counts.sectors, 2u);
  EXPECT_TRUE(engine.Geometries().empty());
  EXPECT_LE(engine.GetRecordCount(), 2u);
}

TEST(DeepFatReject, OtherFileSystemsAndMediaFiles) {
  for (const char* name : {"deepfat-ntfs.img", "deepfat-ext4.img", "deepfat-media.bin"}) {
    SCOPED_TRACE(name);
    CProfessionalFatRecovery engine;
    const auto counts = DeepScanImage(engine, FixturePath(name));
    EXPECT_EQ(counts.starts, 0u);
    EXPECT_EQ(counts.sectors, 0u);
    EXPECT_EQ(engine.GetRecordCount(), 0u);
    EXPECT_TRUE(engine.Geometries().empty());
  }
}

}  // namespace
}  // namespace pictorix
