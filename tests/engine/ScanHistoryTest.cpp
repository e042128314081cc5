/*
 * Checks ScanHistory, which keeps a job counter and resume entries in a "config" file under a log
 * folder and decides whether a kept scan may be offered again. A test builds a history on a
 * temporary folder, calls BeginJob to get a numbered job folder, records an entry with
 * RecordResume, then reloads or changes the medium and asks FindByPartition or FindByImage. The
 * free-space probe is passed in so that a test can change what the volume reports. An entry that
 * no longer matches is dropped, and its job folder is deleted only when that folder lies inside
 * the log folder.
 */
#include <gtest/gtest.h>

#include <utime.h>

#include "engine/ScanHistory.h"
#include "engine/ScanLogStore.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::TempDir;

// The free-space figure the probe returns; changing it makes a recorded partition look written to.
struct FakeVolume {
  uint64_t freeBytes = 1000;
};

// The lambda captures the volume by reference, so later changes reach a history that was already
// built, and the volume must outlive that history.
ScanHistory::FreeSpaceProbe ProbeOf(FakeVolume& volume) {
  return [&volume](int, uint64_t) { return volume.freeBytes; };
}

TEST(ScanHistory, JobsAndResumeEntriesSurviveAReload) {
  TempDir dir;
  FakeVolume volume;
  {
    ScanHistory history(dir.Path(), ProbeOf(volume));
    EXPECT_EQ(history.JobCounter(), 0u);
    history.BeginJob();
    history.BeginJob();
    // Two BeginJob calls bring the counter to 2, and the job folder is the log folder plus "/2/",
    // ending in a slash.
    EXPECT_EQ(history.GetJobFolder(), dir.Path() + "/2/");
    ASSERT_EQ(history.RecordResume(3, 2048, 100000, {1, 2, 3, 4, 5}, history.GetJobFolder(), ""), kSuccess);
    // A second save of the same target updates its position in place.
    ASSERT_EQ(history.RecordResume(3, 2048, 100000, {6, 7, 8, 9, 10}, history.GetJobFolder(), ""), kSuccess);
    EXPECT_EQ(history.Entries().size(), 1u);
  }
  // The file is 8 bytes ahead of the entries, and the second save replaced the first entry, so it
  // holds one entry.
  EXPECT_EQ(test::ReadFileBytes(dir.File("config")).size(), 8 + sizeof(ResumeEntry));

  ScanHistory reloaded(dir.Path(), ProbeOf(volume));
  EXPECT_EQ(reloaded.LoadStatus(), kSuccess);
  EXPECT_EQ(reloaded.JobCounter(), 2u);
  ResumeEntry entry;
  // All three numbers must match: 99999 in place of 100000 finds nothing.
  EXPECT_FALSE(reloaded.FindByPartition(3, 2048, 99999, entry));
  ASSERT_TRUE(reloaded.FindByPartition(3, 2048, 100000, entry));
  EXPECT_EQ(entry.progress[0], 6u);
  EXPECT_EQ(entry.progress[4], 10u);
  EXPECT_TRUE(reloaded.IsResumed());
  EXPECT_EQ(reloaded.GetJobFolder(), dir.Path() + "/2/");
}

TEST(ScanHistory, ChangedVolumeOrImageDropsTheEntryAndItsFolder) {
  TempDir dir;
  FakeVolume volume;
  ScanHistory history(dir.Path(), ProbeOf(volume));
  history.BeginJob();
  const std::string partitionJob = history.GetJobFolder();
  ASSERT_EQ(CreateDirectories(partitionJob), kSuccess);
  ASSERT_EQ(history.RecordResume(0, 63, 5000, {}, partitionJob, ""), kSuccess);

  test::WriteFileBytes(dir.File("card.img"), std::vector<uint8_t>(4096, 0));
  history.BeginJob();
  const std::string imageJob = history.GetJobFolder();
  ASSERT_EQ(CreateDirectories(imageJob), kSuccess);
  ASSERT_EQ(history.RecordResume(0, 0, 8, {}, imageJob, dir.File("card.img")), kSuccess);

  ResumeEntry entry;
  ASSERT_TRUE(history.FindByImage(dir.File("card.img"), entry));
  // Setting the image's modification time makes it count as a changed image, so the entry and its
  // job folder are both removed.
  utimbuf times{1000000, 1000000};
  ASSERT_EQ(::utime(dir.File("card.img").c_str(), &times), 0);
  EXPECT_FALSE(history.FindByImage(dir.File("card.img"), entry));
  EXPECT_FALSE(PathExists(imageJob));

  volume.freeBytes = 999;  // the volume was written to since the scan
  EXPECT_FALSE(history.FindByPartition(0, 63, 5000, entry));
  EXPECT_FALSE(PathExists(partitionJob));
  EXPECT_TRUE(history.Entries().empty());
}

