// The quick NTFS engine on volumes made by mkntfs and filled and partly
// deleted by libntfs-3g (tests/fixtures/make-ntfs-images.sh): 512- and
// 4096-byte sectors, clusters from 512 bytes to 64 KiB. Every deleted file
// must be listed under its folder path or its lost folder, no live file may
// appear, and every deleted file whose clusters were not reused must come
// back byte for byte.
#include <gtest/gtest.h>

#include <set>

#include "engine/FileCategory.h"
#include "engine/ScanHistory.h"
#include "ntfs/CFastNtfsRecovery.h"
#include "ntfs/FileAttributes.h"
#include "ntfs/NtfsTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix::test {
namespace {

class NtfsFixture : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    image_ = FixturePath("ntfs/" + GetParam() + ".img");
    if (!PathExists(image_)) GTEST_SKIP() << "fixture missing: " << image_;
    manifest_ = ReadNtfsManifest(FixturePath("ntfs/" + GetParam() + ".manifest"));
    ASSERT_FALSE(manifest_.deleted.empty());
    ASSERT_EQ(engine_.OpenImage(image_, u'T'), 0);
    ASSERT_EQ(engine_.Scan(""), 0);
    tree_ = CollectTree(engine_);
  }

  const FoundFileRecord* Find(const std::string& path) const {
    const auto it = tree_.find(path);
    return it == tree_.end() ? nullptr : &it->second;
  }

  uint64_t InfoNumber(const std::string& key) const { return std::stoull(manifest_.info.at(key)); }

  std::string image_;
  NtfsManifest manifest_;
  CFastNtfsRecovery engine_;
  std::map<std::string, FoundFileRecord> tree_;
};

TEST_P(NtfsFixture, ListsEveryDeletedFileAndNoLiveOne) {
  // Pads whose clusters were reused may have lost their records to the
  // driver as well; every other deleted file must be there, and nothing
  // that is not a deleted file.
  std::set<std::string> allowed, missing;
  for (const auto& deleted : manifest_.deleted) {
    allowed.insert(deleted.path);
    if (!deleted.Has("reused") && Find(deleted.path) == nullptr) missing.insert(deleted.path);
  }
  std::set<std::string> unexpected;
  for (const auto& [path, record] : tree_) {
    if (record.isDirectory == 0 && allowed.count(path) == 0) unexpected.insert(path);
  }
  for (const std::string& path : missing) ADD_FAILURE() << "not listed: " << path;
  for (const std::string& path : unexpected) ADD_FAILURE() << "listed but not deleted: " << path;
  for (const std::string& live : manifest_.live) EXPECT_EQ(Find(live), nullptr) << live;
  // The record holding a DOS and a Win32 name shows the Win32 name.
  EXPECT_EQ(Find("LONGFI~1.TEX"), nullptr);
  ASSERT_NE(Find("Long File Name.text"), nullptr);
  EXPECT_EQ(static_cast<uint64_t>(Find("Long File Name.text")->entryKey), InfoNumber("dosname_record"));
  // Folders: live and deleted ones by name, the reused one as a lost folder.
  const std::string lost = "LostFolder" + manifest_.info.at("gone_record");
  for (const std::string folder : {"Docs", "Docs/Sub", "Docs/Sub/Deep", "Trash", lost.c_str()}) {
    const FoundFileRecord* record = Find(folder);
    ASSERT_NE(record, nullptr) << folder;
    EXPECT_EQ(+record->isDirectory, 1);
  }
  EXPECT_EQ(+Find(lost)->clusterSize, -1);
  EXPECT_EQ(engine_.LastScanCounters().damagedRecords, 0u);
  std::string path;
  ASSERT_EQ(engine_.GetFullPath(*Find("Docs/Sub/Deep/nested.bin"), path), 0);
  EXPECT_EQ(path, "Docs/Sub/Deep/");
}

