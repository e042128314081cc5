/*
 * Tests the image copy job: the destination checks that decide whether an image of a given size
 * can be written, the probe that gathers those facts for a real folder, and the copy itself with
 * its progress lines, cancellation and failures. CheckDestination takes a source and a set of
 * facts, so the table test can fake any file system, while ProbeDestination fills the facts from
 * disk. RunImageJob copies the source's sectors, reports progress through a callback and checks an
 * optional cancel flag. The later tests make the destination run out of room and make the source
 * disappear mid-copy.
 */
#include <gtest/gtest.h>

#include "app/jobs/ImageJob.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

TEST(ImageJob, DestinationChecks) {
  const uint64_t GiB = 1024ull * 1024 * 1024;
  // The size is given in bytes and turned into 512-byte sectors, e.g. 5 GiB gives 10485760
  // sectors.
  auto source = [](uint64_t bytes) {
    ImageSource s;
    s.sectorSize = 512;
    s.sectorCount = bytes / 512;
    return s;
  };
  // Every fact set says the folder exists and its free space is known, so only the file system
  // name, the free bytes and the same-device flag vary between cases.
  auto facts = [](const std::string& fileSystem, uint64_t freeBytes, bool same = false) {
    DestinationFacts f;
    f.folderExists = true;
    f.sameDevice = same;
    f.fileSystem = fileSystem;
    f.freeBytesKnown = true;
    f.freeBytes = freeBytes;
    return f;
  };
  struct Case {
    uint64_t bytes;
    DestinationFacts facts;
    DestinationProblem expected;
  };
  // The last case passes default-built facts and expects kFolderMissing.
  const Case cases[] = {
      {5 * GiB, facts("FAT32", 100 * GiB), DestinationProblem::kFat32Limit},
      {4 * GiB, facts("FAT32", 100 * GiB), DestinationProblem::kFat32Limit},  // 4 GiB itself does not fit
      {3 * GiB, facts("FAT32", 100 * GiB), DestinationProblem::kNone},        // FAT32 holds 3 GiB
      {3 * GiB, facts("FAT", 100 * GiB), DestinationProblem::kFatLimit},
      {2 * GiB, facts("FAT", 100 * GiB), DestinationProblem::kNone},
      {8 * GiB, facts("NTFS", 8 * GiB), DestinationProblem::kNoSpace},        // free must be larger
      {8 * GiB, facts("ext4", 9 * GiB), DestinationProblem::kNone},
      {1 * GiB, facts("ext4", 9 * GiB, true), DestinationProblem::kSameVolume},
      {1 * GiB, DestinationFacts{}, DestinationProblem::kFolderMissing},
  };
  for (const Case& c : cases) {
    // The size and file-system name are streamed so a failing case can be told apart from others
    // sharing the same expectation.
    EXPECT_EQ(CheckDestination(source(c.bytes), c.facts), c.expected) << c.bytes << " " << c.facts.fileSystem;
  }
  EXPECT_FALSE(DestinationProblemText(DestinationProblem::kNoSpace).empty());
}

TEST(ImageJob, ProbeFindsAMissingFolderAndFreeSpace) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("src.img"), std::vector<uint8_t>(4096, 7));
  ImageSource source;
  source.devicePath = dir.File("src.img");
  source.sectorCount = 8;
  // A folder that does not exist comes back as folderExists false in the facts.
  EXPECT_FALSE(ProbeDestination(source, dir.File("missing/out.img")).folderExists);
  const DestinationFacts facts = ProbeDestination(source, dir.File("out.img"));
  EXPECT_TRUE(facts.folderExists);
  EXPECT_TRUE(facts.freeBytesKnown);
  EXPECT_EQ(CheckDestination(source, facts), DestinationProblem::kNone);
}

