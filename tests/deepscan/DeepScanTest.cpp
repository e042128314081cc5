// The deep scan over real images: quick, deep FAT, deep NTFS and carved
// results merged; carved copies of file-system files left out of listings and searches;
// only free space swept when the allocation map is known; a cancelled scan
// continued to the same result as an uninterrupted one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

#include "app/jobs/ScanJob.h"
#include "deepscan/CProfessionalRecovery.h"
#include "engine/ScanHistory.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// Scan logs of the whole program go to a private folder.
class DataFolder : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv("XDG_DATA_HOME", folder_.Path().c_str(), 1); }
  test::TempDir folder_;
};
const auto* const kDataFolder = ::testing::AddGlobalTestEnvironment(new DataFolder);

using RecordKey = std::tuple<int, std::string, uint64_t, uint64_t>;  // source, name, size, entry sector

std::set<RecordKey> KeysOf(const RecordList& records) {
  std::set<RecordKey> keys;
  for (const FoundFileRecord& r : records) keys.insert({int{r.sourceKind}, RecordName(r), uint64_t{r.size}, uint64_t{r.entrySector}});
  return keys;
}

std::unique_ptr<CProfessionalRecovery> OpenDeep(const std::string& image) {
  auto engine = std::make_unique<CProfessionalRecovery>();
  EXPECT_EQ(engine->OpenImage(image, 1001), kSuccess);
  return engine;
}

std::string CopyOf(const std::string& fixture, const test::TempDir& dir, const std::string& name) {
  std::filesystem::copy_file(test::FixturePath(fixture), dir.File(name));
  return dir.File(name);
}

TEST(DeepScan, MergesQuickDeepFatAndCarvedResultsAndDropsCarvedDuplicates) {
  test::TempDir dir;
  auto engine = OpenDeep(CopyOf("demo-card.img", dir, "card.img"));
  ASSERT_EQ(engine->Scan(""), kSuccess);
  EXPECT_TRUE(engine->FreeSpaceMode());

  RecordList top;
  ASSERT_EQ(engine->ListChildren(nullptr, 0, top), kSuccess);
  std::set<int> sources;
  for (const FoundFileRecord& record : top) sources.insert(int{record.sourceKind});
  EXPECT_TRUE(sources.count(kSourceQuickFat));
  EXPECT_TRUE(sources.count(kSourceDeepFat));  // the folder lost to the quick format
  // The sweep carved the surviving photos again; each of those copies
  // starts inside the data of a file found by name, so none is listed.
  RecordList carved;
  ASSERT_EQ(engine->CarvedEngine()->ListChildren(nullptr, 0, carved), kSuccess);
  EXPECT_FALSE(carved.empty());
  EXPECT_FALSE(sources.count(kSourceCarved));
  // Files first, then folders, each group by name.
  auto firstFolder = std::find_if(top.begin(), top.end(), [](const FoundFileRecord& r) { return r.isDirectory != 0; });
  EXPECT_TRUE(std::all_of(firstFolder, top.end(), [](const FoundFileRecord& r) { return r.isDirectory != 0; }));

  RecordList photos;
  engine->SearchByExtensions("*.jpg", photos);
  std::set<std::string> names;
  for (const FoundFileRecord& record : photos) {
    names.insert(RecordName(record));
    EXPECT_NE(int{record.sourceKind}, kSourceCarved) << RecordName(record) << " duplicates a file-system file";
  }
  for (const char* expected : {"!MG_0002.JPG", "!MG_0004.JPG", "Ceremony and vows 1.jpg", "Ceremony and vows 3.jpg",
                               "TRIP_0009.JPG", "TRIP_0010.JPG"}) {
    EXPECT_TRUE(names.count(expected)) << expected;
  }

  // Every photo comes back byte-exact through the deep engine's routing.
  const std::map<std::string, std::string> originals = {
      {"!MG_0002.JPG", "IMG_0002.JPG"}, {"!MG_0004.JPG", "IMG_0004.JPG"},
      {"Ceremony and vows 1.jpg", "Ceremony and vows 1.jpg"}, {"Ceremony and vows 3.jpg", "Ceremony and vows 3.jpg"},
      {"TRIP_0009.JPG", "TRIP_0009.JPG"}, {"TRIP_0010.JPG", "TRIP_0010.JPG"}};
  int compared = 0;
  for (const FoundFileRecord& record : photos) {
    const auto original = originals.find(RecordName(record));
    if (original == originals.end()) continue;
    const std::string out = dir.File("out-" + std::to_string(record.recordNumber));
    ASSERT_EQ(engine->Recover(record, out, 0), kSuccess) << original->first;
    EXPECT_EQ(test::ReadFileBytes(out), test::ReadFileBytes(test::FixturePath("demo-src/" + original->second)))
        << original->first;
    ++compared;
  }
  EXPECT_EQ(compared, 6);
}

