/*
 * Tests ScanLogStore, which keeps found-file records as fixed-size entries in a log file, a
 * `_Relation` text file that maps relation keys to lists of record numbers, and a `_DirInfo` file
 * of folder names. Records are appended and hung under a parent key with LinkRecord. ListChildren,
 * CountFiles, GetFullPath and SearchByExtensions read them back, and a reopened store must give
 * the same answers. The tests also cover writing in blocks of 200 records, damaged files, record
 * offsets past 4 GiB, rings of folder links, and a search callback that reports progress and can
 * stop the search.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "engine/ScanLogCheck.h"
#include "engine/ScanLogStore.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::TempDir;

// Appends a record and links it; returns its record number.
int32_t AddRecord(ScanLogStore& store, const std::string& name, bool folder, int32_t entryKey, int32_t parentId,
                  int32_t level, int32_t intact = 1) {
  FoundFileRecord* record = store.Append();
  record->isDirectory = folder ? 1 : 0;
  record->intact = intact;
  record->entryKey = entryKey;
  // This is read after Append, so it equals the new record count: the first record added is number
  // 1.
  record->recordNumber = static_cast<int32_t>(store.GetRecordCount());
  record->sourceKind = kSourceQuickFat;
  SetRecordName(*record, name);
  const int32_t number = record->recordNumber;
  // Only folders pass their name, and it becomes a folder-name entry (two in BuildTree, matching
  // the two DirInfo entries). A folder's entryKey is the parent id that its own children use.
  store.LinkRecord(parentId, level, number, entryKey, folder ? &name : nullptr);
  return number;
}

// "f12.txt". Built by appending: GCC 12 at -O3 warns (-Wrestrict, a false
// positive) on a literal added in front of a temporary string.
std::string NumberedName(const char* stem, int number, const char* extension) {
  std::string name = stem;
  name += std::to_string(number);
  name += extension;
  return name;
}

std::vector<std::string> Names(const RecordList& records) {
  std::vector<std::string> names;
  for (const auto& record : records) names.push_back(RecordName(record));
  return names;
}

// root(2): b.TXT, Photos/, a.jpg(broken), Z.doc ; Photos(10): x.png, Deep/ ; Deep(20): y.mp3
void BuildTree(ScanLogStore& store) {
  // Parent ids 10 and 20 are the entry keys of Photos and Deep, so the level 1 and level 2 records
  // hang under those folders.
  AddRecord(store, "b.TXT", false, 0, 2, 0);
  AddRecord(store, "Photos", true, 10, 2, 0);
  AddRecord(store, "a.jpg", false, 0, 2, 0, /*intact=*/0);
  AddRecord(store, "Z.doc", false, 0, 2, 0);
  AddRecord(store, "x.png", false, 0, 10, 1);
  AddRecord(store, "Deep", true, 20, 10, 1);
  AddRecord(store, "y.mp3", false, 0, 20, 2);
}

