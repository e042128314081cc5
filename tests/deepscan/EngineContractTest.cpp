// What every engine answers through the contract, engine by engine: the
// free-range walk answers kStatusRan while it goes on (a caller that took
// that for an error stopped after the first range), an engine without an
// allocation map says kErrorNotSupported, and a scan log asked for by name
// must exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "carve/CFileTypeRecovery.h"
#include "deepscan/CProfessionalRecovery.h"
#include "deepscan/EngineFactory.h"
#include "ext/CFastExtRecovery.h"
#include "engine/ScanHistory.h"
#include "exfat/CFastExfatRecovery.h"
#include "fat/CFastFatRecovery.h"
#include "fat/CProfessionalFatRecovery.h"
#include "ntfs/CFastNtfsRecovery.h"
#include "ntfs/CProfessionalNtfsRecovery.h"
#include "platform/Status.h"
#include "platform/Trace.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// Scan logs go to the private data folder DeepScanTest.cpp sets up for
// this whole test program.

// The images of the engines that keep an allocation map.
const char* const kMappedImages[] = {"demo-card.img", "fat16.img", "fat32.img", "ntfs/ntfs-s512-c4096.img",
                                     "exfat-card.img"};

TEST(EngineContract, FreeRangeWalkAnswersRanUntilTheLastRange) {
  int walked = 0;
  for (const char* image : kMappedImages) {
    // The exFAT image needs root and FUSE to be built.
    if (std::string(image) == "exfat-card.img" && !std::filesystem::exists(test::FixturePath(image))) continue;
    SCOPED_TRACE(image);
    auto engine = EngineFactory::CreateVolumeEngineForImage(test::FixturePath(image), u'F').engine;
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->LoadVolumeBitmap(), kSuccess);
    // The walk as a caller reading the status writes it...
    uint64_t start = 0;
    uint64_t length = 0;
    uint64_t byStatus = 0;
    int ranges = 0;
    while (engine->NextFreeRange(start, length) == kStatusRan && length != 0) {
      byStatus += length;
      ++ranges;
      start += length;
    }
    EXPECT_EQ(length, 0u) << "the walk stopped before the end";
    // ...covers what the lengths alone give.
    uint64_t byLength = 0;
    start = 0;
    for (;; start += length) {
      EXPECT_EQ(engine->NextFreeRange(start, length), kStatusRan);
      if (length == 0) break;
      byLength += length;
    }
    EXPECT_EQ(byStatus, byLength);
    EXPECT_GE(ranges, 2);
    ++walked;
  }
  EXPECT_GE(walked, 4);
}

TEST(EngineContract, EnginesWithoutAnAllocationMapSaySo) {
  const std::string image = test::FixturePath("demo-card.img");
  CFastExtRecovery ext;
  ASSERT_EQ(ext.OpenImage(test::FixturePath("detection/ext4.img"), u'E'), kSuccess);
  CFileTypeRecovery carver;
  ASSERT_EQ(carver.OpenImage(image, u'F'), kSuccess);
  CProfessionalFatRecovery deepFat;
  ASSERT_EQ(deepFat.OpenImage(image, u'F'), kSuccess);
  IFileRecoveryParse* engines[] = {&ext, &carver, &deepFat};
  for (IFileRecoveryParse* engine : engines) {
    EXPECT_EQ(engine->LoadVolumeBitmap(), kErrorNotSupported);
    uint64_t start = 0;
    uint64_t length = 99;
    EXPECT_EQ(engine->NextFreeRange(start, length), kSuccess);  // not kStatusRan: there is no walk
    EXPECT_EQ(length, 0u);
  }
}

TEST(EngineContract, DeepScanOfAnEngineWithoutAMapSweepsTheWholeTarget) {
  test::TempDir dir;
  const std::string image = dir.File("ext4.img");
  std::filesystem::copy_file(test::FixturePath("detection/ext4.img"), image);
  CProfessionalRecovery deep;
  ASSERT_EQ(deep.OpenImage(image, u'E'), kSuccess);
  ASSERT_NE(deep.QuickEngine(), nullptr);
  ASSERT_EQ(deep.Scan(""), kSuccess);
  EXPECT_FALSE(deep.FreeSpaceMode());
  EXPECT_EQ(deep.TotalSweepSectors(), std::filesystem::file_size(image) / 512);
}

TEST(EngineContract, AScanLogAskedForByNameMustExist) {
  const std::string fat = test::FixturePath("demo-card.img");
  const std::string ntfs = test::FixturePath("ntfs/ntfs-s512-c4096.img");
  const std::string missing = "Fast_0_no_such_log";
  struct Case {
    const char* engine;
    std::function<int()> load;
  };
  CFastFatRecovery quickFat;
  CFastNtfsRecovery quickNtfs;
  CProfessionalFatRecovery deepFat;
  CProfessionalNtfsRecovery deepNtfs;
  CFileTypeRecovery carver;
  ASSERT_EQ(quickFat.OpenImage(fat, u'F'), kSuccess);
  ASSERT_EQ(quickNtfs.OpenImage(ntfs, u'N'), kSuccess);
  ASSERT_EQ(deepFat.OpenImage(fat, u'F'), kSuccess);
  ASSERT_EQ(deepNtfs.OpenImage(ntfs, u'N'), kSuccess);
  const Case cases[] = {
      {"quick FAT", [&] { return quickFat.Scan(missing); }},
      {"quick NTFS", [&] { return quickNtfs.Scan(missing); }},
      {"deep FAT", [&] { return deepFat.BeginLog(missing); }},
      {"deep NTFS", [&] { return deepNtfs.BeginLog(missing); }},
      {"carver", [&] { return carver.AttachToImage(missing, u'F', fat, 512); }},
      {"quick FAT, by path", [&] { return quickFat.Scan(ScanHistory::Instance().GetJobFolder() + missing); }},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.engine);
    ClearFailureDetail();
    EXPECT_EQ(one.load(), kErrorFileNotFound);
    EXPECT_NE(FailureDetail(kErrorFileNotFound).find(missing), std::string::npos) << FailureDetail(kErrorFileNotFound);
    // Nothing was made under that name.
    EXPECT_FALSE(std::filesystem::exists(ScanHistory::Instance().GetJobFolder() + missing));
  }
  ClearFailureDetail();
}

TEST(EngineContract, SearchAnswersRanOnceThereIsALog) {
  test::TempDir dir;
  const std::string image = dir.File("card.img");
  std::filesystem::copy_file(test::FixturePath("demo-card.img"), image);
  CFastFatRecovery quick;
  ASSERT_EQ(quick.OpenImage(image, u'F'), kSuccess);
  RecordList found;
  EXPECT_EQ(quick.SearchByExtensions("*.jpg", found), kSuccess);  // no log yet: nothing searched
  EXPECT_TRUE(found.empty());
  ASSERT_EQ(quick.Scan(""), kSuccess);
  EXPECT_EQ(quick.SearchByExtensions("*.jpg", found), kStatusRan);
  EXPECT_FALSE(found.empty());
  CProfessionalRecovery deep;
  ASSERT_EQ(deep.OpenImage(image, u'F'), kSuccess);
  ASSERT_EQ(deep.Scan(""), kSuccess);
  EXPECT_EQ(deep.SearchByExtensions("*.jpg", found), kStatusRan);
  EXPECT_FALSE(found.empty());
}

}  // namespace
}  // namespace pictorix