TEST(DeepScan, OnlyFreeSpaceIsSweptWhenTheAllocationMapIsKnown) {
  test::TempDir dir;
  auto engine = OpenDeep(CopyOf("demo-card.img", dir, "card.img"));
  ASSERT_EQ(engine->Scan(""), kSuccess);
  ASSERT_TRUE(engine->FreeSpaceMode());
  IFileRecoveryParse* quick = engine->QuickEngine();
  ASSERT_NE(quick, nullptr);
  std::vector<std::pair<uint64_t, uint64_t>> free;
  uint64_t freeSectors = 0;
  for (uint64_t start = 0;;) {
    uint64_t length = 0;
    quick->NextFreeRange(start, length);
    if (length == 0) break;
    free.push_back({start, start + length});
    freeSectors += length;
    start += length;
  }
  EXPECT_EQ(engine->TotalSweepSectors(), freeSectors);
  EXPECT_LT(freeSectors, uint64_t{64} * 2048);
  // No carved file starts in an allocated cluster: the live photos are not carved.
  RecordList top;
  engine->CarvedEngine()->ListChildren(nullptr, 0, top);
  int carved = 0;
  for (const FoundFileRecord& record : top) {
    if (record.sourceKind != kSourceCarved) continue;
    ++carved;
    const uint64_t sector = record.entrySector;
    EXPECT_TRUE(std::any_of(free.begin(), free.end(), [&](const auto& range) {
      return sector >= range.first && sector < range.second;
    })) << RecordName(record);
  }
  EXPECT_GT(carved, 0);
}

// What a scan found, as comparable keys.
std::set<RecordKey> FoundKeys(IFileRecoveryParse& engine) {
  RecordList all;
  engine.SearchByExtensions("*.jpg|*.png|*.txt", all);
  return KeysOf(all);
}

// The keys of one uninterrupted scan of a copy of the demo card.
std::set<RecordKey> ReferenceKeys(const test::TempDir& dir) {
  auto engine = OpenDeep(CopyOf("demo-card.img", dir, "reference.img"));
  EXPECT_EQ(engine->Scan(""), kSuccess);
  return FoundKeys(*engine);
}

int CancelHalfWay(void* context, int, int share, int, uint64_t done, uint64_t total, uint64_t, int) {
  auto* cancelled = static_cast<bool*>(context);
  if (share == CProfessionalRecovery::kSweepShare && total > 0 && done * 2 >= total) {
    *cancelled = true;
    return kUserCancel;
  }
  return 0;
}

TEST(DeepScan, ACancelledScanContinuesToTheSameResult) {
  test::TempDir dir;
  const std::set<RecordKey> reference = ReferenceKeys(dir);
  const std::string image = CopyOf("demo-card.img", dir, "card.img");
  {
    auto engine = OpenDeep(image);
    EXPECT_FALSE(engine->HasResumeEntry());
    bool cancelled = false;
    engine->SetCallbacks(CancelHalfWay, nullptr, &cancelled, 100);
    EXPECT_EQ(engine->Scan(""), kUserCancel);
    EXPECT_TRUE(cancelled);
  }
  {
    auto engine = OpenDeep(image);
    ASSERT_TRUE(engine->HasResumeEntry());
    EXPECT_FALSE(engine->EarlierScanFinished());
    EXPECT_GE(engine->EarlierScanPercent(), 0);
    ASSERT_EQ(engine->Scan(""), kSuccess);
    EXPECT_EQ(FoundKeys(*engine), reference);
  }
  {
    // Finished: opening again only reloads the same results.
    auto engine = OpenDeep(image);
    ASSERT_TRUE(engine->HasResumeEntry());
    EXPECT_TRUE(engine->EarlierScanFinished());
    ASSERT_EQ(engine->LoadResults(), kSuccess);
    EXPECT_EQ(FoundKeys(*engine), reference);
  }
  // A changed image is not continued.
  ASSERT_EQ(test::RunCommand("touch -d '2001-01-01' '" + image + "'"), 0);
  auto engine = OpenDeep(image);
  EXPECT_FALSE(engine->HasResumeEntry());
}