TEST(ScanLogStore, ListsCountsPathsAndSearchesAndReloadsTheSame) {
  TempDir dir;
  {
    ScanLogStore store;
    ASSERT_EQ(store.Open(dir.Path(), "Fast_0_20241231 5"), kSuccess);
    BuildTree(store);

    RecordList top;
    // MakeRelationKey(level, parent) puts the level in the high 32 bits. So (0, 2) is 2, (1, 10)
    // is 4294967306 and (2, 20) is 8589934612, the keys seen in the relation text below.
    ASSERT_EQ(store.ListChildren(MakeRelationKey(0, 2), top), kSuccess);
    // Files before folders, names without regard to case; the broken photo is hidden.
    EXPECT_EQ(Names(top), (std::vector<std::string>{"b.TXT", "Z.doc", "Photos"}));
    int count = 0;
    // Counts files through subfolders: b.TXT, a.jpg, Z.doc, x.png and y.mp3.
    ASSERT_EQ(store.CountFiles(MakeRelationKey(0, 2), count), kSuccess);
    EXPECT_EQ(count, 5);  // hidden photos are still counted

    RecordList deep;
    ASSERT_EQ(store.ListChildren(MakeRelationKey(2, 20), deep), kSuccess);
    ASSERT_EQ(deep.size(), 1u);
    std::string path;
    ASSERT_EQ(store.GetFullPath(deep[0], path), kSuccess);
    EXPECT_EQ(path, "Photos/Deep/");
    // A top-level record has an empty path; a path holds only folder names, each ending in a
    // slash.
    ASSERT_EQ(store.GetFullPath(top[0], path), kSuccess);
    EXPECT_EQ(path, "");

    RecordList found;
    // Patterns are split on '|' and matched without regard to case. a.jpg is left out because it
    // is not intact, just as it is hidden from listing.
    EXPECT_EQ(store.SearchByExtensions("*.jpg|*.png|*.mp3|", found), 1);
    EXPECT_EQ(Names(found), (std::vector<std::string>{"x.png", "y.mp3"}));
  }
  // Leaving the scope wrote everything out: seven records, the relation groups in ascending key
  // order, and one name entry per folder.
  EXPECT_EQ(test::ReadFileBytes(dir.File("Fast_0_20241231 5")).size(), 7 * kRecordSize);
  const auto relation = test::ReadFileBytes(dir.File("Fast_0_20241231 5_Relation"));
  EXPECT_EQ(std::string(relation.begin(), relation.end()),
            " | 2 - [1,2,3,4] | 4294967306 - [5,6] | 8589934612 - [7]");
  EXPECT_EQ(test::ReadFileBytes(dir.File("Fast_0_20241231 5_DirInfo")).size(), 2 * sizeof(DirInfoEntry));

  ScanLogStore again;
  ASSERT_EQ(again.Open(dir.Path(), "Fast_0_20241231 5"), kSuccess);
  EXPECT_EQ(again.LoadStatus(), kSuccess);
  EXPECT_EQ(again.GetRecordCount(), 7u);
  RecordList deep;
  ASSERT_EQ(again.ListChildren(MakeRelationKey(2, 20), deep), kSuccess);
  std::string path;
  ASSERT_EQ(again.GetFullPath(deep.at(0), path), kSuccess);
  EXPECT_EQ(path, "Photos/Deep/");
  // New records are numbered after the old ones; old relations stay.
  EXPECT_EQ(AddRecord(again, "new.gif", false, 0, 20, 2), 8);
  ASSERT_EQ(again.ListChildren(MakeRelationKey(2, 20), deep), kSuccess);
  EXPECT_EQ(Names(deep), (std::vector<std::string>{"new.gif", "y.mp3"}));
  int count = 0;
  // The smallest key is 2, the root; with new.gif there are now six files below it.
  ASSERT_EQ(again.CountFiles(0, count), kSuccess);  // key 0 means the smallest key
  EXPECT_EQ(count, 6);
}

TEST(ScanLogStore, RecordsAreWrittenTwoHundredAtATime) {
  TempDir dir;
  ScanLogStore store;
  ASSERT_EQ(store.Open(dir.Path(), "log"), kSuccess);
  for (int i = 0; i < 201; ++i) AddRecord(store, NumberedName("f", i, ".txt"), false, 0, 0, 0);
  // Only full blocks reach the file before Flush: 200 records * 346 bytes = 69200. The 201st
  // record waits in memory.
  EXPECT_EQ(test::ReadFileBytes(dir.File("log")).size(), 69200u);
  ASSERT_EQ(store.Flush(), kSuccess);
  EXPECT_EQ(test::ReadFileBytes(dir.File("log")).size(), 201 * kRecordSize);
  FoundFileRecord record;
  // Record numbers start at 1; 0 and any number past the count are refused as invalid parameters.
  ASSERT_EQ(store.ReadRecord(201, record), kSuccess);
  EXPECT_EQ(RecordName(record), "f200.txt");
  EXPECT_EQ(store.ReadRecord(202, record), kErrorInvalidParameter);
  EXPECT_EQ(store.ReadRecord(0, record), kErrorInvalidParameter);
}