TEST_P(NtfsFixture, RecoversEveryIntactDeletedFileByteForByte) {
  TempDir out;
  int checked = 0;
  for (const auto& deleted : manifest_.deleted) {
    if (!deleted.Has("exact")) continue;
    SCOPED_TRACE(deleted.path);
    const FoundFileRecord* record = Find(deleted.path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(uint64_t{record->size}, deleted.size);
    const std::string destination = out.File("file" + std::to_string(checked++));
    ASSERT_EQ(engine_.Recover(*record, destination, CountPathSeparators(out.Path())), 0);
    EXPECT_EQ(Sha256Hex(ReadFileBytes(destination)), deleted.sha256);
    // The empty resident file fails the content check; everything else here
    // is what its name says.
    EXPECT_EQ(+record->intact, deleted.size == 0 ? 0 : 1);
  }
  EXPECT_GE(checked, 10);
}

TEST_P(NtfsFixture, FragmentedAndListedFilesHaveTheShapeTheFixtureMeant) {
  const ntfs::NtfsVolume& volume = engine_.Volume();
  auto dataOf = [&](const std::string& path, bool& hasList) {
    const FoundFileRecord* record = Find(path);
    EXPECT_NE(record, nullptr) << path;
    ntfs::FileData data;
    if (record == nullptr) return data;
    std::vector<uint8_t> bytes(volume.BytesPerRecord());
    EXPECT_EQ(volume.ReadRecordAtSector(record->entrySector, bytes.data()), 0);
    ntfs::FileAttributes attributes(volume, bytes.data(), bytes.size(), static_cast<uint32_t>(record->entryKey));
    attributes.Load();
    hasList = attributes.HasList();
    EXPECT_EQ(ntfs::ReadFileData(attributes, true, data), 0);
    return data;
  };
  bool hasList = false;
  ntfs::FileData fragmented = dataOf("fragmented.bin", hasList);
  EXPECT_EQ(fragmented.runs.size(), InfoNumber("fragments"));
  EXPECT_FALSE(hasList);
  if (manifest_.info.count("attrlist_record") != 0) {
    ntfs::FileData listed = dataOf("attrlist.bin", hasList);
    EXPECT_TRUE(hasList);
    EXPECT_GT(listed.runs.size(), 200u);
    EXPECT_EQ(listed.runStatus, 0);
  }
}

TEST_P(NtfsFixture, RecoversAFolderTree) {
  TempDir out;
  const FoundFileRecord* docs = Find("Docs");
  ASSERT_NE(docs, nullptr);
  const std::string destination = out.File("Docs");
  ASSERT_EQ(engine_.Recover(*docs, destination, CountPathSeparators(out.Path())), 0);
  for (const auto& deleted : manifest_.deleted) {
    if (deleted.path.rfind("Docs/", 0) != 0) continue;
    SCOPED_TRACE(deleted.path);
    EXPECT_EQ(Sha256Hex(ReadFileBytes(out.File(deleted.path))), deleted.sha256);
  }
  // A nested folder recovered on its own finds its children too.
  const FoundFileRecord* deep = Find("Docs/Sub/Deep");
  ASSERT_NE(deep, nullptr);
  ASSERT_EQ(engine_.Recover(*deep, out.File("Deep alone"), CountPathSeparators(out.Path())), 0);
  EXPECT_TRUE(PathExists(out.File("Deep alone/nested.bin")));
  // Recovering the same folder again numbers the names it meets.
  ASSERT_EQ(engine_.Recover(*deep, out.File("Deep alone"), CountPathSeparators(out.Path())), 0);
  EXPECT_TRUE(PathExists(out.File("Deep alone/nested(1).bin")));
}

TEST_P(NtfsFixture, PreviewsIntoATemporaryFileOrTheBuffer) {
  const FoundFileRecord* photo = Find("photo.jpg");
  if (photo != nullptr) {
    std::string path;
    uint32_t count = 0;
    ASSERT_EQ(engine_.ExtractForPreview(*photo, path, nullptr, count, nullptr, nullptr), 0);
    EXPECT_EQ(path, ScanHistory::DefaultScanLogFolder() + "/tmp.jpg");
    EXPECT_EQ(ReadFileBytes(path).size(), uint64_t{photo->size});
  }
  const FoundFileRecord* big = Find("root-big.bin");
  ASSERT_NE(big, nullptr);
  std::vector<uint8_t> buffer(1000, 0xEE);
  uint32_t count = 700;
  std::string path = "unchanged";
  ASSERT_EQ(engine_.ExtractForPreview(*big, path, buffer.data(), count, nullptr, nullptr), 0);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(count, 700u);
  EXPECT_EQ(buffer[700], 0xEE);  // never past the given count
  TempDir out;
  ASSERT_EQ(engine_.Recover(*big, out.File("big"), 0), 0);
  const std::vector<uint8_t> whole = ReadFileBytes(out.File("big"));
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 700, whole.begin()));
}

