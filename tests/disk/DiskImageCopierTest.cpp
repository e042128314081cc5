/*
 * Tests DiskImageCopier, which copies a run of 512-byte sectors from an image file or a drive into
 * an image file, checking the copied bytes, the progress reports and the returned codes. Source
 * files hold a position-dependent byte pattern, so reading from a wrong offset shows as a
 * mismatch. ProgressLog gathers the arguments of each RecordProgress call and can make that
 * callback answer kUserCancel at a chosen call. The cases cover a sub-range, a count of zero
 * copying to the end over a longer old image, cancel and bad arguments, and a root-only
 * loop-device run.
 */
#include <gtest/gtest.h>

#include "disk/DiskImageCopier.h"
#include "platform/DriveMap.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::TempDir;

std::vector<uint8_t> PatternBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The i >> 9 term changes the pattern from one 512-byte sector to the next, so a sector copied
  // from the wrong place does not match.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131) ^ (i >> 9));
  return bytes;
}

struct ProgressLog {
  std::vector<int> percents;
  std::vector<int> secondsLeft;
  uint64_t lastDone = 0;
  uint64_t total = 0;
  // -1 never cancels; a value n cancels on call n + 1, after n calls have been logged.
  int cancelAtCall = -1;
};

int RecordProgress(void* context, int percent, uint64_t done, uint64_t total, int secondsLeft) {
  auto* log = static_cast<ProgressLog*>(context);
  log->percents.push_back(percent);
  log->secondsLeft.push_back(secondsLeft);
  log->lastDone = done;
  log->total = total;
  // With cancelAtCall 1: the first call leaves size 1, not above 1; the second leaves size 2 and
  // answers kUserCancel.
  if (log->cancelAtCall >= 0 && static_cast<int>(log->percents.size()) > log->cancelAtCall) return kUserCancel;
  return 0;
}

TEST(DiskImageCopier, CopiesARangeAndReportsProgress) {
  TempDir dir;
  const auto source = PatternBytes(1000 * 512);
  test::WriteFileBytes(dir.File("source.img"), source);

  ProgressLog log;
  DiskImageCopier copier;
  // Copies the 300 sectors that start at sector 100.
  ASSERT_EQ(copier.RunSource(dir.File("source.img"), 100, 300, dir.File("copy.img"), RecordProgress, &log), kSuccess);
  const auto copy = test::ReadFileBytes(dir.File("copy.img"));
  ASSERT_EQ(copy.size(), 300u * 512);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), source.begin() + 100 * 512));
  EXPECT_EQ(log.percents.back(), 100);
  EXPECT_EQ(log.lastDone, 300u);
  EXPECT_EQ(log.total, 300u);
  EXPECT_EQ(log.percents.size(), 3u);  // 64 KiB blocks: 128 + 128 + 44 sectors
  for (int seconds : log.secondsLeft) EXPECT_EQ(seconds, -1);  // no estimate before five seconds
}

TEST(DiskImageCopier, CountZeroCopiesToTheEndAndReplacesALongerImage) {
  TempDir dir;
  const auto source = PatternBytes(500 * 512);
  test::WriteFileBytes(dir.File("source.img"), source);
  test::WriteFileBytes(dir.File("copy.img"), std::vector<uint8_t>(2000 * 512, 0xEE));

  DiskImageCopier copier;
  // Count 0 copies from sector 200 to the end of the 500-sector source, giving 300 sectors.
  ASSERT_EQ(copier.RunSource(dir.File("source.img"), 200, 0, dir.File("copy.img"), nullptr, nullptr), kSuccess);
  EXPECT_EQ(copier.SectorCount(), 300u);
  const auto copy = test::ReadFileBytes(dir.File("copy.img"));
  ASSERT_EQ(copy.size(), 300u * 512);  // no stale tail of the older image
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), source.begin() + 200 * 512));
}

TEST(DiskImageCopier, CancelAndBadArgumentsEndTheCopy) {
  TempDir dir;
  test::WriteFileBytes(dir.File("source.img"), PatternBytes(1000 * 512));
  DiskImageCopier copier;

  ProgressLog log;
  log.cancelAtCall = 1;
  EXPECT_EQ(copier.RunSource(dir.File("source.img"), 0, 1000, dir.File("copy.img"), RecordProgress, &log), kUserCancel);
  // The copy stopped at the second report.
  EXPECT_EQ(log.percents.size(), 2u);

  // Sectors 900 through 1000 run one past the end of the 1000-sector source; the request is
  // refused, not clipped.
  EXPECT_EQ(copier.RunSource(dir.File("source.img"), 900, 101, dir.File("copy.img"), nullptr, nullptr),
            kErrorInvalidParameter);
  EXPECT_EQ(copier.RunSource(dir.File("missing.img"), 0, 1, dir.File("copy.img"), nullptr, nullptr), kErrorFileNotFound);
  // A destination whose folder does not exist also answers kErrorFileNotFound.
  EXPECT_EQ(copier.RunSource(dir.File("source.img"), 0, 1, dir.File("no/such/folder/copy.img"), nullptr, nullptr),
            kErrorFileNotFound);
}

TEST(DiskImageCopier, CopiesALoopDeviceAsAPhysicalDrive) {
  PICTORIX_REQUIRE_ROOT();
  TempDir dir;
  const auto source = PatternBytes(4096 * 512);
  test::WriteFileBytes(dir.File("disk.img"), source);
  test::LoopDevice loop(dir.File("disk.img"));
  if (loop.Path().empty()) GTEST_SKIP() << "cannot attach a loop device: " << loop.Error();
  const int drive = DriveNumberFromPath(loop.Path());
  ASSERT_GE(drive, 0);

  DiskImageCopier copier;
  // Count 0 copies the whole 4096-sector device from its drive number.
  ASSERT_EQ(copier.Run(drive, 0, 0, dir.File("copy.img"), nullptr, nullptr), kSuccess);
  EXPECT_EQ(test::ReadFileBytes(dir.File("copy.img")), source);
  // The image must never be written onto the disk it copies.
  EXPECT_NE(copier.RunSource(loop.Path(), 0, 1, loop.Path(), nullptr, nullptr), kSuccess);
  // The source file behind the loop device is unchanged, so the refused run wrote nothing to it.
  EXPECT_EQ(test::ReadFileBytes(dir.File("disk.img")), source);
}

}  // namespace
}  // namespace pictorix
