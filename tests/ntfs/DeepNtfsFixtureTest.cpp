// The deep NTFS engine on volumes made by mkntfs and filled and partly
// deleted by libntfs-3g (tests/fixtures/make-deepntfs-images.sh), swept
// sector by sector as the deep scan sweeps them: whole, without their boot
// sector, without boot sector and $MFT record, with 4096-byte records, and
// as a partition of a whole disk with and without its partition table.
// Every file record (live and deleted) must be listed under its folder
// path, attributed to its volume, and come back byte for byte when its
// clusters were not reused.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/ScanHistory.h"
#include "ntfs/CFastNtfsRecovery.h"
#include "ntfs/CProfessionalNtfsRecovery.h"
#include "ntfs/DeepNtfsRecord.h"
#include "ntfs/DeepNtfsTestSupport.h"
#include "ntfs/NtfsTestSupport.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace pictorix::test {
namespace {

using Origin = ntfs::DeepNtfsVolume::Origin;

struct DeepImage {
  const char* name;
  Origin origin;           // how the volume of the files becomes known
  const char* quickImage;  // the same volume, intact, for the quick engine
  uint64_t quickStart;     // where the volume starts there
};

std::ostream& operator<<(std::ostream& out, const DeepImage& image) { return out << image.name; }

class DeepNtfsFixture : public ::testing::TestWithParam<DeepImage> {
 protected:
  void SetUp() override {
    image_ = FixturePath(std::string("deepntfs/") + GetParam().name + ".img");
    if (!PathExists(image_)) GTEST_SKIP() << "fixture missing: " << image_;
    const std::string manifestPath = FixturePath(std::string("deepntfs/") + GetParam().name + ".manifest");
    manifest_ = ReadNtfsManifest(manifestPath);
    live_ = ReadLiveData(manifestPath);
    ASSERT_FALSE(manifest_.deleted.empty());
    ASSERT_FALSE(live_.empty());
    partitionStart_ = std::stoull(manifest_.info.at("partition_start"));
    cluster_ = std::stoul(manifest_.info.at("cluster"));
    DeepScanImage(engine_, image_);
    tree_ = CollectTree(engine_);
  }

  const FoundFileRecord* Find(const std::string& path) const {
    const auto it = tree_.find(path);
    return it == tree_.end() ? nullptr : &it->second;
  }

  // Every file whose bytes the manifest knows: path -> (size, sha256).
  std::map<std::string, LiveData> ExactFiles() const {
    std::map<std::string, LiveData> files = live_;
    for (const auto& deleted : manifest_.deleted) {
      if (deleted.Has("exact")) files[deleted.path] = LiveData{deleted.size, deleted.sha256};
    }
    return files;
  }