TEST_P(NtfsFixture, FreeRangesMatchTheBitmap) {
  ASSERT_EQ(engine_.LoadVolumeBitmap(), 0);
  // Walk all free ranges as the deep scan does: they never overlap, stay in
  // the volume, and the clusters of every deleted file whose data are intact
  // lie in one of them.
  const uint64_t total = engine_.Volume().SectorCount();
  uint64_t start = 0, freeSectors = 0, previousEnd = 0;
  int ranges = 0;
  while (ranges < 100000) {
    uint64_t length = 0;
    engine_.NextFreeRange(start, length);
    if (length == 0) break;
    EXPECT_GE(start, previousEnd);
    EXPECT_LE(start + length, total);
    freeSectors += length;
    previousEnd = start + length;
    start += length;
    ++ranges;
  }
  EXPECT_GT(ranges, 0);
  EXPECT_GT(freeSectors, 0u);
  EXPECT_LT(freeSectors, total);
  // Every cluster of a deleted file whose data are intact is free.
  const ntfs::NtfsVolume& volume = engine_.Volume();
  const uint64_t perCluster = volume.BytesPerCluster() / volume.SourceSectorSize();
  for (const auto& deleted : manifest_.deleted) {
    const FoundFileRecord* record = Find(deleted.path);
    if (!deleted.Has("exact") || deleted.Has("resident") || record == nullptr) continue;
    SCOPED_TRACE(deleted.path);
    std::vector<ntfs::DataRun> runs;
    const int status = ntfs::ReadAttributeRuns(volume, record->entrySector, 0x80, runs);
    if (status == ntfs::kStatusNoAttribute) continue;  // resident in large records
    ASSERT_EQ(status, 0);
    std::vector<ntfs::ClusterRun> placed;
    ASSERT_EQ(ntfs::PlaceRuns(runs, volume.TotalClusters(), placed), 0);
    for (const ntfs::ClusterRun& run : placed) {
      uint64_t at = static_cast<uint64_t>(run.lcn) * perCluster, length = 0;
      engine_.NextFreeRange(at, length);
      EXPECT_EQ(at, static_cast<uint64_t>(run.lcn) * perCluster);
      EXPECT_GE(length, run.length * perCluster);
    }
  }
}

TEST_P(NtfsFixture, ReloadsTheLogOfTheScan) {
  const std::string log = engine_.LogPath();
  CFastNtfsRecovery reloaded;
  ASSERT_EQ(reloaded.OpenImage(image_, u'T'), 0);
  RecordList top;
  ASSERT_EQ(engine_.ListChildren(nullptr, 0, top), 0);  // flushes the log
  ASSERT_EQ(reloaded.Scan(log), 0);
  EXPECT_EQ(reloaded.GetRecordCount(), engine_.GetRecordCount());
  const std::map<std::string, FoundFileRecord> again = CollectTree(reloaded);
  EXPECT_EQ(again.size(), tree_.size());
  RecordList found;
  EXPECT_EQ(reloaded.SearchByExtensions("*.bin|", found), 1);
  EXPECT_FALSE(found.empty());
  for (const FoundFileRecord& record : found) EXPECT_EQ(ExtensionOf(RecordName(record)), "bin");
}

INSTANTIATE_TEST_SUITE_P(Images, NtfsFixture,
                         ::testing::Values("ntfs-s512-c512", "ntfs-s512-c4096", "ntfs-s4096-c4096",
                                           "ntfs-s4096-c64k"));

}  // namespace
}  // namespace pictorix::test
