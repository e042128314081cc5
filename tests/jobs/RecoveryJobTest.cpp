#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/jobs/RecoveryJob.h"
#include "app/jobs/ScanProgress.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// Writes `size` bytes of 'x' for every record, or fails as told by the name.
class FakeEngine : public IFileRecoveryParse {
 public:
  int OpenPartition(int, uint64_t, uint64_t, char16_t) override { return 0; }
  int SetCallbacks(ScanProgressCallback, ExtractProgressCallback extract, void* context, int) override {
    extract_ = extract;
    context_ = context;
    return 0;
  }
  int Recover(const FoundFileRecord& record, const std::string& destination, int) override {
    const std::string name = RecordName(record);
    if (name.find("denied") != std::string::npos) return kErrorAccessDenied;
    if (name.find("vanish") != std::string::npos) {
      RemoveTree(destination.substr(0, destination.rfind('/', destination.rfind('/') - 1)));
      return kErrorPathNotFound;
    }
    size_t bytes = record.size;
    if (name.find("short") != std::string::npos) bytes /= 2;  // claims success, writes half
    CreateDirectories(destination.substr(0, destination.rfind('/')));
    PlatformFile out;
    int status = out.Open(destination, FileMode::kWriteCreateTruncate);
    const std::vector<uint8_t> data(bytes, 'x');
    if (status == kSuccess) status = out.WriteAt(0, data.data(), data.size());
    if (status != kSuccess) return status;
    if (extract_ != nullptr && bytes > 1) {
      // Half way through: a cancel here leaves the file half written.
      status = extract_(context_, 50, 100, 0, destination);
      if (status != 0) return status;
    }
    if (extract_ != nullptr) return extract_(context_, 100, 100, 0, destination);
    return 0;
  }

 private:
  ExtractProgressCallback extract_ = nullptr;
  void* context_ = nullptr;
};

// Runs a recovery job as the front ends do; `cancel` (may be null) is the
// flag a front end sets, `onFile` sees each progress report's file.
RecoverySummary RunRecovery(const std::string& root, std::vector<RecoveryItem> items,
                            RecoveryJob::OutcomeSink onOutcome, std::atomic<bool>* cancel = nullptr,
                            const std::function<void(const std::string&, int)>& onFile = {}) {
  std::atomic<bool> unused{false};
  JobControl control(cancel != nullptr ? *cancel : unused);
  if (onFile) control.SetProgressSink([&](const JobProgress& progress) { onFile(progress.item, progress.percent); });
  RecoveryJob job(root, std::move(items), std::move(onOutcome));
  job.Run(control);
  return job.Summary();
}

FoundFileRecord File(const std::string& name, uint64_t size) {
  FoundFileRecord record {};
  SetRecordName(record, name);
  record.size = size;
  record.intact = 1;
  return record;
}

TEST(RecoveryJob, CategoriesNumberedNamesAndOutcomes) {
  test::TempDir dir;
  ASSERT_EQ(CreateDirectories(dir.File("photo")), kSuccess);
  test::WriteFileBytes(dir.File("photo/123.jpg"), {1});  // already there: never overwritten

  FakeEngine engine;
  const std::vector<RecoveryItem> items = {
      {File("123.jpg", 10), &engine}, {File("123.jpg", 11), &engine}, {File("notes", 3), &engine},
      {File("a.rm", 4), &engine},     {File("denied.doc", 5), &engine}, {File("short.mp4", 8), &engine},
      {File("../../evil.png", 2), &engine},
  };
  std::vector<RecoveryOutcome> outcomes;
  const RecoverySummary summary =
      RunRecovery(dir.Path(), items, [&](const RecoveryOutcome& outcome, const RecoverySummary&) { outcomes.push_back(outcome); });

  ASSERT_EQ(outcomes.size(), items.size());
  EXPECT_EQ(outcomes[0].destination, dir.File("photo/123(1).jpg"));
  EXPECT_EQ(outcomes[1].destination, dir.File("photo/123(2).jpg"));
  EXPECT_EQ(outcomes[2].destination, dir.File("others/notes"));
  EXPECT_EQ(outcomes[3].destination, dir.File("audio/a.rm"));  // audio comes before video
  EXPECT_EQ(outcomes[0].text, "Success");
  EXPECT_EQ(outcomes[4].text, "Access is denied.");
  EXPECT_NE(outcomes[5].status, kSuccess);  // a half-written file is no success
  EXPECT_EQ(outcomes[6].destination.rfind(dir.Path() + "/photo/", 0), 0u) << outcomes[6].destination;
  EXPECT_EQ(test::ReadFileBytes(dir.File("photo/123.jpg")), std::vector<uint8_t>{1});
  EXPECT_EQ(summary.total, 7);
  EXPECT_EQ(summary.done, 7);
  EXPECT_EQ(summary.failed, 2);
  EXPECT_EQ(summary.Succeeded(), 5);
}