  std::string image_;
  NtfsManifest manifest_;
  std::map<std::string, LiveData> live_;
  uint64_t partitionStart_ = 0;
  uint32_t cluster_ = 0;
  CProfessionalNtfsRecovery engine_;
  std::map<std::string, FoundFileRecord> tree_;
};

TEST_P(DeepNtfsFixture, ListsEveryFileRecordUnderItsFolderOnItsVolume) {
  std::set<std::string> deleted, live;
  for (const auto& line : manifest_.deleted) deleted.insert(line.path);
  live.insert(manifest_.live.begin(), manifest_.live.end());
  auto check = [&](const std::string& path, int deletedFlag) {
    SCOPED_TRACE(path);
    const FoundFileRecord* record = Find(path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(+record->isDirectory, 0);
    EXPECT_EQ(+record->sourceKind, kSourceDeepNtfs);
    EXPECT_EQ(+record->deleted, deletedFlag);
    EXPECT_EQ(uint64_t{record->partitionStart}, partitionStart_);
    EXPECT_EQ(+record->clusterSize, static_cast<int32_t>(cluster_));
  };
  for (const auto& line : manifest_.deleted) {
    if (!line.Has("reused")) check(line.path, 1);
  }
  for (const std::string& path : live) check(path, 0);
  // Nothing else; the volume's own files below $Extend are never listed.
  for (const auto& [path, record] : tree_) {
    EXPECT_NE(path.rfind("$Extend", 0), 0u) << path;
    if (record.isDirectory != 0) continue;
    EXPECT_TRUE(deleted.count(path) != 0 || live.count(path) != 0) << "unexpected " << path;
  }
  const std::string lost = "LostFolder" + manifest_.info.at("gone_record");
  for (const std::string folder : {"Docs", "Docs/Sub", "Docs/Sub/Deep", "Trash", "LiveFolder", "Pad", lost.c_str()}) {
    const FoundFileRecord* record = Find(folder);
    ASSERT_NE(record, nullptr) << folder;
    EXPECT_EQ(+record->isDirectory, 1) << folder;
  }
  EXPECT_EQ(+Find("Trash")->deleted, 1);
  EXPECT_EQ(+Find("Docs")->deleted, 0);
  // The Win32 name of a record that also has a DOS name.
  EXPECT_EQ(Find("LONGFI~1.TEX"), nullptr);
  ASSERT_NE(Find("Long File Name.text"), nullptr);
  EXPECT_EQ(std::to_string(Find("Long File Name.text")->entryKey), manifest_.info.at("dosname_record"));
  std::string path;
  ASSERT_EQ(engine_.GetFullPath(*Find("Docs/Sub/Deep/nested.bin"), path), 0);
  EXPECT_EQ(path, "Docs/Sub/Deep/");

  const ntfs::DeepScanCounters& counters = engine_.LastScanCounters();
  EXPECT_EQ(counters.damaged, 0u);
  EXPECT_EQ(counters.unattributed, 0u);
  EXPECT_EQ(counters.unplaced, 0u);
  // The volume the files were attributed to, and how it became known.
  bool volumeSeen = false;
  for (const auto& volume : engine_.Volumes().All()) {
    // Never a volume made up from the copy of $MFT's record in $MFTMirr.
    if (!volume->IsAssumed()) {
      EXPECT_EQ(volume->PartitionStart(), partitionStart_);
    }
    if (volume->GetOrigin() != GetParam().origin || volume->PartitionStart() != partitionStart_) continue;
    volumeSeen = true;
    EXPECT_EQ(volume->ClusterBytes(), cluster_);
  }
  EXPECT_TRUE(volumeSeen);
  // The estimate comes from the records, not from the volume's size.
  EXPECT_EQ(uint32_t(engine_.SectorsPerClusterEstimate()), cluster_ / 512);
  SectorSource source;
  ASSERT_EQ(source.OpenImageFile(image_), 0);
  EXPECT_NE(uint32_t(ntfs::DefaultSectorsPerCluster(source.TotalSectors(), 512)), cluster_ / 512);
}

TEST_P(DeepNtfsFixture, RecoversEveryIntactFileByteForByte) {
  TempDir out;
  int checked = 0;
  for (const auto& [path, data] : ExactFiles()) {
    SCOPED_TRACE(path);
    const FoundFileRecord* record = Find(path);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(uint64_t{record->size}, data.size);
    const std::string destination = out.File("file" + std::to_string(checked++));
    ASSERT_EQ(engine_.Recover(*record, destination, CountPathSeparators(out.Path())), 0);
    const std::vector<uint8_t> bytes = ReadFileBytes(destination);
    EXPECT_EQ(Sha256Hex(bytes), data.sha256);
    // Where the deep scan de-duplicates carved files: the first data sector
    // holds the file's first bytes; resident and empty files have none.
    uint64_t first = 0;
    if (engine_.FirstDataSector(*record, first)) {
      SectorSource source;
      ASSERT_EQ(source.OpenImageFile(image_), 0);
      std::vector<uint8_t> sector(512);
      uint32_t got = 0;
      ASSERT_EQ(source.ReadSectors(sector.data(), 1, first, 512, got), 0);
      const size_t compare = std::min<size_t>(512, bytes.size());
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(compare), sector.begin()));
    } else {
      EXPECT_LT(bytes.size(), 4096u);  // data that fit in the record
    }
    // The data extents hold the file's bytes in order, fragments included
    // (files with sparse runs have fewer sectors than their size).
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    engine_.DataExtents(*record, extents);
    uint64_t sectors = 0;
    for (const auto& extent : extents) sectors += extent.second;
    EXPECT_LE(sectors, (bytes.size() + cluster_ - 1) / cluster_ * (cluster_ / 512));
    if (!extents.empty() && sectors * 512 >= bytes.size()) {
      SectorSource source;
      ASSERT_EQ(source.OpenImageFile(image_), 0);
      std::vector<uint8_t> joined;
      for (const auto& [start, count] : extents) {
        std::vector<uint8_t> piece(count * 512);
        uint32_t got = 0;
        ASSERT_EQ(source.ReadSectors(piece.data(), static_cast<uint32_t>(count), start, 512, got), 0);
        joined.insert(joined.end(), piece.begin(), piece.end());
      }
      joined.resize(bytes.size());
      EXPECT_EQ(joined, bytes);
    }
  }
  EXPECT_GE(checked, 20);
}