TEST(ScanHistory, BeginJobEmptiesAReusedFolderAndEndJobGivesTheNumberBack) {
  TempDir dir;
  // A probe that always returns 0 never makes a partition entry mismatch.
  ScanHistory history(dir.Path(), [](int, uint64_t) { return uint64_t{0}; });
  history.BeginJob();
  ASSERT_EQ(CreateDirectories(history.GetJobFolder()), kSuccess);
  test::WriteFileBytes(history.GetJobFolder() + "Fast_0_2024398 5", {1, 2, 3});
  // The result is the bare file name, and it is empty when no file starts with the prefix.
  EXPECT_EQ(ScanHistory::FindLogByPrefix(history.GetJobFolder(), "Fast_"), "Fast_0_2024398 5");
  EXPECT_EQ(ScanHistory::FindLogByPrefix(history.GetJobFolder(), "Pro_Ntfs_"), "");
  // EndJobUnused gives the number back, so the next BeginJob takes 1 again and that folder no
  // longer exists.
  history.EndJobUnused();
  history.BeginJob();
  EXPECT_EQ(history.JobCounter(), 1u);
  EXPECT_FALSE(PathExists(history.GetJobFolder()));
}

TEST(ScanHistory, DamagedConfigKeepsWholeEntries) {
  TempDir dir;
  {
    ScanHistory history(dir.Path(), [](int, uint64_t) { return uint64_t{0}; });
    history.BeginJob();
    ASSERT_EQ(history.RecordResume(1, 0, 10, {}, history.GetJobFolder(), ""), kSuccess);
    ASSERT_EQ(history.RecordResume(2, 0, 10, {}, history.GetJobFolder(), ""), kSuccess);
  }
  auto config = test::ReadFileBytes(dir.File("config"));

  struct Case {
    size_t keep;
    int status;
    size_t entries;
  };
  // Cutting inside the second entry keeps the first whole entry but reports invalid data; 5 bytes
  // hold no counter; an empty file loads as a fresh history.
  const Case cases[] = {
      {8 + sizeof(ResumeEntry) + 500, kErrorInvalidData, 1},  // partial second entry
      {5, kErrorInvalidData, 0},                              // shorter than the counter
      {0, kSuccess, 0},                                       // empty file
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(dir.File("config"), std::vector<uint8_t>(config.begin(), config.begin() + static_cast<long>(c.keep)));
    ScanHistory history(dir.Path(), [](int, uint64_t) { return uint64_t{0}; });
    EXPECT_EQ(history.LoadStatus(), c.status) << c.keep;
    EXPECT_EQ(history.Entries().size(), c.entries) << c.keep;
  }
}

TEST(ScanHistory, AnInterruptedSaveIsTakenFromConfigTmp) {
  TempDir dir;
  {
    ScanHistory history(dir.Path(), [](int, uint64_t) { return uint64_t{0}; });
    history.BeginJob();
    ASSERT_EQ(history.Save(), kSuccess);
  }
  // This leaves the state of a save cut off after the temporary file was written but before its
  // rename; loading takes config.tmp and puts config back.
  ASSERT_EQ(RenameFile(dir.File("config"), dir.File("config.tmp")), kSuccess);
  ScanHistory history(dir.Path(), [](int, uint64_t) { return uint64_t{0}; });
  EXPECT_EQ(history.JobCounter(), 1u);
  EXPECT_TRUE(PathExists(dir.File("config")));
}

TEST(ScanHistory, ResumeEntryTextFields) {
  ResumeEntry entry {};
  SetResumeText(entry.imagePath, "/media/\xC3\xA9t\xC3\xA9/card.img");
  EXPECT_EQ(entry.imagePath[14], 0xE9);  // UTF-16LE: the eighth unit is U+00E9
  EXPECT_EQ(entry.imagePath[15], 0x00);
  // The text reads back as the same UTF-8 it was stored from.
  EXPECT_EQ(ResumeText(entry.imagePath), "/media/\xC3\xA9t\xC3\xA9/card.img");
  SetResumeText(entry.jobFolder, std::string(300, 'x'));  // too long to be stored whole
  EXPECT_EQ(ResumeText(entry.jobFolder), "");
}

}  // namespace
}  // namespace pictorix

