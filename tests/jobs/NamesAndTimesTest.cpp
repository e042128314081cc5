// Names and times as the file system had them, from the deep scan of real
// FAT and NTFS images (tests/fixtures/make-names-images.sh) to recovered
// files: names as Windows shows them, a deleted folder listed once and its
// files recovered once, and the originals' modification times on the
// recovered files in both layouts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/FoundTree.h"
#include "app/jobs/RecoveredTimes.h"
#include "app/jobs/RecoveryJob.h"
#include "app/jobs/SafeNames.h"
#include "deepscan/CProfessionalRecovery.h"
#include "engine/RecordTimes.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

struct Expected {
  std::string path;    // as listed, folders joined with "/"
  std::string source;  // file in names-src
  int64_t modified;    // seconds since 1970
};

std::vector<Expected> ReadManifest(const std::string& name) {
  std::vector<Expected> lines;
  std::ifstream in(test::FixturePath(name));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Expected expected;
    std::string modified;
    std::getline(fields, expected.path, '\t');
    std::getline(fields, expected.source, '\t');
    std::getline(fields, modified, '\t');
    expected.modified = std::stoll(modified);
    lines.push_back(expected);
  }
  return lines;
}

// The zone the FAT card was written in, and a private scan-log folder.
class NamesAndTimes : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    savedZone_ = zone != nullptr ? zone : "";
    hadZone_ = zone != nullptr;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    ::setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (hadZone_) {
      ::setenv("TZ", savedZone_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  // Deep-scans a copy of the image; every listed item by its path.
  std::multimap<std::string, FoundTreeItem> ScanCopy(const std::string& image) {
    const std::string copy = work_.File(image);
    std::filesystem::copy_file(test::FixturePath(image), copy, std::filesystem::copy_options::overwrite_existing);
    engine_ = std::make_unique<CProfessionalRecovery>();
    EXPECT_EQ(engine_->OpenImage(copy, 1001), kSuccess);
    if (engine_->HasResumeEntry()) engine_->DiscardResumeEntry();
    EXPECT_EQ(engine_->Scan(""), kSuccess);
    std::multimap<std::string, FoundTreeItem> found;
    WalkFoundTree(*engine_, [&](const FoundTreeItem& item) {
      std::string path;
      for (const std::string& folder : item.folders) path += folder + "/";
      found.emplace(path + RecordName(item.record), item);
      return 0;
    });
    return found;
  }

  static int64_t ModifiedTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    return info.st_mtim.tv_sec;
  }

  test::TempDir data_;
  test::TempDir work_;
  std::unique_ptr<CProfessionalRecovery> engine_;

 private:
  std::string savedZone_;
  bool hadZone_ = false;
};

TEST_F(NamesAndTimes, FatNamesAsWindowsShowsThemAndTimesOfTheOriginals) {
  const auto found = ScanCopy("names-fat32.img");
  const auto manifest = ReadManifest("names-fat32.tsv");
  ASSERT_EQ(manifest.size(), 10u);

  std::vector<RecoveryItem> items;
  for (const Expected& expected : manifest) {
    SCOPED_TRACE(expected.path);
    // Listed once, under the name Windows shows, with the original's time.
    ASSERT_EQ(found.count(expected.path), 1u);
    const FoundTreeItem& item = found.find(expected.path)->second;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    ASSERT_TRUE(RecordTimeToUnix(item.record, item.record.lastWrite, seconds, nanoseconds));
    EXPECT_EQ(seconds, expected.modified);
    EXPECT_EQ(+item.record.deleted, 1);
    items.push_back({item.record, engine_.get()});
  }
  // No camera name lowered, no broken long name used, the deleted folder
  // listed once (not again as a lost folder of the sweep).
  for (const auto& [path, item] : found) {
    EXPECT_EQ(path.find("dcim"), std::string::npos) << path;
    EXPECT_EQ(path.find("A very long f"), std::string::npos) << path;
    EXPECT_EQ(path.find("Checksum Broken"), std::string::npos) << path;
    EXPECT_EQ(path.find("LostFolder"), std::string::npos) << path;
  }
  EXPECT_EQ(found.count("DCIM/!01CANON"), 1u);
  int count = 0;
  ASSERT_EQ(engine_->CountFiles(nullptr, 0, count), kSuccess);
  int listedFiles = 0;
  for (const auto& entry : found) listedFiles += entry.second.record.isDirectory == 0 ? 1 : 0;
  EXPECT_EQ(count, listedFiles);  // the count says what the listing shows

  // Category layout: each file once, its bytes and its time.
  const std::string categories = work_.File("categories");
  std::vector<std::string> written;
  RecoveryJob job(categories, items, [&](const RecoveryOutcome& outcome, const RecoverySummary&) {
    EXPECT_EQ(outcome.status, kSuccess) << outcome.destination;
    written.push_back(outcome.destination);
  });
  JobControl control;
  job.Run(control);
  const RecoverySummary summary = job.Summary();
  EXPECT_EQ(summary.Succeeded(), 10);
  ASSERT_EQ(written.size(), manifest.size());
  for (size_t i = 0; i < manifest.size(); ++i) {
    SCOPED_TRACE(manifest[i].path);
    const std::string name = written[i].substr(written[i].rfind('/') + 1);
    EXPECT_EQ(name.find('('), std::string::npos);  // never a second copy
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 4), manifest[i].path.substr(manifest[i].path.size() - 4));
    EXPECT_EQ(test::ReadFileBytes(written[i]), test::ReadFileBytes(test::FixturePath("names-src/" + manifest[i].source)));
    EXPECT_EQ(ModifiedTime(written[i]), manifest[i].modified);
  }
  // The 255-byte CJK name comes back whole; the longer one keeps ".jpg".
  EXPECT_TRUE(PathExists(JoinPath(categories, "photo/" + manifest[5].path)));

  // Found-folder layout: the folders take their records' times after their files.
  const std::string folders = work_.File("folders");
  std::vector<FoundTreeItem> folderItems;
  for (const auto& [path, item] : found) {
    if (item.record.isDirectory != 0) folderItems.push_back(item);
  }
  for (const Expected& expected : manifest) {
    const FoundTreeItem& item = found.find(expected.path)->second;
    const RecoveryPath path = ChooseRecoveryPath(folders, item.folders, RecordName(item.record));
    RecoveryJob one(folders, {{item.record, engine_.get()}});
    one.SetDestinationChooser([&](size_t, const RecoveryItem&) { return path.path; });
    JobControl oneControl;
    one.Run(oneControl);
    EXPECT_EQ(one.Summary().Succeeded(), 1);
    EXPECT_EQ(ModifiedTime(path.path), expected.modified) << path.path;
  }
  SetRecoveredFolderTimes(folders, folderItems);
  const FoundTreeItem& folder = found.find("DCIM/!01CANON")->second;
  int64_t folderTime = 0;
  int64_t nanoseconds = 0;
  ASSERT_TRUE(RecordTimeToUnix(folder.record, folder.record.lastWrite, folderTime, nanoseconds));
  EXPECT_EQ(ModifiedTime(JoinPath(folders, "DCIM/!01CANON")), folderTime);
}

