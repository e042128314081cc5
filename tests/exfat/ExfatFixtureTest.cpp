// The exFAT engine on a card image written through exfat-fuse
// (tests/fixtures/make-exfat-images.sh): every deleted file is listed under
// its folder and full name and written out byte for byte, live files are
// not listed, the factory picks the engine, and the deep scan runs it first
// and sweeps only the clusters the allocation bitmap shows free.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/FoundTreeCollector.h"
#include "deepscan/CProfessionalRecovery.h"
#include "deepscan/EngineFactory.h"
#include "exfat/CFastExfatRecovery.h"
#include "platform/FileTime.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::CollectTree;
using test::FixturePath;
using test::ReadFileBytes;
using test::TempDir;

class DataFolder : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv("XDG_DATA_HOME", folder_.Path().c_str(), 1); }
  TempDir folder_;
};
const auto* const kDataFolder = ::testing::AddGlobalTestEnvironment(new DataFolder);

struct ManifestLine {
  std::string kind, path, source;
};

std::vector<ManifestLine> Manifest() {
  std::vector<ManifestLine> lines;
  std::ifstream in(FixturePath("exfat-manifest.tsv"));
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    ManifestLine line;
    std::getline(fields, line.kind, '\t');
    std::getline(fields, line.path, '\t');
    std::getline(fields, line.source, '\t');
    lines.push_back(line);
  }
  return lines;
}

// Why the exFAT image is missing (it needs root, a loop device and FUSE).
std::string MissingImageReason() {
  if (std::filesystem::exists(FixturePath("exfat-card.img"))) return "";
  std::ifstream in(FixturePath("exfat-card.skip"));
  std::string reason;
  std::getline(in, reason);
  return reason.empty() ? "exfat-card.img was not built" : reason;
}

#define REQUIRE_EXFAT_IMAGE()                                                   \
  do {                                                                          \
    const std::string reason = MissingImageReason();                            \
    if (!reason.empty()) GTEST_SKIP() << reason;                                \
  } while (0)

TEST(ExfatFixture, QuickScanListsDeletedFilesUnderTheirFoldersAndRecoversThem) {
  REQUIRE_EXFAT_IMAGE();
  CFastExfatRecovery engine;
  ASSERT_EQ(engine.OpenImage(FixturePath("exfat-card.img"), u'E'), kSuccess);
  EXPECT_EQ(engine.Geometry().ClusterBytes(), 4096u);
  EXPECT_TRUE(engine.HasUpcaseTable());
  EXPECT_TRUE(engine.HasAllocationBitmap());
  ASSERT_EQ(engine.Scan(""), kSuccess);

  const auto found = CollectTree(engine);
  const auto manifest = Manifest();
  ASSERT_FALSE(manifest.empty());
  TempDir out;
  for (const ManifestLine& line : manifest) {
    SCOPED_TRACE(line.kind + " " + line.path);
    if (line.kind == "absent") {
      for (const auto& [path, record] : found) EXPECT_NE(RecordName(record), line.path) << path;
      continue;
    }
    const auto it = found.find(line.path);
    ASSERT_NE(it, found.end());
    const FoundFileRecord& record = it->second;
    EXPECT_EQ(+record.sourceKind, +kSourceQuickExfat);
    EXPECT_EQ(+record.isDirectory, 0);
    EXPECT_EQ(+record.deleted, 1);
    EXPECT_EQ(+record.intact, 1);
    EXPECT_EQ(+record.driveLetter, +u'E');
    // Written a moment ago, with the offset to UTC the driver stored.
    const CalendarTime written = CalendarFromFileTime(record.lastWrite);
    EXPECT_GE(written.year, 2024);
    EXPECT_NE(+record.created, 0u);
    const std::string target = out.File("r/" + std::to_string(record.recordNumber));
    ASSERT_EQ(engine.Recover(record, target, CountPathSeparators(out.Path())), kSuccess);
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(FixturePath("exfat-src/" + line.source)));
  }
  // The chained file is read through its FAT chain, the others contiguously.
  EXPECT_EQ(engine.OrderOf(found.at("frag.bin")), FatClusterOrder::kChain);
  EXPECT_EQ(engine.OrderOf(found.at("Café été 2024.jpg")), FatClusterOrder::kContiguous);
  // Folders on the way are listed; the removed one as deleted.
  EXPECT_EQ(+found.at("Old Trip").deleted, 1);
  EXPECT_EQ(+found.at("Old Trip/sub").deleted, 1);
  EXPECT_EQ(+found.at("Photos 2024").deleted, 0);
  EXPECT_EQ(found.count("keep.txt"), 0u);

  // A whole folder written out keeps its tree.
  const std::string folderTarget = out.File("trip");
  ASSERT_EQ(engine.Recover(found.at("Old Trip"), folderTarget, CountPathSeparators(out.Path())), kSuccess);
  EXPECT_EQ(ReadFileBytes(folderTarget + "/sub/nested.txt"), ReadFileBytes(FixturePath("exfat-src/nested.txt")));
}

