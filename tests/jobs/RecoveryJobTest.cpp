#include <gtest/gtest.h>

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
    size_t bytes = record.size;
    if (name.find("short") != std::string::npos) bytes /= 2;  // claims success, writes half
    CreateDirectories(destination.substr(0, destination.rfind('/')));
    PlatformFile out;
    int status = out.Open(destination, FileMode::kWriteCreateTruncate);
    const std::vector<uint8_t> data(bytes, 'x');
    if (status == kSuccess) status = out.WriteAt(0, data.data(), data.size());
    if (status != kSuccess) return status;
    if (extract_ != nullptr) return extract_(context_, 100, 100, 0, destination);
    return 0;
  }

 private:
  ExtractProgressCallback extract_ = nullptr;
  void* context_ = nullptr;
};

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
  RecoveryJob job(dir.Path(), nullptr);
  const RecoverySummary summary =
      job.Run(items, [&](const RecoveryOutcome& outcome, const RecoverySummary&) { outcomes.push_back(outcome); });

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
  RecoveryJob job(dir.Path(), &cancel);
  int seen = 0;
  const RecoverySummary summary = job.Run({{File("a.jpg", 1), &engine}, {File("b.jpg", 1), &engine}},
                                          [&](const RecoveryOutcome&, const RecoverySummary&) {
                                            ++seen;
                                            cancel = true;
                                          });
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
  EXPECT_EQ(extensions.back(), "snd");
  EXPECT_FALSE(ExtensionsOfCategories({"pictures"}, extensions));
}

}  // namespace
}  // namespace pictorix

namespace pictorix {
namespace {

// Recovering real found files into a destination that fills up: every file
// that did not fit is reported failed with its reason, never as a success.
TEST(RecoveryJob, AFullDestinationReportsEachFailedFile) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  const std::string small = dir.File("small");
  ASSERT_EQ(CreateDirectories(small), kSuccess);
  std::string output;
  if (test::RunCommand("mount -t tmpfs -o size=128k tmpfs " + small, &output) != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs: " << output;
  }
  struct Unmount {
    std::string path;
    ~Unmount() { test::RunCommand("umount " + path); }
  } unmount{small};
  FakeEngine engine;
  std::vector<RecoveryItem> items;
  for (int i = 0; i < 6; ++i) items.push_back({File("photo" + std::to_string(i) + ".jpg", 40000), &engine});
  std::vector<RecoveryOutcome> outcomes;
  RecoveryJob job(small, nullptr);
  const RecoverySummary summary =
      job.Run(items, [&](const RecoveryOutcome& outcome, const RecoverySummary&) { outcomes.push_back(outcome); });
  EXPECT_GT(summary.failed, 0);
  EXPECT_EQ(summary.done, 6);
  for (const RecoveryOutcome& outcome : outcomes) {
    if (outcome.status == kSuccess) {
      EXPECT_EQ(test::ReadFileBytes(outcome.destination).size(), 40000u) << outcome.destination;
    } else {
      EXPECT_NE(outcome.text, "Success");
    }
  }
}

}  // namespace
}  // namespace pictorix
