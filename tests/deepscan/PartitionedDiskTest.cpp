// Whole-disk images with a partition table: one folder per area, each
// partition's deleted files found through its own file system, the
// unpartitioned stretch carved, and a scan cancelled in the middle of a
// partition continued to exactly what an uninterrupted scan finds.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <tuple>

#include "deepscan/CPartitionedDiskRecovery.h"
#include "deepscan/EngineFactory.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using FileKey = std::tuple<std::string, int, uint64_t>;  // folder path + name, source, size

// Every file below the top, listed folder by folder with the levels the
// engine interface asks for.
std::set<FileKey> AllFiles(IFileRecoveryParse& engine) {
  std::set<FileKey> files;
  // The pending list is used as a stack, so folders are walked depth first; each entry holds the
  // level to pass to ListChildren for that folder's children (1 for an area folder listed at level
  // 0) and the slash-ended path its files must report.
  std::vector<std::tuple<FoundFileRecord, int, std::string>> pending;  // folder, its children's level, its path
  RecordList top;
  EXPECT_EQ(engine.ListChildren(nullptr, 0, top), kSuccess);
  for (const FoundFileRecord& record : top) pending.emplace_back(record, 1, RecordName(record) + "/");
  while (!pending.empty()) {
    // The structured binding copies the entry, so the pop_back on the next line leaves folder and
    // path valid.
    auto [folder, level, path] = pending.back();
    pending.pop_back();
    // Folders more than 20 levels down are not opened, so a directory that lists itself among its
    // own descendants cannot keep the walk going forever.
    if (level > 20) continue;
    RecordList children;
    EXPECT_EQ(engine.ListChildren(&folder, level, children), kSuccess) << path;
    for (const FoundFileRecord& child : children) {
      if (child.isDirectory != 0) {
        pending.emplace_back(child, level + 1, path + RecordName(child) + "/");
        continue;
      }
      std::string full;
      // GetFullPath gives only the folder part, so it must equal the path built while descending,
      // such as "Partition 5 (NTFS)/Photos/" for gone-picture.jpg.
      EXPECT_EQ(engine.GetFullPath(child, full), kSuccess);
      EXPECT_EQ(full, path) << RecordName(child);
      // The key also holds the source kind and size, so two walks compare equal only when every
      // file has the same origin and length, not just the same name.
      files.insert({path + RecordName(child), int{child.sourceKind}, uint64_t{child.size}});
    }
  }
  return files;
}

// Matches on the path alone; source and size are ignored.
bool HasFile(const std::set<FileKey>& files, const std::string& path) {
  return std::any_of(files.begin(), files.end(), [&](const FileKey& key) { return std::get<0>(key) == path; });
}

// Returns the path of the copy, so each test scans its own file rather than the shared fixture.
std::string CopyOf(const std::string& fixture, const test::TempDir& dir, const std::string& name) {
  std::filesystem::copy_file(test::FixturePath(fixture), dir.File(name));
  return dir.File(name);
}

class PartitionedDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp also skips the test body.
    if (!std::filesystem::exists(test::FixturePath("partitioned/mbr-disk.img"))) {
      GTEST_SKIP() << "fixture missing: partitioned/mbr-disk.img";
    }
  }
  static std::unique_ptr<IFileRecoveryParse> Open(const std::string& path, bool deep) {
    EngineCreation creation = EngineFactory::CreateEngineForImage(path, 0, deep);
    // EXPECT rather than ASSERT, because a function returning a value cannot use ASSERT; the
    // factory's engine is returned even when it is not the partitioned-disk engine, so callers
    // still check it for null.
    EXPECT_NE(dynamic_cast<CPartitionedDiskRecovery*>(creation.engine.get()), nullptr);
    return std::move(creation.engine);
  }
  test::TempDir dir_;
};