TEST(ImageJob, CopiesReportsProgressAndCancels) {
  test::TempDir dir;
  std::vector<uint8_t> bytes(300 * 512);
  // Byte i holds i*13 mod 256, so a copy taken from the wrong offset would not match.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
  test::WriteFileBytes(dir.File("src.img"), bytes);
  ImageSource source;
  source.devicePath = dir.File("src.img");
  // Sectors 100 to 299 are copied, so the output must equal the last 200 sectors of the 300-sector
  // file.
  source.startSector = 100;
  source.sectorCount = 200;

  std::vector<std::string> lines;
  const ImageJobOutcome done = RunImageJob(source, dir.File("out.img"), nullptr, [&](const ImageProgress& p) {
    lines.push_back(FormatImageProgress(p));
  });
  EXPECT_EQ(done.result, ImageJobResult::kFinished);
  EXPECT_EQ(test::ReadFileBytes(dir.File("out.img")),
            std::vector<uint8_t>(bytes.begin() + 100 * 512, bytes.end()));
  ASSERT_FALSE(lines.empty());
  // The final report is at 100% and, for a copy this short, still carries the estimating text
  // rather than a time.
  EXPECT_EQ(lines.back(), "Copied 100%  200 / 200 sectors  Estimating time left...");

  // A flag already set before the run ends the job as cancelled, while the nullptr flag above
  // means no cancellation.
  std::atomic<bool> cancel{true};
  EXPECT_EQ(RunImageJob(source, dir.File("out2.img"), &cancel, {}).result, ImageJobResult::kCancelled);
  // Pointing the source at a missing file makes the job fail, with the file-not-found status
  // carried in the outcome.
  source.devicePath = dir.File("missing.img");
  const ImageJobOutcome failed = RunImageJob(source, dir.File("out3.img"), nullptr, {});
  EXPECT_EQ(failed.result, ImageJobResult::kFailed);
  EXPECT_EQ(failed.status, kErrorFileNotFound);
}

}  // namespace
}  // namespace pictorix

namespace pictorix {
namespace {

// A destination that fills up during the copy: the job fails with the
// reason and never reports success.
TEST(ImageJob, AFullDestinationFailsWithItsReason) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  const std::string small = dir.File("small");
  ASSERT_EQ(CreateDirectories(small), kSuccess);
  std::string output;
  // A 256 KiB tmpfs cannot hold the 1 MiB source, so the copy must run out of room partway.
  if (test::RunCommand("mount -t tmpfs -o size=256k tmpfs " + small, &output) != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs: " << output;
  }
  // Declared only after the mount succeeded, so a skipped test never tries to unmount, while a
  // failed expectation still unmounts when the test leaves.
  struct Unmount {
    std::string path;
    ~Unmount() { test::RunCommand("umount " + path); }
  } unmount{small};
  test::WriteFileBytes(dir.File("src.img"), std::vector<uint8_t>(1024 * 1024, 0x5A));
  ImageSource source;
  source.devicePath = dir.File("src.img");
  // 2048 sectors of 512 bytes cover the whole 1 MiB file.
  source.sectorCount = 2048;
  const ImageJobOutcome outcome = RunImageJob(source, small + "/out.img", nullptr, {});
  EXPECT_EQ(outcome.result, ImageJobResult::kFailed);
  EXPECT_EQ(outcome.status, kErrorDiskFull);
  // A fresh probe of the same tmpfs must then report too little space for the 1 MiB image.
  EXPECT_EQ(CheckDestination(source, ProbeDestination(source, small + "/again.img")), DestinationProblem::kNoSpace);
}

}  // namespace
}  // namespace pictorix

namespace pictorix {
namespace {

// A source that disappears in the middle of the copy (a card pulled out):
// the copy ends with the read error and is reported as failed.
TEST(ImageJob, ASourceThatVanishesMidwayFails) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("card.img"), std::vector<uint8_t>(4 * 1024 * 1024, 0x11));
  ImageSource source;
  source.devicePath = dir.File("card.img");
  // 8192 sectors of 512 bytes cover the whole 4 MiB card.
  source.sectorCount = 8192;
  bool pulled = false;
  // The first progress report truncates the source to zero bytes, so the reads after it find no
  // data where the card's sectors were.
  const ImageJobOutcome outcome = RunImageJob(source, dir.File("out.img"), nullptr, [&](const ImageProgress&) {
    if (!pulled) test::RunCommand("truncate -s 0 '" + dir.File("card.img") + "'");
    pulled = true;
  });
  EXPECT_EQ(outcome.result, ImageJobResult::kFailed);
  EXPECT_EQ(outcome.status, kErrorDeviceNotConnected);  // told apart from a bad sector
}

}  // namespace
}  // namespace pictorix