TEST_P(DeepNtfsFixture, RecoversFoldersPreviewsAndReloadsTheLog) {
  TempDir out;
  const FoundFileRecord* docs = Find("Docs");
  ASSERT_NE(docs, nullptr);
  ASSERT_EQ(engine_.Recover(*docs, out.File("Docs"), CountPathSeparators(out.Path())), 0);
  for (const auto& [path, data] : ExactFiles()) {
    if (path.rfind("Docs/", 0) != 0) continue;
    EXPECT_EQ(Sha256Hex(ReadFileBytes(out.File(path))), data.sha256) << path;
  }
  if (const FoundFileRecord* photo = Find("photo.jpg"); photo != nullptr) {
    std::string path;
    uint32_t count = 0;
    ASSERT_EQ(engine_.ExtractForPreview(*photo, path, nullptr, count, nullptr, nullptr), 0);
    EXPECT_EQ(path, ScanHistory::DefaultScanLogFolder() + "/tmp.jpg");
    EXPECT_EQ(ReadFileBytes(path).size(), uint64_t{photo->size});
    EXPECT_EQ(+photo->intact, 1);
  }

  // The log taken up again by a new engine lists the same tree; a scan that
  // continues into it does not add the folders a second time.
  RecordList top;
  ASSERT_EQ(engine_.ListChildren(nullptr, 0, top), 0);  // flushes the log
  CProfessionalNtfsRecovery reloaded;
  ASSERT_EQ(reloaded.OpenImage(image_, u'D'), 0);
  ASSERT_EQ(reloaded.BeginLog(engine_.LogPath()), 0);
  EXPECT_EQ(reloaded.GetRecordCount(), engine_.GetRecordCount());
  const std::map<std::string, FoundFileRecord> reloadedTree = CollectTree(reloaded);
  EXPECT_EQ(reloadedTree.size(), tree_.size());
  // Files whose data runs spread over extension records come back from the
  // log alone too.
  for (const auto& deleted : manifest_.deleted) {
    if (!deleted.Has("attrlist") || !deleted.Has("exact")) continue;
    ASSERT_EQ(reloadedTree.count(deleted.path), 1u);
    ASSERT_EQ(reloaded.Recover(reloadedTree.at(deleted.path), out.File("listed"), 0), 0);
    EXPECT_EQ(Sha256Hex(ReadFileBytes(out.File("listed"))), deleted.sha256);
  }
  SectorSource source;
  ASSERT_EQ(source.OpenImageFile(image_), 0);
  SweepCandidates(reloaded, source);
  ASSERT_EQ(reloaded.FinishScan(), 0);
  RecordList again;
  ASSERT_EQ(reloaded.ListChildren(nullptr, 0, again), 0);
  EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const FoundFileRecord& r) { return RecordName(r) == "Docs"; }),
            1);
}

TEST_P(DeepNtfsFixture, FindsTheRecordsAndDataWhereTheQuickEngineDoes) {
  // The quick engine reads the intact volume through its boot sector and
  // $MFT: the deep engine must have put the same records at the same
  // sectors and find their data at the same places.
  const std::string intact = FixturePath(std::string("deepntfs/") + GetParam().quickImage + ".img");
  auto source = std::make_unique<SectorSource>();
  ASSERT_EQ(source->OpenImageFile(intact), 0);
  CFastNtfsRecovery quick;
  ASSERT_EQ(quick.OpenSource(std::move(source), GetParam().quickStart, 0, u'Q'), 0);
  ASSERT_EQ(quick.Scan(""), 0);
  int compared = 0;
  for (const auto& [path, record] : CollectTree(quick)) {
    const FoundFileRecord* deep = Find(path);
    if (record.isDirectory != 0 || deep == nullptr) continue;
    EXPECT_EQ(uint64_t{deep->entrySector}, uint64_t{record.entrySector}) << path;
    EXPECT_EQ(uint64_t{deep->partitionStart}, uint64_t{record.partitionStart}) << path;
    EXPECT_EQ(+deep->clusterSize, +record.clusterSize) << path;
    EXPECT_EQ(uint64_t{deep->size}, uint64_t{record.size}) << path;
    EXPECT_EQ(+deep->intact, +record.intact) << path;
    uint64_t fromQuick = 0, fromDeep = 0;
    const bool quickHasData = engine_.FirstDataSector(record, fromQuick);
    EXPECT_EQ(engine_.FirstDataSector(*deep, fromDeep), quickHasData) << path;
    if (quickHasData) {
      EXPECT_EQ(fromDeep, fromQuick) << path;
    }
    ++compared;
  }
  EXPECT_GE(compared, 10);
}

INSTANTIATE_TEST_SUITE_P(Images, DeepNtfsFixture,
                         ::testing::Values(
                             DeepImage{"deepntfs-s512-c4096", Origin::kBootSector, "deepntfs-s512-c4096", 0},
                             DeepImage{"deepntfs-s4096-c4096", Origin::kBootSector, "deepntfs-s4096-c4096", 0},
                             DeepImage{"deepntfs-s512-c4096-noboot", Origin::kMftRecord, "deepntfs-s512-c4096", 0},
                             DeepImage{"deepntfs-s512-c4096-nomft", Origin::kContiguous, "deepntfs-s512-c4096", 0},
                             DeepImage{"deepntfs-disk", Origin::kBootSector, "deepntfs-disk", 2048},
                             DeepImage{"deepntfs-disk-notable", Origin::kMftRecord, "deepntfs-disk", 2048}),
                         [](const ::testing::TestParamInfo<DeepImage>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace pictorix::test
