// Every job is started, followed, cancelled and ended the same way
// (JobControl): a scan, a listing, a recovery and an image copy of a real
// FAT32 image, each run to its end and each cancelled from its progress.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/jobs/ImageJob.h"
#include "app/jobs/RecoveryJob.h"
#include "app/jobs/ScanJob.h"
#include "app/jobs/SearchJob.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// What a front end sees of a job through its control.
struct Watched {
  int reports = 0;
  int checkIns = 0;  // times the job passed the front end's gate
  int lastPercent = -1;
  std::string lastLine;
};

void Watch(JobControl& control, Watched& watched, int cancelAtReport = 0) {
  control.SetGate([&watched] { ++watched.checkIns; });
  control.SetProgressSink([&watched, &control, cancelAtReport](const JobProgress& progress) {
    ++watched.reports;
    EXPECT_GE(progress.percent, 0);
    EXPECT_LE(progress.percent, 100);
    watched.lastPercent = progress.percent;
    watched.lastLine = progress.line;
    if (watched.reports == cancelAtReport) control.Cancel();
  });
}

class JobShape : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
    image_ = dir_.File("card.img");
    std::filesystem::copy_file(test::FixturePath("fat32.img"), image_);
  }

  // A deep scan of the image through the job; what it found stays in `targets`.
  JobEnd Scan(std::vector<ScanTarget>& targets, JobControl& control) {
    targets.clear();
    targets.emplace_back();
    targets.back().imagePath = image_;
    // An earlier scan (the cancelled one) is not continued.
    ScanJob job(targets, true, ScanJobCallbacks{{}, {}, [](const ScanTarget&) { return false; }});
    return job.Run(control);
  }

  test::TempDir dir_;
  std::string image_;
};

TEST_F(JobShape, ScanListingAndRecoveryRunToTheirEndThroughTheControl) {
  std::vector<ScanTarget> targets;
  JobControl scanControl;
  Watched scan;
  Watch(scanControl, scan);
  ASSERT_EQ(Scan(targets, scanControl), JobEnd::kFinished);
  EXPECT_GT(scan.reports, 0);
  EXPECT_GE(scan.checkIns, scan.reports);
  EXPECT_EQ(scan.lastLine.rfind("Scanning ", 0), 0u) << scan.lastLine;
  IFileRecoveryParse* engine = targets.front().engine.get();
  ASSERT_NE(engine, nullptr);

  // The listing gives what the engine's own search gives.
  RecordList direct;
  ASSERT_EQ(engine->SearchByExtensions("*.jpg", direct), 1);
  ASSERT_FALSE(direct.empty());
  SearchJob search({nullptr, engine}, "*.jpg");
  size_t started = 99;
  search.SetEngineStarted([&](size_t index) { started = index; });
  JobControl searchControl;
  EXPECT_EQ(search.Run(searchControl), JobEnd::kFinished);
  EXPECT_EQ(started, 1u);  // the missing engine is passed over
  ASSERT_EQ(search.Found().size(), direct.size());
  for (const FoundItem& item : search.Found()) EXPECT_EQ(item.engine, engine);

  // The recovery reports the file it writes, by its real name.
  std::vector<RecoveryItem> items(search.Found().begin(), search.Found().end());
  JobControl recoverControl;
  Watched recovery;
  std::vector<std::string> shownFiles;
  Watch(recoverControl, recovery);
  recoverControl.SetProgressSink([&](const JobProgress& progress) {
    ++recovery.reports;
    if (shownFiles.empty() || shownFiles.back() != progress.item) shownFiles.push_back(progress.item);
    recovery.lastPercent = progress.percent;
  });
  RecoveryJob job(dir_.File("out"), items);
  EXPECT_EQ(job.Run(recoverControl), JobEnd::kFinished);
  EXPECT_EQ(job.Summary().Succeeded(), static_cast<int>(items.size()));
  ASSERT_FALSE(shownFiles.empty());
  for (const std::string& shown : shownFiles) {
    EXPECT_EQ(shown.rfind(dir_.File("out/photo/"), 0), 0u) << shown;
    EXPECT_TRUE(PathExists(shown)) << shown;
  }
}

TEST_F(JobShape, ACancelFromTheProgressEndsEachJobAsCancelled) {
  std::vector<ScanTarget> targets;
  JobControl cancelledScan;
  Watched scan;
  Watch(cancelledScan, scan, 1);
  EXPECT_EQ(Scan(targets, cancelledScan), JobEnd::kCancelled);
  EXPECT_EQ(scan.reports, 1);

  JobControl full;
  ASSERT_EQ(Scan(targets, full), JobEnd::kFinished);
  IFileRecoveryParse* engine = targets.front().engine.get();
  ASSERT_NE(engine, nullptr);
  JobControl cancelledSearch;
  cancelledSearch.Cancel();
  SearchJob search({engine}, "*.jpg");
  EXPECT_EQ(search.Run(cancelledSearch), JobEnd::kCancelled);

  RecordList photos;
  ASSERT_EQ(engine->SearchByExtensions("*.jpg", photos), 1);
  ASSERT_GE(photos.size(), 2u);
  std::vector<RecoveryItem> items;
  for (const FoundFileRecord& record : photos) items.push_back({record, engine});
  JobControl cancelledRecovery;
  Watched recovery;
  Watch(cancelledRecovery, recovery, 1);
  RecoveryJob job(dir_.File("out"), items);
  EXPECT_EQ(job.Run(cancelledRecovery), JobEnd::kCancelled);
  EXPECT_TRUE(job.Summary().cancelled);
  EXPECT_LT(job.Summary().done, static_cast<int>(items.size()));

  ImageSource source;
  source.devicePath = image_;
  source.sectorCount = std::filesystem::file_size(image_) / 512;
  JobControl copy;
  Watched copied;
  Watch(copy, copied);
  ImageJob image(source, dir_.File("copy.img"));
  EXPECT_EQ(image.Run(copy), JobEnd::kFinished);
  EXPECT_EQ(copied.lastPercent, 100);
  EXPECT_EQ(copied.lastLine.rfind("Copied 100%", 0), 0u) << copied.lastLine;
  EXPECT_EQ(test::ReadFileBytes(dir_.File("copy.img")), test::ReadFileBytes(image_));
  JobControl cancelledCopy;
  cancelledCopy.Cancel();
  ImageJob stopped(source, dir_.File("stopped.img"));
  EXPECT_EQ(stopped.Run(cancelledCopy), JobEnd::kCancelled);
  EXPECT_EQ(stopped.Outcome().result, ImageJobResult::kCancelled);
}

}  // namespace
}  // namespace pictorix