TEST(ScanLogStore, UnlinkedKeysAndLostFolders) {
  TempDir dir;
  ScanLogStore store;
  ASSERT_EQ(store.Open(dir.Path(), "log"), kSuccess);
  AddRecord(store, "top.txt", false, 0, 5, 0);
  // A file whose parent id 77 names a file record, not a folder.
  AddRecord(store, "notafolder.bin", false, 77, 5, 0);
  const int32_t orphan = AddRecord(store, "orphan.jpg", false, 0, 77, 1);
  RecordList list;
  // A key that nothing was linked under lists as empty rather than failing.
  ASSERT_EQ(store.ListChildren(MakeRelationKey(9, 9), list), kSuccess);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(store.Relations().size(), 2u);  // listing did not add the key

  FoundFileRecord record;
  ASSERT_EQ(store.ReadRecord(orphan, record), kSuccess);
  std::string path;
  ASSERT_EQ(store.GetFullPath(record, path), kSuccess);
  EXPECT_EQ(path, "LostFolder77/");
  // No folder record has entry key 12345, so the lookup is refused.
  EXPECT_EQ(store.FindFolderRecord(12345, record), kErrorInvalidParameter);
}

// GetFullPath climbs parent links and stops when it meets a folder already on the path, rather
// than looping forever.
TEST(ScanLogStore, LinksThatFormARingEndThePath) {
  TempDir dir;
  ScanLogStore store;
  ASSERT_EQ(store.Open(dir.Path(), "log"), kSuccess);
  AddRecord(store, "root.txt", false, 0, 1, 0);
  AddRecord(store, "A", true, 100, 200, 1);  // A inside B
  AddRecord(store, "B", true, 200, 100, 1);  // B inside A
  const int32_t file = AddRecord(store, "f.txt", false, 0, 100, 2);
  FoundFileRecord record;
  ASSERT_EQ(store.ReadRecord(file, record), kSuccess);
  std::string path;
  EXPECT_EQ(store.GetFullPath(record, path), kSuccess);
  EXPECT_EQ(path, "B/A/");  // f.txt is in A, A in B; B's parent A ends the ring
  int count = 0;
  // CountFiles must also return on the ring; only its status is checked.
  EXPECT_EQ(store.CountFiles(MakeRelationKey(1, 100), count), kSuccess);
}

TEST(ScanLogStore, RelationTextParsing) {
  struct Case {
    const char* text;
    bool whole;
    std::map<RelationKey, std::vector<int32_t>> expected;
  };
  const Case cases[] = {
      {" | 0 - [1]", true, {{0, {1}}}},
      {" | 2 - [1,2,5] | 4294967301 - [3,4]", true, {{2, {1, 2, 5}}, {4294967301u, {3, 4}}}},
      {" | 7 - []", true, {{7, {}}}},
      {" | 2 - [1,2] | 3 - [4,", false, {{2, {1, 2}}}},
      {" | 2 - [1,2] | x - [4]", false, {{2, {1, 2}}}},
      {" | 2 - [1;2]", false, {}},
      {"garbage", false, {}},
      {"", true, {}},
  };
  for (const Case& c : cases) {
    std::map<RelationKey, std::vector<int32_t>> relations;
    // The result says whether the whole text parsed. On failure, the groups completed before the
    // bad one are kept and the broken group is dropped.
    EXPECT_EQ(ScanLogStore::ParseRelations(c.text, relations), c.whole) << c.text;
    EXPECT_EQ(relations, c.expected) << c.text;
    if (c.whole) {
      // Text that parsed whole must format back to exactly the same bytes, with " | " before each
      // group.
      EXPECT_EQ(ScanLogStore::FormatRelations(relations), c.text);
    }
  }
}