TEST_F(PartitionedDisk, ShowsEachAreaAsATopFolderWithItsOwnFiles) {
  auto engine = Open(CopyOf("partitioned/mbr-disk.img", dir_, "disk.img"), true);
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->Scan(""), kSuccess);
  RecordList top;
  ASSERT_EQ(engine->ListChildren(nullptr, 0, top), kSuccess);
  std::vector<std::string> names;
  for (const FoundFileRecord& record : top) names.push_back(RecordName(record));
  // Areas come in disk order, FAT32 at 2048 before the logical NTFS partition at 81920, and the
  // three gaps of the MBR layout appear as one "Unpartitioned space" folder.
  EXPECT_EQ(names, (std::vector<std::string>{"Partition 1 (FAT32)", "Partition 5 (NTFS)", "Unpartitioned space"}));

  const std::set<FileKey> files = AllFiles(*engine);
  EXPECT_TRUE(HasFile(files, "Partition 1 (FAT32)/Gone Notes.txt"));
  EXPECT_TRUE(HasFile(files, "Partition 5 (NTFS)/Photos/gone-picture.jpg"));
  EXPECT_TRUE(HasFile(files, "Partition 5 (NTFS)/gone-notes.txt"));
  // 73728 lies in the gap from 71680 to 81920 between the two partitions.
  EXPECT_TRUE(HasFile(files, "Unpartitioned space/73728.jpg"));  // carved at its sector
  // Files still present (Keep Notes, live-picture) and the NTFS $MFT must not appear among the
  // results.
  for (const FileKey& key : files) {
    const std::string& path = std::get<0>(key);
    EXPECT_EQ(path.find("Keep Notes"), std::string::npos);
    EXPECT_EQ(path.find("live-picture"), std::string::npos);
    EXPECT_EQ(path.find("$MFT"), std::string::npos);
  }
  int count = 0;
  EXPECT_EQ(engine->CountFiles(nullptr, 0, count), kSuccess);
  // The set holds one entry per path, source and size, so this equality holds as long as no two
  // files share all three.
  EXPECT_EQ(static_cast<size_t>(count), files.size());
  int inGap = 0;
  // top[2] is the unpartitioned folder; its children sit at level 1, and it holds only the carved
  // JPEG.
  ASSERT_EQ(engine->CountFiles(&top[2], 1, inGap), kSuccess);
  EXPECT_EQ(inGap, 1);

  // Search gives each file once, with its area in its path.
  RecordList photos;
  engine->SearchByExtensions("*.jpg", photos);
  std::set<std::string> paths;
  for (const FoundFileRecord& record : photos) {
    std::string folder;
    engine->GetFullPath(record, folder);
    paths.insert(folder + RecordName(record));
  }
  EXPECT_EQ(paths, (std::set<std::string>{"Partition 1 (FAT32)/DCIM/100PHOTO/Gone Picture.jpg",
                                          "Partition 5 (NTFS)/Photos/gone-picture.jpg",
                                          "Unpartitioned space/73728.jpg"}));

  // A whole area folder recovered: its tree below the chosen folder.
  ASSERT_EQ(engine->Recover(top[1], dir_.File("ntfs"), CountPathSeparators(dir_.Path())), kSuccess);
  // The NTFS area's files land directly under the chosen folder, without a "Partition 5 (NTFS)"
  // level.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.File("ntfs/Photos/gone-picture.jpg")));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_.File("ntfs/gone-notes.txt")));
}

// Only the done count is read; any call once it passes 90000 answers kUserCancel and so stops the
// scan.
int CancelInsideTheNtfsPartition(void*, int, int, int, uint64_t done, uint64_t, uint64_t, int) {
  // The areas in disk order: 2048 + 69632 (FAT32) + 10240 sectors, then the NTFS partition.
  return done > 90000 ? kUserCancel : 0;
}

TEST_F(PartitionedDisk, ACancelledScanContinuesToTheSameResultAsAWholeOne) {
  const std::string whole = CopyOf("partitioned/mbr-disk.img", dir_, "whole.img");
  const std::string stopped = CopyOf("partitioned/mbr-disk.img", dir_, "stopped.img");
  std::set<FileKey> expected;
  {
    // Each engine lives in its own block, so it is destroyed before the next one opens the same
    // image.
    auto engine = Open(whole, true);
    ASSERT_EQ(engine->Scan(""), kSuccess);
    expected = AllFiles(*engine);
  }
  {
    auto engine = Open(stopped, true);
    engine->SetCallbacks(CancelInsideTheNtfsPartition, nullptr, nullptr, 100);
    ASSERT_EQ(engine->Scan(""), kUserCancel);
    // The FAT32 partition was finished before the cancel, so its files are kept in the stopped
    // scan's results.
    EXPECT_TRUE(HasFile(AllFiles(*engine), "Partition 1 (FAT32)/Gone Notes.txt"));  // kept
  }
  {
    auto engine = Open(stopped, true);
    auto* resumable = dynamic_cast<IResumableScan*>(engine.get());
    ASSERT_TRUE(resumable->HasResumeEntry());
    EXPECT_FALSE(resumable->EarlierScanFinished());
    // The disk ends at 114688 + 4096 = 118784 sectors, so a stop past sector 90000 comes roughly
    // three quarters of the way through, inside these bounds.
    EXPECT_GT(resumable->EarlierScanPercent(), 50);
    EXPECT_LT(resumable->EarlierScanPercent(), 100);
    // Scan continues the earlier run instead of starting afresh, and the result must equal the
    // uninterrupted scan's.
    ASSERT_EQ(engine->Scan(""), kSuccess);
    EXPECT_EQ(AllFiles(*engine), expected);
  }
  {
    // Finished: opening it again only loads the results.
    auto engine = Open(stopped, true);
    auto* resumable = dynamic_cast<IResumableScan*>(engine.get());
    ASSERT_TRUE(resumable->EarlierScanFinished());
    ASSERT_EQ(resumable->LoadResults(), kSuccess);
    EXPECT_EQ(AllFiles(*engine), expected);
    // Discarded: nothing to continue.
    resumable->DiscardResumeEntry();
    auto again = Open(stopped, true);
    EXPECT_FALSE(dynamic_cast<IResumableScan*>(again.get())->HasResumeEntry());
  }
}

TEST_F(PartitionedDisk, AQuickScanReadsEachKnownFileSystem) {
  auto engine = Open(CopyOf("partitioned/gpt-disk.img", dir_, "disk.img"), false);
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->Scan(""), kSuccess);
  const std::set<FileKey> files = AllFiles(*engine);
  EXPECT_TRUE(HasFile(files, "Partition 1 (FAT32)/DCIM/100PHOTO/Gone Picture.jpg"));
  EXPECT_TRUE(HasFile(files, "Partition 2 (NTFS)/Photos/gone-picture.jpg"));
  for (const FileKey& key : files) EXPECT_NE(std::get<1>(key), kSourceCarved) << std::get<0>(key);
}

}  // namespace
}  // namespace pictorix
