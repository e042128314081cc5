// The quick scan and the extraction on images made by mkfs.vfat and mtools
// (tests/fixtures/make-fat-images.sh): every deleted file is listed with its
// name and folder, live files in live folders are not, and what is written
// out equals the original bytes.
#include <gtest/gtest.h>

#include "fat/CFastFatRecovery.h"
#include "fat/FatTestSupport.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::CollectTree;
using test::FixturePath;
using test::ReadFatManifest;
using test::ReadFileBytes;
using test::TempDir;

struct ImageCase {
  const char* image;
  FatType type;
  uint32_t bytesPerSector;
};

class FastFatFixtureTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FastFatFixtureTest, ListsDeletedFilesAndRecoversTheirBytes) {
  const ImageCase& param = GetParam();
  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(FixturePath(param.image), u'A'), 0);
  EXPECT_EQ(engine.Layout().type, param.type);
  EXPECT_EQ(engine.Layout().bytesPerSector, param.bytesPerSector);
  if (param.type == FatType::kFat32) {
    EXPECT_GT(engine.Layout().clusterCount, 65536u);
  }
  ASSERT_EQ(engine.Scan(""), 0);

  const auto found = CollectTree(engine);
  const auto manifest = ReadFatManifest();
  ASSERT_FALSE(manifest.empty());
  TempDir out;
  for (const auto& line : manifest) {
    SCOPED_TRACE(line.kind + " " + line.path);
    if (line.kind == "absent") {
      for (const auto& [path, record] : found) EXPECT_NE(RecordName(record), line.path) << path;
      continue;
    }
    auto it = found.find(line.path);
    ASSERT_NE(it, found.end());
    const FoundFileRecord& record = it->second;
    EXPECT_EQ(+record.isDirectory, 0);
    EXPECT_EQ(+record.sourceKind, +kSourceQuickFat);
    EXPECT_EQ(+record.driveLetter, +u'A');
    EXPECT_EQ(+record.intact, 1);
    EXPECT_NE(+record.lastWrite, 0u);
    if (line.kind != "exact") continue;
    const std::string target = out.File("r/" + std::to_string(record.recordNumber));
    ASSERT_EQ(engine.Recover(record, target, CountPathSeparators(out.Path())), 0);
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(FixturePath("fat-src/" + line.source)));
  }
  // Folders on the way to a listed file are listed too; the live folder
  // that only holds live files is not.
  EXPECT_EQ(found.count("LIVEDIR"), 1u);
  EXPECT_EQ(found.count("!ELDIR/!UB"), 1u);
  EXPECT_EQ(found.count("SPACE/!ole4.bin"), 1u);
  EXPECT_EQ(+found.at("!ELDIR").deleted, 1);
  EXPECT_EQ(+found.at("LIVEDIR").deleted, 0);
}

INSTANTIATE_TEST_SUITE_P(Images, FastFatFixtureTest,
                         ::testing::Values(ImageCase{"fat12.img", FatType::kFat12, 512},
                                           ImageCase{"fat16.img", FatType::kFat16, 512},
                                           ImageCase{"fat16-4k.img", FatType::kFat16, 4096},
                                           ImageCase{"fat32.img", FatType::kFat32, 512}),
                         [](const auto& info) {
                           std::string name = info.param.image;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace pictorix