TEST(ExfatFixture, ScanLogReloadsWithTheSameTree) {
  REQUIRE_EXFAT_IMAGE();
  std::string log;
  std::map<std::string, FoundFileRecord> first;
  {
    CFastExfatRecovery engine;
    ASSERT_EQ(engine.OpenImage(FixturePath("exfat-card.img"), u'E'), kSuccess);
    ASSERT_EQ(engine.Scan(""), kSuccess);
    first = CollectTree(engine);
    log = engine.LogPath();
  }
  ASSERT_FALSE(log.empty());
  CFastExfatRecovery reloaded;
  ASSERT_EQ(reloaded.OpenImage(FixturePath("exfat-card.img"), u'E'), kSuccess);
  ASSERT_EQ(reloaded.Scan(log), kSuccess);
  const auto again = CollectTree(reloaded);
  ASSERT_EQ(again.size(), first.size());
  for (const auto& [path, record] : first) EXPECT_EQ(again.count(path), 1u) << path;
}

TEST(ExfatFixture, FactoryPicksTheExfatEngineAndTheDeepScanSweepsOnlyFreeClusters) {
  REQUIRE_EXFAT_IMAGE();
  EngineCreation quick = EngineFactory::CreateEngineForImage(FixturePath("exfat-card.img"), u'E', false);
  EXPECT_EQ(quick.kind, VolumeKind::kExfat);
  ASSERT_NE(dynamic_cast<CFastExfatRecovery*>(quick.engine.get()), nullptr);

  TempDir dir;
  const std::string copy = dir.File("card.img");
  std::filesystem::copy_file(FixturePath("exfat-card.img"), copy);
  CProfessionalRecovery deep;
  ASSERT_EQ(deep.OpenImage(copy, u'E'), kSuccess);
  ASSERT_NE(dynamic_cast<CFastExfatRecovery*>(deep.QuickEngine()), nullptr);
  ASSERT_EQ(deep.Scan(""), kSuccess);
  EXPECT_TRUE(deep.FreeSpaceMode());
  const uint64_t total = std::filesystem::file_size(copy) / 512;
  EXPECT_GT(deep.TotalSweepSectors(), 0u);
  EXPECT_LT(deep.TotalSweepSectors(), total);

  // Every free range lies in the cluster heap, on clusters the bitmap shows free.
  auto* engine = dynamic_cast<CFastExfatRecovery*>(deep.QuickEngine());
  const ExfatGeometry& geometry = engine->Geometry();
  uint64_t start = 0;
  uint64_t swept = 0;
  for (uint64_t length = 0;; start += length) {
    engine->NextFreeRange(start, length);
    if (length == 0) break;
    EXPECT_GE(start, geometry.clusterHeapOffset);
    swept += length;
  }
  EXPECT_EQ(swept, deep.TotalSweepSectors());

  // The quick phase's files come out of the deep scan under their names.
  const auto found = CollectTree(deep);
  ASSERT_EQ(found.count("Photos 2024/写真 一番.jpg"), 1u);
  const FoundFileRecord& record = found.at("Photos 2024/写真 一番.jpg");
  EXPECT_EQ(+record.sourceKind, +kSourceQuickExfat);
  const std::string target = dir.File("out/kanji.jpg");
  ASSERT_EQ(deep.Recover(record, target, CountPathSeparators(dir.Path())), kSuccess);
  EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(FixturePath("exfat-src/kanji.jpg")));
}

TEST(ExfatFixture, ABrokenBootRegionChecksumIsNotExfat) {
  REQUIRE_EXFAT_IMAGE();
  TempDir dir;
  auto image = ReadFileBytes(FixturePath("exfat-card.img"));
  image[512 + 100] ^= 0x5A;  // inside the first extended boot sector
  test::WriteFileBytes(dir.File("broken.img"), image);
  EXPECT_EQ(EngineFactory::Classify(image.data(), 16384), VolumeKind::kNone);
  CFastExfatRecovery engine;
  EXPECT_EQ(engine.OpenImage(dir.File("broken.img"), u'E'), kErrorInvalidData);
  EXPECT_NE(engine.Scan(""), kSuccess);
}

}  // namespace
}  // namespace pictorix
