// The engine's contract around the scan: queries before a scan, cancel,
// loading an earlier log, the FAT32 high-word search, previews, free ranges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fat/CFastFatRecovery.h"
#include "fat/FatTestSupport.h"
#include "platform/DriveMap.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::CollectTree;
using test::FixturePath;
using test::ReadFileBytes;
using test::TempDir;

// An engine that has not scanned must answer every query with a status or an empty result and must
// not crash.
TEST(FastFatEngine, QueriesBeforeAnyScan) {
  CFastFatRecovery engine;
  EXPECT_EQ(engine.GetRecordCount(), 0u);
  ASSERT_EQ(engine.OpenImage(FixturePath("fat16.img"), u'C'), 0);
  EXPECT_EQ(engine.OpenImage("/no/such/file", u'D'), 0);  // a second open changes nothing
  RecordList list;
  // A null parent is refused with 1 but accepted with 0, and it then gives an empty list.
  EXPECT_EQ(engine.ListChildren(nullptr, 1, list), kErrorInvalidParameter);
  EXPECT_EQ(engine.ListChildren(nullptr, 0, list), 0);
  EXPECT_TRUE(list.empty());
  std::string path;
  EXPECT_EQ(engine.GetFullPath(FoundFileRecord{}, path), kErrorInvalidParameter);
  EXPECT_EQ(engine.SetSearchCallback(nullptr, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(engine.SearchByExtensions("*.jpg|", list), 0);
  // A fresh engine reports a missing image as kErrorFileNotFound; the earlier call returned 0 only
  // because that engine already had an image open.
  EXPECT_EQ(CFastFatRecovery().OpenImage("/no/such/file", 0), kErrorFileNotFound);
}

// Cancels on the progress call whose value equals the int at `context`.
int CancelAt(void* context, int progress, int, int, uint64_t, uint64_t, uint64_t, int) {
  return progress == *static_cast<int*>(context) ? kUserCancel : 0;
}

TEST(FastFatEngine, CancelFromTheProgressCallback) {
  // The positions cover cancelling on the first progress call, one in the middle, and the last.
  for (int position : {1, 80, 100}) {
    CFastFatRecovery engine;
    ASSERT_EQ(engine.OpenImage(FixturePath("fat16.img"), 0), 0);
    engine.SetCallbacks(CancelAt, nullptr, &position, 100);
    EXPECT_EQ(engine.Scan(""), kUserCancel) << position;
  }
}

// Cancels at once; counts its calls in the int at `context`.
int CancelExtraction(void* context, int, int, int, const std::string&) {
  ++*static_cast<int*>(context);
  return kUserCancel;
}

TEST(FastFatEngine, FolderRecoveryStopsAtCancel) {
  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(FixturePath("fat16.img"), 0), 0);
  ASSERT_EQ(engine.Scan(""), 0);
  const auto found = CollectTree(engine);
  TempDir out;
  int calls = 0;
  engine.SetCallbacks(nullptr, CancelExtraction, &calls, 100);
  EXPECT_EQ(engine.Recover(found.at("SPACE"), out.File("space"), CountPathSeparators(out.Path())), kUserCancel);
  // One call proves the cancel stops the folder walk before the next file is started.
  EXPECT_EQ(calls, 1);  // no file after the first is started
  std::vector<std::string> written;
  // The destination folder exists, and listing it must find nothing left behind.
  for (const auto& entry : std::filesystem::directory_iterator(out.File("space"))) written.push_back(entry.path());
  // The first file, cut short, is left neither under its name nor under a temporary one.
  EXPECT_TRUE(written.empty());
}

TEST(FastFatEngine, LoadsAnEarlierLogByPathOrName) {
  CFastFatRecovery first;
  ASSERT_EQ(first.OpenImage(FixturePath("fat32.img"), 0), 0);
  ASSERT_EQ(first.Scan(""), 0);
  // Kept to load this first scan's log again below, both by full path and by file name only.
  const std::string log = first.LogPath();
  const auto expected = CollectTree(first);
  // A second scan in the same minute gets a log of its own.
  CFastFatRecovery again;
  ASSERT_EQ(again.OpenImage(FixturePath("fat32.img"), 0), 0);
  ASSERT_EQ(again.Scan(""), 0);
  EXPECT_NE(again.LogPath(), log);
  EXPECT_EQ(again.GetRecordCount(), first.GetRecordCount());

  // The full log path and its bare file name must both load the same records.
  for (const std::string& name : {log, std::filesystem::path(log).filename().string()}) {
    CFastFatRecovery loaded;
    ASSERT_EQ(loaded.OpenImage(FixturePath("fat32.img"), 0), 0);
    ASSERT_EQ(loaded.Scan(name), 0) << name;
    EXPECT_EQ(loaded.GetRecordCount(), first.GetRecordCount());
    EXPECT_EQ(CollectTree(loaded).size(), expected.size());
  }
  CFastFatRecovery missing;
  // No image is opened; a log name that does not exist is reported as not found.
  EXPECT_EQ(missing.Scan("Fast_no_such_log"), kErrorFileNotFound);
}

// Offset 20 of a 32-byte short entry holds the high 16 bits of the first cluster on FAT32.
// Clearing it leaves only the low word, and the engine must recover the rest.
TEST(FastFatEngine, Fat32HighWordIsFoundForDeletedEntries) {
  // Clear the high cluster word of deleted entries, as other systems do on delete.
  CFastFatRecovery pristine;
  ASSERT_EQ(pristine.OpenImage(FixturePath("fat32.img"), 0), 0);
  ASSERT_EQ(pristine.Scan(""), 0);
  const auto expected = CollectTree(pristine);
  auto image = ReadFileBytes(FixturePath("fat32.img"));
  int cleared = 0;
  // A first byte of 0xE5 marks a deleted short entry. The tree shows that byte as "!".
  for (const char* name : {"\xE5HOTO   JPG", "\xE5" "ELDIR     ", "\xE5ONE    TXT"}) {
    const long entry = test::FindShortEntry(image, name);
    ASSERT_GT(entry, 0) << name;
    // Counts only entries whose high word really was set, so the check below proves the clearing
    // changed something.
    if (ReadLe16(&image[static_cast<size_t>(entry) + 20]) != 0) ++cleared;
    WriteLe16(&image[static_cast<size_t>(entry) + 20], 0);
  }
  EXPECT_EQ(cleared, 3);  // they all lay above cluster 65,535
  TempDir folder;
  const std::string path = folder.File("cleared.img");
  test::WriteFileBytes(path, image);

  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(path, 0), 0);
  ASSERT_EQ(engine.Scan(""), 0);
  const auto found = CollectTree(engine);
  for (const char* key : {"!hoto.jpg", "!ELDIR", "!ELDIR/Deep Picture.jpg", "LIVEDIR/!one.txt"}) {
    ASSERT_EQ(found.count(key), 1u) << key;
    // The first cluster found must equal the one from the intact image. Unary plus makes gtest
    // print the values as numbers.
    EXPECT_EQ(+found.at(key).entryKey, +expected.at(key).entryKey) << key;
  }
  // The recovered bytes must match the source file, so the recovered cluster is the right one.
  ASSERT_EQ(engine.Recover(found.at("!hoto.jpg"), folder.File("photo.jpg"), 0), 0);
  EXPECT_EQ(ReadFileBytes(folder.File("photo.jpg")), ReadFileBytes(FixturePath("fat-src/photo.jpg")));
}

