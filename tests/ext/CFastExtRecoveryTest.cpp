/*
 * Checks that CFastExtRecovery opens an ext4 image and reports its position and size but finds no
 * records. Every listing, count, search, path, recovery and preview call returns 0 and empties its
 * output, and loading an allocation bitmap is not supported. Also checks that a missing image, or
 * a disk number that does not exist, leaves the engine closed.
 */
#include "ext/CFastExtRecovery.h"

#include <gtest/gtest.h>

#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

TEST(CFastExtRecovery, OpensAnImageReadOnlyAndFindsNothing) {
  CFastExtRecovery engine;
  ASSERT_EQ(engine.OpenImage(test::FixturePath("detection/ext4.img"), u'E'), kSuccess);
  EXPECT_TRUE(engine.IsOpen());
  EXPECT_EQ(engine.PartitionStart(), 0u);
  // An 8 MiB image holds 16384 sectors of 512 bytes.
  EXPECT_EQ(engine.SectorCount(), 8u * 1024 * 1024 / 512);

  EXPECT_EQ(engine.SetCallbacks(nullptr, nullptr, nullptr, 100), 0);
  EXPECT_EQ(engine.Scan(""), 0);
  EXPECT_EQ(engine.LoadVolumeBitmap(), kErrorNotSupported);  // no allocation map: the deep scan sweeps it all
  RecordList records(3);
  EXPECT_EQ(engine.ListChildren(nullptr, 0, records), 0);
  EXPECT_TRUE(records.empty());
  int count = 7;
  EXPECT_EQ(engine.CountFiles(nullptr, 0, count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(engine.GetRecordCount(), 0u);
  records.resize(2);
  EXPECT_EQ(engine.SearchByExtensions("jpg", records), 0);
  EXPECT_TRUE(records.empty());
  // Outputs start non-empty, so each check shows that the call cleared them rather than leaving
  // them as they were.
  uint64_t start = 10;
  uint64_t length = 5;
  EXPECT_EQ(engine.NextFreeRange(start, length), 0);
  EXPECT_EQ(length, 0u);
  FoundFileRecord record{};
  std::string path = "x";
  EXPECT_EQ(engine.GetFullPath(record, path), 0);
  EXPECT_TRUE(path.empty());
  test::TempDir destination;
  EXPECT_EQ(engine.Recover(record, destination.Path(), 1), 0);
  uint32_t bytes = 16;
  uint8_t buffer[16] = {};
  EXPECT_EQ(engine.ExtractForPreview(record, path, buffer, bytes, nullptr, nullptr), 0);
  EXPECT_EQ(bytes, 0u);
}

TEST(CFastExtRecovery, ReportsWhyATargetCannotBeOpened) {
  CFastExtRecovery engine;
  EXPECT_EQ(engine.OpenImage("/nonexistent/pictorix/ext.img", u'E'), kErrorFileNotFound);
  EXPECT_FALSE(engine.IsOpen());
  // No disk has this number.
  EXPECT_NE(engine.OpenPartition(9999, 2048, 100000, u'F'), kSuccess);
  EXPECT_FALSE(engine.IsOpen());
}

}  // namespace
}  // namespace pictorix