TEST(RecoveryJob, CancelStopsBeforeTheNextFile) {
  test::TempDir dir;
  FakeEngine engine;
  std::atomic<bool> cancel{false};
  int seen = 0;
  const RecoverySummary summary = RunRecovery(dir.Path(), {{File("a.jpg", 1), &engine}, {File("b.jpg", 1), &engine}},
                                              [&](const RecoveryOutcome&, const RecoverySummary&) {
                                                ++seen;
                                                cancel = true;
                                              },
                                              &cancel);
  EXPECT_TRUE(summary.cancelled);
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(PathExists(dir.File("photo/b.jpg")));
}

TEST(ScanProgress, ViewAndPatterns) {
  EXPECT_EQ(MakeScanProgressView(50, 100, -1, 0, 0, 0).shownPercent, 50);
  EXPECT_EQ(MakeScanProgressView(100, 9, -1, 0, 0, 0).shownPercent, 9);
  const ScanProgressView sweep = MakeScanProgressView(60, 90, 125, 600, 1000, 7);
  EXPECT_EQ(FormatScanProgress(sweep), "Scanning 54%  600 / 1000 sectors  7 found  Time left: 2 Min 5 Sec");
  EXPECT_FALSE(MakeScanProgressView(60, 90, 125, 0, 0, 0).showCounters);
  EXPECT_TRUE(MakeScanProgressView(60, 9, 125, 1, 2, 0).timeText.empty());

  EXPECT_EQ(BuildExtensionPattern({"jpg", ".PNG", "*.mp4", ""}), "*.jpg|*.png|*.mp4");
  std::vector<std::string> extensions;
  ASSERT_TRUE(ExtensionsOfCategories({"audio"}, extensions));
  EXPECT_EQ(extensions.front(), "mp3");
  EXPECT_EQ(extensions.back(), "opus");
  EXPECT_FALSE(ExtensionsOfCategories({"pictures"}, extensions));
}

}  // namespace
}  // namespace pictorix