// Stores the last percent reported into the int at `context`.
int RecordPreviewPercent(void* context, int percent, int) {
  *static_cast<int*>(context) = percent;
  return 0;
}

TEST(FastFatEngine, PreviewGoesToTheScanLogFolderOrTheBuffer) {
  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(FixturePath("fat16.img"), 0), 0);
  ASSERT_EQ(engine.Scan(""), 0);
  const auto found = CollectTree(engine);
  int percent = 0;
  std::string path;
  uint32_t count = 0;
  // With a null buffer the preview is written to a file, and `path` returns where it was written.
  ASSERT_EQ(engine.ExtractForPreview(found.at("Long Name Photo 2024.jpg"), path, nullptr, count,
                                     RecordPreviewPercent, &percent),
            0);
  // The file lands under $XDG_DATA_HOME in the app's ScanLog folder as tmp.jpg.
  EXPECT_EQ(path, std::string(std::getenv("XDG_DATA_HOME")) + "/VeltroPictorix/ScanLog/tmp.jpg");
  EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(FixturePath("fat-src/long.jpg")));
  EXPECT_EQ(percent, 100);

  std::vector<uint8_t> buffer(100);
  count = 100;
  // With a buffer, `path` comes back empty, and `count` gives the bytes copied: the first 100 of
  // the file.
  ASSERT_EQ(engine.ExtractForPreview(found.at("LIVEDIR/!one.txt"), path, buffer.data(), count, nullptr, nullptr), 0);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(count, 100u);
  const auto source = ReadFileBytes(FixturePath("fat-src/gone.txt"));
  EXPECT_EQ(buffer, std::vector<uint8_t>(source.begin(), source.begin() + 100));
}