TEST_F(NamesAndTimes, NtfsTimesComeFromStandardInformation) {
  const auto found = ScanCopy("names-ntfs.img");
  const auto manifest = ReadManifest("names-ntfs.tsv");
  ASSERT_EQ(manifest.size(), 3u);
  const std::string out = work_.File("ntfs");
  for (const Expected& expected : manifest) {
    SCOPED_TRACE(expected.path);
    ASSERT_EQ(found.count(expected.path), 1u);  // the quick scan's record; the sweep's copy is merged
    const FoundFileRecord& record = found.find(expected.path)->second.record;
    EXPECT_EQ(+record.sourceKind, +kSourceQuickNtfs);
    EXPECT_EQ(+record.deleted, 1);
    EXPECT_TRUE(RecordTimesAreUtc(record));
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    ASSERT_TRUE(RecordTimeToUnix(record, record.lastWrite, seconds, nanoseconds));
    EXPECT_EQ(seconds, expected.modified);  // not the $FILE_NAME time (a year earlier)
    std::string destination;
    RecoveryJob job(out, {{record, engine_.get()}}, [&](const RecoveryOutcome& outcome, const RecoverySummary&) {
      destination = outcome.destination;
    });
    JobControl control;
    job.Run(control);
    const RecoverySummary summary = job.Summary();
    ASSERT_EQ(summary.Succeeded(), 1);
    EXPECT_EQ(ModifiedTime(destination), expected.modified);
    EXPECT_EQ(test::ReadFileBytes(destination), test::ReadFileBytes(test::FixturePath("names-src/" + expected.source)));
  }
}

TEST(RecordTimes, LocalTextsCarryTheZone) {
  const char* zone = std::getenv("TZ");
  const std::string saved = zone != nullptr ? zone : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  FoundFileRecord ntfs {};
  ntfs.sourceKind = kSourceQuickNtfs;
  FoundFileRecord fat {};
  fat.sourceKind = kSourceQuickFat;
  const uint64_t summerNoon = FileTimeFromCalendar({2019, 5, 4, 12, 0, 0, 0});
  // NTFS keeps UTC: 12:00 UTC is 14:00 CEST. FAT keeps the wall clock.
  EXPECT_EQ(FormatRecordTimeLocal(ntfs, summerNoon), "2019-05-04 14:00:00 CEST");
  EXPECT_EQ(FormatRecordTimeIso(ntfs, summerNoon), "2019-05-04T14:00:00+02:00");
  EXPECT_EQ(FormatRecordTimeLocal(fat, summerNoon), "2019-05-04 12:00:00 CEST");
  EXPECT_EQ(FormatRecordTimeIso(fat, FileTimeFromCalendar({2020, 1, 15, 8, 0, 0, 0})), "2020-01-15T08:00:00+01:00");
  EXPECT_EQ(FormatRecordTimeIso(fat, 0), "");
  if (zone != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace pictorix