namespace pictorix {
namespace {

// Every name in a destination tree (relative), files only.
std::vector<std::string> FilesUnder(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) names.push_back(entry.path().string().substr(root.size() + 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Mounts a file system for the test's lifetime; Error() says why it could not.
class Mount {
 public:
  Mount(const std::string& what, const std::string& where) : where_(where) {
    if (test::RunCommand("mount " + what + " '" + where + "'", &error_) == 0) mounted_ = true;
  }
  ~Mount() {
    if (mounted_) test::RunCommand("umount '" + where_ + "'");
  }
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  std::string where_;
  std::string error_;
  bool mounted_ = false;
};

// A destination that fills up ends the job at the first file that does not
// fit, with one failure that says so; the files that fitted are whole, and
// nothing half-written is left under a real or a temporary name.
TEST(RecoveryJob, AFullDestinationEndsTheJobAtTheFirstFailure) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  const std::string small = dir.File("small");
  ASSERT_EQ(CreateDirectories(small), kSuccess);
  Mount mount("-t tmpfs -o size=128k tmpfs", small);
  if (!mount.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << mount.Error();
  FakeEngine engine;
  std::vector<RecoveryItem> items;
  for (int i = 0; i < 6; ++i) items.push_back({File("photo" + std::to_string(i) + ".jpg", 40000), &engine});
  std::vector<RecoveryOutcome> outcomes;
  const RecoverySummary summary =
      RunRecovery(small, items, [&](const RecoveryOutcome& outcome, const RecoverySummary&) { outcomes.push_back(outcome); });
  EXPECT_EQ(summary.destinationFailure, kErrorDiskFull);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(summary.done, summary.Succeeded() + 1);
  EXPECT_LT(summary.done, 6);
  ASSERT_FALSE(outcomes.empty());
  EXPECT_EQ(outcomes.back().status, kErrorDiskFull);
  std::vector<std::string> expected;
  for (const RecoveryOutcome& outcome : outcomes) {
    if (outcome.status != kSuccess) continue;
    EXPECT_EQ(test::ReadFileBytes(outcome.destination).size(), 40000u) << outcome.destination;
    expected.push_back(outcome.destination.substr(small.size() + 1));
  }
  EXPECT_EQ(FilesUnder(small), expected);
  EXPECT_NE(DestinationFailureText(summary.destinationFailure, small).find("is full"), std::string::npos);
}

TEST(RecoveryJob, AReadOnlyDestinationEndsTheJobAtOnce) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  const std::string locked = dir.File("locked");
  ASSERT_EQ(CreateDirectories(locked), kSuccess);
  Mount mount("-t tmpfs -o ro,size=1m tmpfs", locked);
  if (!mount.Mounted()) GTEST_SKIP() << "cannot mount a read-only tmpfs: " << mount.Error();
  FakeEngine engine;
  int outcomes = 0;
  const RecoverySummary summary = RunRecovery(locked, {{File("a.jpg", 10), &engine}, {File("b.jpg", 10), &engine}},
                                              [&](const RecoveryOutcome&, const RecoverySummary&) { ++outcomes; });
  EXPECT_EQ(outcomes, 1);
  EXPECT_EQ(summary.destinationFailure, kErrorWriteProtect);
  EXPECT_TRUE(FilesUnder(locked).empty());
}

// An engine that stops half way (a read error, a cancel) or claims a whole
// file it did not write leaves nothing under the file's real name.
TEST(RecoveryJob, AFailedFileLeavesNothingUnderItsName) {
  test::TempDir dir;
  FakeEngine engine;
  std::atomic<bool> cancel{false};
  const RecoverySummary summary =
      RunRecovery(dir.Path(), {{File("short.jpg", 100), &engine}, {File("whole.jpg", 7), &engine}}, {}, &cancel);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(FilesUnder(dir.Path()), std::vector<std::string>{"photo/whole.jpg"});

  // A cancel while a file is written: the partial file goes too.
  std::vector<std::string> shown;
  const RecoverySummary cancelled =
      RunRecovery(dir.Path(), {{File("c.jpg", 9), &engine}}, {}, &cancel, [&](const std::string& path, int) {
        shown.push_back(path);
        cancel = true;
      });
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(FilesUnder(dir.Path()), std::vector<std::string>{"photo/whole.jpg"});
  // Progress names the file's real name, never the temporary one.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), dir.File("photo/c.jpg"));
}

// The destination folder removed while the job runs: one failure ends it.
TEST(RecoveryJob, ADestinationThatIsGoneEndsTheJob) {
  test::TempDir dir;
  const std::string root = dir.File("out");
  FakeEngine engine;
  int outcomes = 0;
  const RecoverySummary summary =
      RunRecovery(root, {{File("a.jpg", 3), &engine}, {File("vanish.jpg", 3), &engine}, {File("c.jpg", 3), &engine}},
                  [&](const RecoveryOutcome&, const RecoverySummary&) { ++outcomes; });
  EXPECT_EQ(outcomes, 2);
  EXPECT_EQ(summary.destinationFailure, kErrorPathNotFound);
}

}  // namespace
}  // namespace pictorix