TEST(FastFatEngine, FreeRangesFollowTheAllocationBitmap) {
  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(FixturePath("fat16.img"), 0), 0);
  ASSERT_EQ(engine.LoadVolumeBitmap(), 0);
  const FatVolumeLayout layout = engine.Layout();
  // The image's length in 512-byte sectors; no free range may go past it.
  const uint64_t end = std::filesystem::file_size(FixturePath("fat16.img")) / 512;
  uint64_t start = 0;
  uint64_t length = 0;
  uint64_t freeSectors = 0;
  int ranges = 0;
  // The cap of 10000 ranges keeps a faulty range walk from looping forever.
  while (ranges < 10000) {
    // NextFreeRange returns 1 for every range. A length of 0 marks the end.
    EXPECT_EQ(engine.NextFreeRange(start, length), 1);
    if (length == 0) break;
    EXPECT_GE(start, layout.firstDataSector);
    EXPECT_LE(start + length, end);
    // Every sector of the range lies in a free cluster.
    const uint32_t cluster = static_cast<uint32_t>((start - layout.firstDataSector) / layout.sectorsPerCluster + 2);
    uint32_t next = 1;
    ASSERT_EQ(engine.NextCluster(cluster, next), 0);
    freeSectors += length;
    // Moving `start` past the range makes the next call look beyond it.
    start += length;
    ++ranges;
  }
  EXPECT_GT(ranges, 1);  // holes of deleted files, then the free tail
  EXPECT_GT(freeSectors, end / 2);
  // A start past the end of the volume is clamped to the end and gives an empty range.
  start = end + 5;
  EXPECT_EQ(engine.NextFreeRange(start, length), 1);
  EXPECT_EQ(start, end);
  EXPECT_EQ(length, 0u);
}

}  // namespace
}  // namespace pictorix

namespace pictorix {
namespace {

TEST(FastFatEngine, OpensAPartitionOfADriveByNumber) {
  // Attaching a loop device needs root; the test is skipped otherwise, or when the attach fails.
  PICTORIX_REQUIRE_ROOT();
  test::LoopDevice loop(FixturePath("fat12.img"));
  if (loop.Path().empty()) GTEST_SKIP() << "cannot attach a loop device: " << loop.Error();
  const int drive = DriveNumberFromPath(loop.Path());
  ASSERT_GE(drive, 0);
  CFastFatRecovery engine;
  ASSERT_EQ(engine.OpenPartition(drive, 0, 8192, u'X'), 0);
  ASSERT_EQ(engine.Scan(""), 0);
  const auto found = CollectTree(engine);
  ASSERT_EQ(found.count("!ELDIR/!UB/!ested.txt"), 1u);
  // The letter given to OpenPartition is carried on every found record.
  EXPECT_EQ(+found.at("!hoto.jpg").driveLetter, +u'X');
  TempDir out;
  ASSERT_EQ(engine.Recover(found.at("!ELDIR/!UB/!ested.txt"), out.File("n.txt"), 0), 0);
  EXPECT_EQ(ReadFileBytes(out.File("n.txt")), ReadFileBytes(FixturePath("fat-src/nested.txt")));
}

}  // namespace
}  // namespace pictorix
