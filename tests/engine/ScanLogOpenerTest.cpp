// Opening an earlier scan log by name: it must exist and check out; a log
// that cannot be used leaves a detail that says which one and why.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ScanLogOpener.h"
#include "engine/ScanLogStore.h"
#include "platform/Status.h"
#include "platform/Trace.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

constexpr const char* kName = "Fast_2048_2026121345";

// Writes three linked records under parent 2 at level 0 and flushes them, so the log on disk holds
// all three before the opener reads it.
void WriteLog(const std::string& folder) {
  ScanLogStore store;
  ASSERT_EQ(store.Open(folder, kName), kSuccess);
  for (int i = 0; i < 3; ++i) {
    FoundFileRecord* record = store.Append();
    // GetRecordCount already counts the record just appended, so the numbers run 1, 2, 3.
    record->recordNumber = static_cast<int32_t>(store.GetRecordCount());
    SetRecordName(*record, "IMG_" + std::to_string(i) + ".JPG");
    store.LinkRecord(2, 0, record->recordNumber, 0, nullptr);
  }
  ASSERT_EQ(store.Flush(), kSuccess);
}

TEST(ScanLogOpener, AnEarlierLogOpensByPath) {
  test::TempDir dir;
  WriteLog(dir.Path());
  OpenedScanLog opened;
  ASSERT_EQ(OpenScanLog(dir.File(kName), "Fast_", 2048, opened), kSuccess);
  ASSERT_NE(opened.store, nullptr);
  EXPECT_FALSE(opened.isNew);
  EXPECT_EQ(opened.name, kName);
  // OpenScanLog splits the full path into folder and name; joining the two must give the path
  // back.
  EXPECT_EQ(opened.folder + opened.name, dir.File(kName));
  EXPECT_EQ(opened.store->GetRecordCount(), 3u);
}

TEST(ScanLogOpener, ALogThatIsNotThereIsNotMade) {
  test::TempDir dir;
  // Neither a missing file nor a bare folder path ending in a slash may be created by the opener;
  // both must fail as not found and leave the folder empty.
  for (const std::string& name : {dir.File("Fast_0_missing"), dir.Path() + "/"}) {
    SCOPED_TRACE(name);
    // The failure detail lasts between calls, so it is cleared first to be sure the text checked
    // comes from this attempt.
    ClearFailureDetail();
    OpenedScanLog opened;
    EXPECT_EQ(OpenScanLog(name, "Fast_", 0, opened), kErrorFileNotFound);
    EXPECT_EQ(opened.store, nullptr);
    EXPECT_NE(FailureDetail(kErrorFileNotFound).find("there is no scan log"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  }
  ClearFailureDetail();
}

TEST(ScanLogOpener, ARefusedLogSaysWhy) {
  test::TempDir dir;
  WriteLog(dir.Path());
  std::vector<uint8_t> bytes = test::ReadFileBytes(dir.File(kName));
  // Flipping one bit inside the first record must make the opener refuse the log as invalid data.
  bytes[10] ^= 0x10;
  test::WriteFileBytes(dir.File(kName), bytes);
  ClearFailureDetail();
  OpenedScanLog opened;
  EXPECT_EQ(OpenScanLog(dir.File(kName), "Fast_", 2048, opened), kErrorInvalidData);
  EXPECT_EQ(opened.store, nullptr);
  const std::string detail = FailureDetail(kErrorInvalidData);
  // The detail quotes the path and then gives a reason after "cannot be used: ".
  EXPECT_NE(detail.find(dir.File(kName) + "' cannot be used: "), std::string::npos) << detail;
  ClearFailureDetail();
}

}  // namespace
}  // namespace pictorix
