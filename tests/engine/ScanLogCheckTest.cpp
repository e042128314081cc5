// Scan logs that are checked when opened: a log cut short, with flipped
// bits, without its relation file or with links to records that are not
// there is refused; records written after the last checkpoint are left out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "engine/ContentHash.h"
#include "engine/ScanLogCheck.h"
#include "engine/ScanLogStore.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

constexpr const char* kName = "Pro_Fat_0_2026121345";

// A log of a folder and three files in it, flushed (a checkpoint).
void WriteLog(const std::string& folder) {
  ScanLogStore store;
  ASSERT_EQ(store.Open(folder, kName), kSuccess);
  const std::string folderName = "DCIM";
  for (int i = 0; i < 4; ++i) {
    FoundFileRecord* record = store.Append();
    record->recordNumber = static_cast<int32_t>(store.GetRecordCount());
    record->isDirectory = i == 0 ? 1 : 0;
    record->entryKey = i == 0 ? 7 : 100 + i;
    SetRecordName(*record, i == 0 ? folderName : "IMG_" + std::to_string(i) + ".JPG");
    const int32_t number = record->recordNumber;
    store.LinkRecord(i == 0 ? 2 : 7, i == 0 ? 0 : 1, number, 7, i == 0 ? &folderName : nullptr);
  }
  ASSERT_EQ(store.Flush(), kSuccess);
}

void FlipBit(const std::string& path, size_t offset) {
  std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  ASSERT_LT(offset, bytes.size());
  bytes[offset] ^= 0x10;
  test::WriteFileBytes(path, bytes);
}

TEST(ScanLogCheck, AFlushedLogChecksOutAndReopensWhole) {
  test::TempDir dir;
  WriteLog(dir.Path());
  const std::string log = dir.File(kName);
  EXPECT_TRUE(PathExists(ScanLogCheckPath(log)));
  EXPECT_EQ(VerifyScanLog(log), "");
  ScanLogStore store;
  ASSERT_EQ(store.Open(dir.Path(), kName), kSuccess);
  EXPECT_EQ(store.GetRecordCount(), 4u);
  EXPECT_EQ(store.LoadStatus(), kSuccess);
}

TEST(ScanLogCheck, DamagedLogsAreRefused) {
  const std::string log = std::string("/") + kName;
  const struct {
    const char* what;
    std::function<void(const std::string&, const std::string&)> damage;
  } cases[] = {
      {"record file cut", [](const std::string& d, const std::string& log) { std::filesystem::resize_file(d + log, kRecordSize * 3 + 100); }},
      {"bit flipped in a record", [](const std::string& d, const std::string& log) { FlipBit(d + log, kRecordSize + 90); }},
      {"bit flipped in the relations", [](const std::string& d, const std::string& log) { FlipBit(d + log + "_Relation", 5); }},
      {"relation file gone", [](const std::string& d, const std::string& log) { RemoveFile(d + log + "_Relation"); }},
      {"folder names gone", [](const std::string& d, const std::string& log) { RemoveFile(d + log + "_DirInfo"); }},
      {"check file damaged", [](const std::string& d, const std::string& log) { test::WriteFileBytes(ScanLogCheckPath(d + log), {'x'}); }},
      {"check file gone", [](const std::string& d, const std::string& log) { RemoveFile(ScanLogCheckPath(d + log)); }},
  };
  for (const auto& each : cases) {
    test::TempDir dir;
    WriteLog(dir.Path());
    // A kept log, checked out once already in this process (as finding a
    // kept scan does before its logs are opened).
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& file : std::filesystem::directory_iterator(dir.Path())) {
      std::filesystem::last_write_time(file.path(), hourAgo);
    }
    ASSERT_EQ(VerifyScanLog(dir.File(kName)), "") << each.what;
    each.damage(dir.Path(), log);
    EXPECT_NE(VerifyScanLog(dir.File(kName)), "") << each.what;
    if (std::string(each.what) == "check file gone") continue;  // a log without a check file opens as before
    ScanLogStore store;
    EXPECT_EQ(store.Open(dir.Path(), kName), kErrorInvalidData) << each.what;
    EXPECT_NE(store.Refusal(), "") << each.what;
    EXPECT_FALSE(store.IsOpen()) << each.what;
  }
}

// A writer that linked a record it never wrote is caught even though the
// checksums agree with the files.
TEST(ScanLogCheck, LinksOutsideTheRecordsAreRefused) {
  test::TempDir dir;
  WriteLog(dir.Path());
  const std::string log = dir.File(kName);
  const std::string relations = " | 2 - [1] | 4294967303 - [2,3,9]";
  test::WriteFileBytes(log + "_Relation", std::vector<uint8_t>(relations.begin(), relations.end()));
  ScanLogCheck check;
  ASSERT_EQ(ReadScanLogCheck(log, check), kSuccess);
  check.relationBytes = relations.size();
  check.relationHash = ContentHash(kContentHashStart, relations.data(), relations.size());
  ASSERT_EQ(WriteScanLogCheck(log, check), kSuccess);
  EXPECT_EQ(VerifyScanLog(log), "a relation names a record that is not there");
}

TEST(ScanLogCheck, RecordsAfterTheLastCheckpointAreLeftOut) {
  test::TempDir dir;
  WriteLog(dir.Path());
  const std::string log = dir.File(kName);
  std::vector<uint8_t> bytes = test::ReadFileBytes(log);
  bytes.resize(bytes.size() + 2 * kRecordSize + 17, 0x5A);  // written by a scan killed before its next checkpoint
  test::WriteFileBytes(log, bytes);
  EXPECT_EQ(VerifyScanLog(log), "");
  ScanLogStore store;
  ASSERT_EQ(store.Open(dir.Path(), kName), kSuccess);
  EXPECT_EQ(store.GetRecordCount(), 4u);
  FoundFileRecord* record = store.Append();
  record->recordNumber = 5;
  SetRecordName(*record, "new.jpg");
  ASSERT_EQ(store.Flush(), kSuccess);
  FoundFileRecord back;
  ASSERT_EQ(store.ReadRecord(5, back), kSuccess);
  EXPECT_EQ(RecordName(back), "new.jpg");
  EXPECT_EQ(VerifyScanLog(log), "");
  ScanLogStore reopened;
  ASSERT_EQ(reopened.Open(dir.Path(), kName), kSuccess);
  EXPECT_EQ(reopened.GetRecordCount(), 5u);
}

TEST(ScanLogCheck, OnlyRecordFilesAreLogs) {
  EXPECT_TRUE(IsScanLogRecordFile("Fast_2048_202412315"));
  EXPECT_FALSE(IsScanLogRecordFile("Fast_2048_202412315_Relation"));
  EXPECT_FALSE(IsScanLogRecordFile("Fast_2048_202412315_DirInfo"));
  EXPECT_FALSE(IsScanLogRecordFile(".Pro_Fat_0_1.leftovers"));
  EXPECT_FALSE(IsScanLogRecordFile(".medium"));
}

}  // namespace
}  // namespace pictorix
