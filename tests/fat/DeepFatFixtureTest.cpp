// The deep FAT engine on images made by mkfs.vfat and mtools
// (tests/fixtures/make-deepfat-images.sh), swept sector by sector as the deep
// scan does: with the boot sector, with the boot sector and both FATs
// zeroed, and after a quick format. The folder tree comes back with live and
// deleted files and their long names, lost folders appear as
// "LostFolder<cluster>", and files whose clusters follow each other come
// back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "fat/DeepFatTestSupport.h"
#include "fat/FatTestSupport.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::CollectTree;
using test::DeepManifest;
using test::DeepScanImage;
using test::FixturePath;
using test::ReadDeepManifest;
using test::ReadFileBytes;
using test::TempDir;

struct ImageCase {
  const char* name;
  bool bootSector;  // false: the -noboot copy
};

std::string CaseName(const ImageCase& param) {
  std::string name = std::string(param.name) + (param.bootSector ? "" : "_noboot");
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

bool HasGeometry(const CProfessionalFatRecovery& engine, const DeepManifest& manifest) {
  return std::any_of(engine.Geometries().begin(), engine.Geometries().end(), [&](const DeepFatGeometry& g) {
    return g.sectorsPerCluster == manifest.sectorsPerCluster && g.firstDataSector == manifest.firstDataSector &&
           g.base == 0;
  });
}

class DeepFatFixtureTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(DeepFatFixtureTest, RebuildsTheTreeAndRecoversContiguousFiles) {
  const ImageCase& param = GetParam();
  const std::string image = FixturePath(std::string(param.name) + (param.bootSector ? ".img" : "-noboot.img"));
  const DeepManifest manifest = ReadDeepManifest(param.name);
  ASSERT_FALSE(manifest.lines.empty());

  CProfessionalFatRecovery engine;
  DeepScanImage(engine, image, u'E');
  ASSERT_FALSE(engine.Geometries().empty());
  // With a boot sector its geometry comes first; without one the geometry
  // is found from the directories alone.
  EXPECT_EQ(engine.Geometries().front().fromBootSector, param.bootSector);
  EXPECT_TRUE(HasGeometry(engine, manifest));
  if (!param.bootSector) {
    EXPECT_EQ(engine.Geometries().size(), 1u);
    EXPECT_EQ(engine.RootId(), 0u);
  }

  const auto found = CollectTree(engine);
  TempDir out;
  for (const auto& line : manifest.lines) {
    SCOPED_TRACE(line.path);
    const auto it = found.find(line.path);
    ASSERT_NE(it, found.end());
    const FoundFileRecord& record = it->second;
    EXPECT_EQ(+record.sourceKind, +kSourceDeepFat);
    EXPECT_EQ(+record.isDirectory, 0);
    EXPECT_EQ(+record.driveLetter, +u'E');
    EXPECT_EQ(+record.intact, 1);
    EXPECT_NE(+record.lastWrite, 0u);
    EXPECT_EQ(+record.clusterSize, static_cast<int32_t>(manifest.sectorsPerCluster * 512));
    if (line.kind != "exact") continue;
    const std::string target = out.File("r/" + std::to_string(record.recordNumber));
    ASSERT_EQ(engine.Recover(record, target, CountPathSeparators(out.Path())), 0);
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(FixturePath("deepfat-src/" + line.source)));
  }

  // Folders are listed with their names; deleted ones marked; the folder
  // whose own entry is gone as a lost folder.
  ASSERT_EQ(found.count("DCIM/100CANON"), 1u);
  EXPECT_EQ(+found.at("DCIM/100CANON").isDirectory, 1);
  EXPECT_EQ(+found.at("!ELDIR").entryKey, static_cast<int32_t>(manifest.folders.at("!ELDIR")));
  EXPECT_EQ(+found.at("!ELDIR").deleted, 1);
  EXPECT_EQ(+found.at("DCIM").deleted, 0);
  // The split names of live and deleted files each joined with their own pieces.
  EXPECT_EQ(+found.at("SPLIT/fourth long file name split 04.txt").deleted, 0);
  EXPECT_EQ(+found.at("SPLITDEL/fourth long file name split 04.txt").deleted, 1);
  int lostFolders = 0;
  for (const auto& [path, record] : found) {
    if (RecordName(record).rfind("LostFolder", 0) == 0) {
      ++lostFolders;
      EXPECT_EQ(path.rfind("LOSTPAR/LostFolder", 0), 0u) << path;
      EXPECT_EQ(+record.clusterSize, -1);
    }
  }
  EXPECT_EQ(lostFolders, 1);

  // A fragmented file comes back with the clusters that follow its first
  // one on the disk: as long as the original, the same first cluster.
  const FoundFileRecord& frag = found.at("FRAGDIR/frag.bin");
  const std::string fragPath = out.File("frag.bin");
  engine.Recover(frag, fragPath, CountPathSeparators(out.Path()));
  const auto source = ReadFileBytes(FixturePath("deepfat-src/frag.bin"));
  const auto recovered = ReadFileBytes(fragPath);
  ASSERT_EQ(recovered.size(), source.size());
  const size_t clusterBytes = static_cast<size_t>(frag.clusterSize);
  EXPECT_TRUE(std::equal(source.begin(), source.begin() + static_cast<long>(clusterBytes), recovered.begin()));
  EXPECT_NE(recovered, source);
}