namespace pictorix {
namespace {

// A damaged "config" may name any folder: only job folders inside the
// scan-log folder are ever used or deleted.
TEST(ScanHistory, ForeignJobFoldersAreNeverUsedOrDeleted) {
  test::TempDir dir;
  const std::string logs = dir.File("logs");
  const std::string outside = dir.File("precious");
  ASSERT_EQ(CreateDirectories(outside), kSuccess);
  test::WriteFileBytes(outside + "/photo.jpg", {1, 2, 3});
  test::WriteFileBytes(dir.File("card.img"), std::vector<uint8_t>(512, 0));
  {
    ScanHistory history(logs, [](int, uint64_t) { return uint64_t{0}; });
    // This path names a real folder, but through ".." it leaves the log folder, so the entry is
    // never used.
    ASSERT_EQ(history.RecordResume(0, 0, 1, {}, logs + "/../precious/", dir.File("card.img")), kSuccess);
    ASSERT_EQ(history.RecordResume(1, 0, 1, {}, outside, ""), kSuccess);
  }
  // The probe now returns 5 instead of 0, so the partition entry no longer matches and is dropped,
  // yet its folder outside the log folder must survive.
  ScanHistory history(logs, [](int, uint64_t) { return uint64_t{5}; });
  ResumeEntry entry;
  EXPECT_FALSE(history.FindByImage(dir.File("card.img"), entry));
  EXPECT_FALSE(history.FindByPartition(1, 0, 1, entry));
  EXPECT_FALSE(history.IsResumed());
  EXPECT_TRUE(PathExists(outside + "/photo.jpg"));
}

// Another medium under the same image path is scanned afresh, and its scan
// is never offered for the first; the first medium's scan is found again
// when it comes back.
TEST(ScanHistory, AScanBelongsToItsMediumNotToItsPath) {
  TempDir dir;
  const std::string image = dir.File("card.img");
  // Both images have the same size and the same times below, so only their contents tell the two
  // media apart.
  std::vector<uint8_t> first(8192, 0x11), second(8192, 0x22);
  const utimbuf times{1700000000, 1700000000};
  test::WriteFileBytes(image, first);
  ASSERT_EQ(::utime(image.c_str(), &times), 0);
  ScanHistory history(dir.File("logs"), [](int, uint64_t) { return uint64_t{0}; });
  history.BeginJob();
  const std::string firstJob = history.GetJobFolder();
  ASSERT_EQ(history.RecordResume(0, 0, 16, {0, 0, 0, 16, 3}, firstJob, image), kSuccess);
  // RecordResume writes the medium's identity to a ".medium" file inside the job folder.
  EXPECT_TRUE(PathExists(firstJob + ".medium"));

  test::WriteFileBytes(image, second);  // another card's image, even with the same time
  ASSERT_EQ(::utime(image.c_str(), &times), 0);
  ResumeEntry entry;
  // The other medium is not offered, but the first card's entry is kept.
  EXPECT_FALSE(history.FindByImage(image, entry));
  EXPECT_EQ(history.Entries().size(), 1u);  // kept for the first card
  history.BeginJob();
  const std::string secondJob = history.GetJobFolder();
  ASSERT_EQ(history.RecordResume(0, 0, 16, {0, 0, 0, 16, 5}, secondJob, image), kSuccess);
  ASSERT_TRUE(history.FindByImage(image, entry));
  EXPECT_EQ(ResumeText(entry.jobFolder), secondJob);

  test::WriteFileBytes(image, first);  // the first card comes back
  ASSERT_EQ(::utime(image.c_str(), &times), 0);
  // The first card's own entry returns with its saved progress, and both entries are kept side by
  // side.
  ASSERT_TRUE(history.FindByImage(image, entry));
  EXPECT_EQ(ResumeText(entry.jobFolder), firstJob);
  EXPECT_EQ(entry.progress[4], 3u);
  EXPECT_EQ(history.Entries().size(), 2u);
}

// A job folder whose logs do not check out is refused once, with a reason,
// and dropped: the next scan starts afresh. A scan kept without its medium
// (made before media were recorded) is never offered either.
TEST(ScanHistory, DamagedLogsAndUnknownMediaAreNotOffered) {
  TempDir dir;
  const std::string image = dir.File("card.img");
  test::WriteFileBytes(image, std::vector<uint8_t>(4096, 7));
  ScanHistory history(dir.File("logs"), [](int, uint64_t) { return uint64_t{0}; });
  history.BeginJob();
  const std::string job = history.GetJobFolder();
  {
    // A real one-record log, flushed, gives the check something to verify.
    ScanLogStore store;
    ASSERT_EQ(store.Open(job, "File_Type_0_1"), kSuccess);
    store.Append()->recordNumber = 1;
    ASSERT_EQ(store.Flush(), kSuccess);
  }
  ASSERT_EQ(history.RecordResume(0, 0, 8, {}, job, image), kSuccess);
  ResumeEntry entry;
  ASSERT_TRUE(history.FindByImage(image, entry));
  EXPECT_EQ(history.TakeRefusal(), "");

  std::vector<uint8_t> records = test::ReadFileBytes(job + "File_Type_0_1");
  // One flipped bit in the record file is enough for the log to fail its check.
  records[100] ^= 1;
  test::WriteFileBytes(job + "File_Type_0_1", records);
  EXPECT_FALSE(history.FindByImage(image, entry));
  // The refusal names the failing log, and it is handed out once and is empty on the next call.
  EXPECT_NE(history.TakeRefusal().find("File_Type_0_1"), std::string::npos);
  EXPECT_EQ(history.TakeRefusal(), "");
  EXPECT_TRUE(history.Entries().empty());
  EXPECT_FALSE(PathExists(job));

  history.BeginJob();
  const std::string legacy = history.GetJobFolder();
  ASSERT_EQ(history.RecordResume(0, 0, 8, {}, legacy, image), kSuccess);
  // Without ".medium" the scan's medium is unknown, so it is not offered and its entry is dropped.
  ASSERT_EQ(RemoveFile(legacy + ".medium"), kSuccess);
  EXPECT_FALSE(history.FindByImage(image, entry));
  EXPECT_TRUE(history.Entries().empty());
}

}  // namespace
}  // namespace pictorix