TEST(DeepScan, NtfsImagesAndRawImagesAreSweptWhole) {
  test::TempDir dir;
  {
    auto engine = OpenDeep(CopyOf("ntfs/ntfs-s512-c4096.img", dir, "ntfs.img"));
    ASSERT_EQ(engine->Scan(""), kSuccess);
    RecordList top;
    ASSERT_EQ(engine->ListChildren(nullptr, 0, top), kSuccess);
    std::set<int> sources;
    for (const FoundFileRecord& record : top) sources.insert(int{record.sourceKind});
    EXPECT_TRUE(sources.count(kSourceQuickNtfs));
  }
  {
    // No file system at all: no quick engine, the whole image is swept.
    std::vector<uint8_t> raw(4 * 1024 * 1024, 0);
    const auto photo = test::ReadFileBytes(test::FixturePath("demo-src/IMG_0001.JPG"));
    std::copy(photo.begin(), photo.end(), raw.begin() + 1000 * 512);
    test::WriteFileBytes(dir.File("raw.img"), raw);
    auto engine = OpenDeep(dir.File("raw.img"));
    EXPECT_EQ(engine->QuickEngine(), nullptr);
    ASSERT_EQ(engine->Scan(""), kSuccess);
    EXPECT_FALSE(engine->FreeSpaceMode());
    EXPECT_EQ(engine->TotalSweepSectors(), raw.size() / 512);
    RecordList found;
    engine->SearchByExtensions("*.jpg", found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(RecordName(found[0]), "1000.jpg");
    ASSERT_EQ(engine->Recover(found[0], dir.File("1000.jpg"), 0), kSuccess);
    EXPECT_EQ(test::ReadFileBytes(dir.File("1000.jpg")), photo);
  }
}

}  // namespace
}  // namespace pictorix

namespace pictorix {
namespace {

// The scanning process is killed with SIGKILL half way (no destructor, no
// flush, no signal handler): started again, the scan continues from its last
// checkpoint and ends with every record an uninterrupted scan finds, the
// ones it had reported before it died among them.
int DieHalfWay(void*, int, int share, int, uint64_t done, uint64_t total, uint64_t, int) {
  if (share == CProfessionalRecovery::kSweepShare && total > 0 && done * 2 >= total) ::kill(::getpid(), SIGKILL);
  return 0;
}

TEST(DeepScan, AScanKilledWithSigkillContinuesFromItsLastCheckpoint) {
  test::TempDir dir;
  const std::set<RecordKey> reference = ReferenceKeys(dir);
  const std::string image = CopyOf("demo-card.img", dir, "card.img");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto engine = OpenDeep(image);
    engine->SetCheckpointInterval(0);  // a checkpoint after every read
    engine->SetCallbacks(DieHalfWay, nullptr, nullptr, 100);
    engine->Scan("");
    std::_Exit(0);  // not reached: the callback ends the process first
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(WTERMSIG(status), SIGKILL);

  // This process loaded the history before the child wrote it: read it again.
  ScanHistory::Instance().Load();
  auto engine = OpenDeep(image);
  ASSERT_TRUE(engine->HasResumeEntry());
  EXPECT_FALSE(engine->EarlierScanFinished());
  EXPECT_GE(engine->EarlierScanPercent(), 40);
  ASSERT_EQ(engine->Scan(""), kSuccess);
  EXPECT_EQ(FoundKeys(*engine), reference);
}

}  // namespace
}  // namespace pictorix

namespace pictorix {
namespace {

// What is scanned is only ever read: the image is the same after a scan,
// previews and recoveries.
TEST(DeepScan, TheScannedImageIsNeverWritten) {
  test::TempDir dir;
  const std::string image = CopyOf("demo-card.img", dir, "card.img");
  const std::vector<uint8_t> before = test::ReadFileBytes(image);
  auto engine = OpenDeep(image);
  ASSERT_EQ(engine->Scan(""), kSuccess);
  RecordList photos;
  engine->SearchByExtensions("*.jpg", photos);
  ASSERT_FALSE(photos.empty());
  for (const FoundFileRecord& record : photos) {
    std::string preview;
    uint32_t bytes = 0;
    EXPECT_EQ(engine->ExtractForPreview(record, preview, nullptr, bytes, nullptr, nullptr), kSuccess);
    EXPECT_EQ(engine->Recover(record, dir.File("out/" + std::to_string(record.recordNumber) + ".jpg"), 0), kSuccess);
  }
  EXPECT_EQ(test::ReadFileBytes(image), before);
}

}  // namespace
}  // namespace pictorix