INSTANTIATE_TEST_SUITE_P(Images, DeepFatFixtureTest,
                         ::testing::Values(ImageCase{"deepfat12-s8", true}, ImageCase{"deepfat12-s8", false},
                                           ImageCase{"deepfat16-s4", true}, ImageCase{"deepfat16-s4", false},
                                           ImageCase{"deepfat16-s16", true}, ImageCase{"deepfat16-s16", false},
                                           ImageCase{"deepfat16-4k", true}, ImageCase{"deepfat16-4k", false},
                                           ImageCase{"deepfat32-s1", true}, ImageCase{"deepfat32-s1", false}),
                         [](const auto& info) { return CaseName(info.param); });

// A card quick-formatted again after the files were written: the new boot
// sector gives the first geometry; the folders whose entries lay in the
// wiped root come back as lost folders (or by name, where a later root
// cluster survived), with everything below them. Formatted with another
// cluster size, the old folders lie in a geometry of their own.
struct ReformatCase {
  const char* manifest;
  const char* image;
  bool otherClusterSize;
};

class DeepFatReformatTest : public ::testing::TestWithParam<ReformatCase> {};

TEST_P(DeepFatReformatTest, FindsTheFoldersOfTheEarlierFormat) {
  const ReformatCase& param = GetParam();
  const DeepManifest manifest = ReadDeepManifest(param.manifest);
  CProfessionalFatRecovery engine;
  DeepScanImage(engine, FixturePath(param.image));
  ASSERT_FALSE(engine.Geometries().empty());
  EXPECT_TRUE(engine.Geometries().front().fromBootSector);
  EXPECT_TRUE(HasGeometry(engine, manifest));
  EXPECT_EQ(engine.Geometries().size(), param.otherClusterSize ? 2u : 1u);

  const auto found = CollectTree(engine);
  TempDir out;
  int checked = 0;
  for (const auto& line : manifest.lines) {
    const size_t slash = line.path.find('/');
    if (slash == std::string::npos) continue;  // root entries were wiped
    const std::string top = line.path.substr(0, slash);
    const std::string lost = "LostFolder" + std::to_string(manifest.folders.at(top)) + line.path.substr(slash);
    SCOPED_TRACE(line.path);
    auto it = found.find(lost);
    if (it == found.end()) it = found.find(line.path);
    ASSERT_NE(it, found.end());
    ++checked;
    if (line.kind != "exact") continue;
    const std::string target = out.File(std::to_string(it->second.recordNumber));
    ASSERT_EQ(engine.Recover(it->second, target, CountPathSeparators(out.Path())), 0);
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(FixturePath("deepfat-src/" + line.source)));
  }
  EXPECT_GT(checked, 10);
}

INSTANTIATE_TEST_SUITE_P(Images, DeepFatReformatTest,
                         ::testing::Values(ReformatCase{"deepfat16-s4", "deepfat16-s4-reformat.img", false},
                                           ReformatCase{"deepfat32-s1", "deepfat32-s1-reformat.img", false},
                                           ReformatCase{"deepfat16-s4", "deepfat16-s4-reformat-s8.img", true}),
                         [](const auto& info) {
                           std::string name = info.param.image;
                           name = name.substr(0, name.size() - 4);
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace pictorix