// With the check file removed, the store loads the whole parts of each damaged file and reports
// invalid data through LoadStatus.
TEST(ScanLogStore, DamagedFilesKeepWhatIsWhole) {
  TempDir dir;
  {
    ScanLogStore store;
    ASSERT_EQ(store.Open(dir.Path(), "log"), kSuccess);
    BuildTree(store);
  }
  // A log kept without a check file (made before logs had one) loads what is
  // whole; with its check file it would be refused (ScanLogCheckTest).
  ASSERT_EQ(RemoveFile(ScanLogCheckPath(dir.File("log"))), kSuccess);
  // Cut the last record in half, the relation text mid-group, a folder name short.
  auto records = test::ReadFileBytes(dir.File("log"));
  // Six whole records plus the first 100 bytes of the seventh.
  records.resize(6 * kRecordSize + 100);
  test::WriteFileBytes(dir.File("log"), records);
  // One complete group, key 2 holding records 1 and 2, followed by a group cut off after its key.
  test::WriteFileBytes(dir.File("log_Relation"), {' ', '|', ' ', '2', ' ', '-', ' ', '[', '1', ',', '2', ']', ' ', '|', ' ', '9'});
  auto names = test::ReadFileBytes(dir.File("log_DirInfo"));
  names.resize(sizeof(DirInfoEntry) + 10);
  test::WriteFileBytes(dir.File("log_DirInfo"), names);

  ScanLogStore store;
  ASSERT_EQ(store.Open(dir.Path(), "log"), kSuccess);
  EXPECT_EQ(store.LoadStatus(), kErrorInvalidData);
  EXPECT_EQ(store.GetRecordCount(), 6u);
  EXPECT_EQ(store.DirectoryNames().size(), 1u);
  RecordList top;
  ASSERT_EQ(store.ListChildren(MakeRelationKey(0, 2), top), kSuccess);
  // Only records 1 and 2 are still linked, and files sort before folders.
  EXPECT_EQ(Names(top), (std::vector<std::string>{"b.TXT", "Photos"}));
  // The next record replaces the broken tail and keeps record n at (n - 1) * 346.
  EXPECT_EQ(AddRecord(store, "next.txt", false, 0, 2, 0), 7);
  ASSERT_EQ(store.Flush(), kSuccess);
  EXPECT_EQ(test::ReadFileBytes(dir.File("log")).size(), 7 * kRecordSize);
  FoundFileRecord record;
  ASSERT_EQ(store.ReadRecord(7, record), kSuccess);
  EXPECT_EQ(RecordName(record), "next.txt");
}

// Record n sits at byte (n - 1) * 346: for n near 2^31 that is past 4 GiB.
TEST(ScanLogStore, RecordOffsetsDoNotWrapNearTwoToThe31) {
  TempDir dir;
  const int32_t last = INT32_MAX;
  // The file length is exactly INT32_MAX records, computed in 64 bits: 2147483647 * 346 =
  // 743029341862 bytes.
  const uint64_t size = uint64_t{static_cast<uint32_t>(last)} * kRecordSize;
  FoundFileRecord marker {};
  marker.recordNumber = last;
  SetRecordName(marker, "far.jpg");
  {
    const int fd = ::open(dir.File("log").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate makes the file sparse, so only the last record takes space; a file system that
    // refuses the size skips the test rather than failing it.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      ::close(fd);
      GTEST_SKIP() << "the temp file system cannot hold a sparse file of " << size << " bytes";
    }
    ASSERT_EQ(::pwrite(fd, &marker, kRecordSize, static_cast<off_t>(size - kRecordSize)),
              static_cast<ssize_t>(kRecordSize));
    ::close(fd);
  }
  ScanLogStore store;
  ASSERT_EQ(store.Open(dir.Path(), "log"), kSuccess);
  // The count matches the file size divided by the record size, so the last record is number
  // INT32_MAX.
  EXPECT_EQ(store.GetRecordCount(), static_cast<uint32_t>(last));
  FoundFileRecord record;
  ASSERT_EQ(store.ReadRecord(last, record), kSuccess);
  EXPECT_EQ(RecordName(record), "far.jpg");
}

// The callback runs once per block of 200 records, with percent = records done * 100 / total: 200
// of 450 gives 44, and 400 gives 88.
TEST(ScanLogStore, SearchReportsProgressAndStopsOnRequest) {
  TempDir dir;
  ScanLogStore store;
  ASSERT_EQ(store.Open(dir.Path(), "log"), kSuccess);
  for (int i = 0; i < 450; ++i) AddRecord(store, NumberedName("p", i, ".JPG"), false, 0, 0, 0);
  struct Progress {
    std::vector<int> percents;
    int stopAfter;
  } progress{{}, 2};
  store.SetSearchCallback(
      [](void* context, int percent, int) {
        auto* p = static_cast<Progress*>(context);
        p->percents.push_back(percent);
        // A nonzero return stops the search, so after the second block the last 50 records are
        // never searched.
        return static_cast<int>(p->percents.size()) >= p->stopAfter ? 1 : 0;
      },
      &progress);
  RecordList found;
  EXPECT_EQ(store.SearchByExtensions("*.jpg|", found), 1);
  EXPECT_EQ(progress.percents, (std::vector<int>{44, 88}));
  EXPECT_EQ(found.size(), 400u);  // stopped after two blocks of 200
}

}  // namespace
}  // namespace pictorix
