// The volume toolkit on synthetic volumes: mapping records through a
// fragmented $MFT, attribute lists, names, and the free-cluster search.
#include <gtest/gtest.h>

#include "ntfs/FileAttributes.h"
#include "ntfs/NtfsTestSupport.h"
#include "ntfs/NtfsVolume.h"
#include "ntfs/VolumeBitmap.h"
#include "platform/Status.h"

namespace pictorix::test {
namespace {

// The source is declared before the volume, so C++ destroys the volume first; the volume reads
// through the raw pointer taken from `source`, which must outlive it.
struct OpenVolume {
  std::unique_ptr<SectorSource> source;
  ntfs::NtfsVolume volume;
};

// ASSERT_EQ returns only from this void helper, so a failed open does not stop the calling test;
// its later checks then fail on an unopened volume instead.
void Open(const SyntheticVolume& synthetic, OpenVolume& open) {
  open.source = synthetic.MakeSource();
  ASSERT_EQ(open.volume.Open(open.source.get(), 0, synthetic.TotalSourceSectors()), 0);
}

// Each char of `text` becomes one byte, with no terminator, so "0123456789ABCDEF" gives 16 bytes.
std::vector<uint8_t> Text16(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Deterministic fill so a misplaced cluster is caught: `i * 13` alone repeats every 256 bytes, and
// the `i / 251` term shifts every later byte by one more after each 251 bytes, breaking that
// period; different seeds give different clusters.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + i / 251);
  return bytes;
}

TEST(NtfsVolumeMft, MapsRecordsThroughAFragmentedMft) {
  // 512-byte clusters and 1024-byte records: $MFT in three runs, 4 clusters
  // at 16 (records 0, 1), 3 at 40 (record 2 and half of 3), 1 at 60.
  SyntheticVolume::Layout layout;
  // One sector per cluster makes cluster numbers equal sector numbers, so RecordToSector results
  // below read directly as clusters.
  layout.sectorsPerCluster = 1;
  layout.recordCount = 4;
  SyntheticVolume synthetic(layout);
  // Run deltas are relative: lcn 16, then 16 + 24 = 40, then 40 + 20 = 60; realSize 4096 is four
  // 1024-byte records, matching recordCount.
  synthetic.SetRecord(0, RecordBuilder(1024, 1)
                             .FileName(5, "$MFT")
                             .NonResidentData(Pairs({{4, 16}, {3, 24}, {1, 20}}), 4096)
                             .Build());
  const std::vector<uint8_t> two = RecordBuilder(1024).FileName(5, "two").Build();
  const std::vector<uint8_t> three = RecordBuilder(1024).FileName(5, "three").Build();
  // Records 2 and 3 are never given to SetRecord, so their contiguous slots hold zeros; finding
  // "three" proves the volume followed the run list, with record 3 split between cluster 42 and
  // cluster 60.
  synthetic.SetCluster(40, {two.begin(), two.begin() + 512});
  synthetic.SetCluster(41, {two.begin() + 512, two.end()});
  synthetic.SetCluster(42, {three.begin(), three.begin() + 512});
  synthetic.SetCluster(60, {three.begin() + 512, three.end()});
  OpenVolume open;
  Open(synthetic, open);
  ASSERT_EQ(open.volume.MftStatus(), 0);
  EXPECT_EQ(open.volume.MftRecordCount(), 4u);
  EXPECT_EQ(open.volume.RecordToSector(0), 16u);
  EXPECT_EQ(open.volume.RecordToSector(1), 18u);
  EXPECT_EQ(open.volume.RecordToSector(2), 40u);  // at the end of run one: the next run
  EXPECT_EQ(open.volume.RecordToSector(3), 42u);
  EXPECT_EQ(open.volume.RecordToSector(4), 0u);  // beyond the MFT: the partition start

  std::vector<uint8_t> record(1024);
  ASSERT_EQ(open.volume.ReadRecord(3, record.data()), 0);  // straddles two runs
  ntfs::FileAttributes attributes(open.volume, record.data(), record.size(), 3);
  ntfs::FileNames names;
  ASSERT_EQ(ntfs::ReadFileNames(attributes, names), 0);
  EXPECT_EQ(names.name, "three");
  // Record 4 lies past the four records that $MFT's size allows.
  EXPECT_EQ(open.volume.ReadRecord(4, record.data()), kErrorInvalidParameter);
  // Record 1 sits where the first run says but was never set, so its zero bytes lack the FILE
  // signature.
  EXPECT_EQ(open.volume.ReadRecord(1, record.data()), ntfs::kStatusNoFileSignature);
}

// Open still returns 0 here; the unreadable record 0 shows only through MftStatus and an empty
// record count.
TEST(NtfsVolumeMft, AnUnreadableMftLeavesTheVolumeOpenButEmpty) {
  SyntheticVolume synthetic(SyntheticVolume::Layout{});
  synthetic.SetRecord(0, std::vector<uint8_t>(1024, 0xAB));
  OpenVolume open;
  Open(synthetic, open);
  EXPECT_EQ(open.volume.MftStatus(), ntfs::kStatusNoFileSignature);
  EXPECT_EQ(open.volume.MftRecordCount(), 0u);
}

TEST(NtfsVolumeOpen, RefusesWhatIsNotNtfs) {
  SyntheticVolume synthetic(SyntheticVolume::Layout{});
  // Byte 0x0D of an NTFS boot sector holds sectors per cluster; zero gives no usable cluster size,
  // so Open returns kErrorInvalidData.
  synthetic.SetBootByte(0x0D, 0);
  auto source = synthetic.MakeSource();
  ntfs::NtfsVolume volume;
  EXPECT_EQ(volume.Open(source.get(), 0, synthetic.TotalSourceSectors()), kErrorInvalidData);
  // A volume that starts past the end of its source.
  auto other = SyntheticVolume(SyntheticVolume::Layout{}).MakeSource();
  // The start sector 1 << 30 lies far past the source's sectors, which Open rejects as a parameter
  // error rather than bad data.
  EXPECT_EQ(volume.Open(other.get(), 1u << 30, 100), kErrorInvalidParameter);
}

// Namespaces are 0 POSIX, 1 Win32 and 2 DOS; `name` is the chosen display name, while `first` is
// always the first $FILE_NAME in record order, whatever its namespace.
TEST(NtfsFileNames, ALaterWin32NameReplacesTheFirst) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint8_t>> names;
    std::string shown;
  };
  const Case cases[] = {
      {"DOS then Win32", {{"LONGFI~1.TXT", 2}, {"Long file.txt", 1}}, "Long file.txt"},
      {"Win32 then DOS", {{"Long file.txt", 1}, {"LONGFI~1.TXT", 2}}, "Long file.txt"},
      {"POSIX only", {{"posix name", 0}}, "posix name"},
      {"two POSIX links", {{"first", 0}, {"second", 0}}, "first"},
      {"DOS then POSIX", {{"ABC~1.TXT", 2}, {"abc long.txt", 0}}, "abc long.txt"},
  };
  SyntheticVolume synthetic(SyntheticVolume::Layout{});
  OpenVolume open;
  Open(synthetic, open);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordBuilder builder(1024);
    for (const auto& [name, space] : c.names) builder.FileName(40, name, space);
    // BuildPlain gives the bytes without the update sequence, the form FileAttributes reads
    // straight from memory; the empty volume only supplies the context.
    std::vector<uint8_t> record = builder.BuildPlain();
    ntfs::FileAttributes attributes(open.volume, record.data(), record.size(), 30);
    ntfs::FileNames names;
    ASSERT_EQ(ntfs::ReadFileNames(attributes, names), 0);
    EXPECT_EQ(names.name, c.shown);
    EXPECT_EQ(names.first.name, c.names.front().first);
    EXPECT_EQ(names.first.ParentRecord(), 40u);
  }
}

// A file whose name and data live in extension records named by a resident
// attribute list, its data in two extents whose run lists each start from
// cluster 0.
class AttributeListVolume : public ::testing::Test {
 protected:
  // Record 20 holds only the attribute list: $FILE_NAME and the first $DATA extent (VCNs 0..1) in
  // record 21, and the second extent from VCN 2 in record 22. Each extent's run list starts from
  // cluster 0, so each delta is an absolute cluster.
  void SetUp() override {
    const uint64_t first = synthetic_.FirstDataCluster();
    a_ = first + 10;
    b_ = first + 3;  // the second extent lies before the first
    std::vector<uint8_t> list = ListEntry(0x30, 21, 0);
    for (const auto& entry : {ListEntry(0x80, 21, 1, 0), ListEntry(0x80, 22, 0, 2)}) {
      list.insert(list.end(), entry.begin(), entry.end());
    }
    synthetic_.SetRecord(20, RecordBuilder(1024).ResidentAttributeList(list).Build());
    // Only the extent at VCN 0 carries the real size: 3 * 4096 + 10 bytes needs four 4096-byte
    // clusters, and the two extents give exactly four.
    synthetic_.SetRecord(21, RecordBuilder(1024)
                                 .Base(20)
                                 .FileName(5, "listed.bin")
                                 .NonResidentData(Pairs({{2, static_cast<int64_t>(a_)}}), 3 * 4096 + 10)
                                 .Build());
    // Real size 0 and lowest VCN 2 mark this as the continuation extent.
    synthetic_.SetRecord(22, RecordBuilder(1024)
                                 .Base(20)
                                 .NonResidentData(Pairs({{2, static_cast<int64_t>(b_)}}), 0, 2)
                                 .Build());
    for (uint64_t i = 0; i < 2; ++i) {
      // Seeds 0 and 1 fill a_'s clusters and 2 and 3 fill b_'s, so each of the four clusters has
      // distinct contents.
      synthetic_.SetCluster(a_ + i, Pattern(4096, static_cast<uint8_t>(i)));
      synthetic_.SetCluster(b_ + i, Pattern(4096, static_cast<uint8_t>(2 + i)));
    }
    Open(synthetic_, open_);
    record_.resize(1024);
    // record_ keeps record 20 as read at SetUp; tests that change other records reuse these bytes.
    ASSERT_EQ(open_.volume.ReadRecord(20, record_.data()), 0);
  }

  SyntheticVolume synthetic_{SyntheticVolume::Layout{}};
  OpenVolume open_;
  std::vector<uint8_t> record_;
  uint64_t a_ = 0, b_ = 0;
};

TEST_F(AttributeListVolume, FindsNamesAndDataInExtensionRecords) {
  ntfs::FileAttributes attributes(open_.volume, record_.data(), record_.size(), 20);
  ASSERT_EQ(attributes.Load(), 0);
  EXPECT_TRUE(attributes.HasList());
  ntfs::FileNames names;
  ASSERT_EQ(ntfs::ReadFileNames(attributes, names), 0);
  EXPECT_EQ(names.name, "listed.bin");
  ntfs::FileData data;
  ASSERT_EQ(ntfs::ReadFileData(attributes, true, data), 0);
  EXPECT_EQ(data.runStatus, 0);
  EXPECT_EQ(data.size, 3u * 4096 + 10);
  std::vector<ntfs::ClusterRun> placed;
  // PlaceRuns turns relative deltas into absolute lcns within the volume's cluster count,
  // restarting at cluster 0 for each extent.
  ASSERT_EQ(ntfs::PlaceRuns(data.runs, open_.volume.TotalClusters(), placed), 0);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].lcn, static_cast<int64_t>(a_));
  EXPECT_EQ(placed[1].lcn, static_cast<int64_t>(b_));  // not a_ + b_
}

TEST_F(AttributeListVolume, AnExtensionRecordTakenByAnotherFileCutsTheRuns) {
  // Record 22 now names base record 99, not 20, so the list entry pointing at it no longer belongs
  // to this file.
  synthetic_.SetRecord(22, RecordBuilder(1024)
                               .Base(99)
                               .NonResidentData(Pairs({{2, static_cast<int64_t>(b_)}}), 0, 2)
                               .Build());
  // A new source and volume are opened so the replaced record 22 is what gets read.
  OpenVolume open;
  Open(synthetic_, open);
  ntfs::FileAttributes attributes(open.volume, record_.data(), record_.size(), 20);
  attributes.Load();
  ntfs::FileData data;
  ASSERT_EQ(ntfs::ReadFileData(attributes, true, data), 0);
  EXPECT_EQ(data.runs.size(), 1u);  // the first extent only
  EXPECT_EQ(data.runStatus, 0);     // the gap shows as runs shorter than the size
}

TEST_F(AttributeListVolume, RecordLookupsAtASector) {
  const uint64_t sector = open_.volume.RecordToSector(20);
  std::vector<ntfs::DataRun> runs;
  // Record 20 has no $DATA of its own; the two runs come one from each extension record named by
  // its list.
  EXPECT_EQ(ntfs::ReadAttributeRuns(open_.volume, sector, 0x80, runs), 0);
  EXPECT_EQ(runs.size(), 2u);
  size_t length = 0;
  uint8_t buffer[64];
  EXPECT_EQ(ntfs::ReadResidentData(open_.volume, sector, buffer, sizeof buffer, length), ntfs::kStatusNotResident);
  // An empty record gives kStatusNotResident here, while ReadAttributeRuns on an empty record
  // reports kStatusNoFileSignature.
  EXPECT_EQ(ntfs::ReadResidentData(open_.volume, open_.volume.RecordToSector(40), buffer, sizeof buffer, length),
            ntfs::kStatusNotResident);  // no FILE record there
}

TEST(NtfsRecordLookups, ResidentDataAndRunsOfARecordAtASector) {
  SyntheticVolume synthetic(SyntheticVolume::Layout{});
  synthetic.SetRecord(30, RecordBuilder().FileName(5, "r.txt").ResidentData(Text16("0123456789ABCDEF")).Build());
  synthetic.SetRecord(31, RecordBuilder().FileName(5, "n.bin").NonResidentData(Pairs({{3, 100}, {2, 10}}), 5 * 4096).Build());
  synthetic.SetRecord(32, RecordBuilder().FileName(5, "none").Build());
  OpenVolume open;
  Open(synthetic, open);
  uint8_t buffer[16];
  size_t length = 0;
  EXPECT_EQ(ntfs::ReadResidentData(open.volume, open.volume.RecordToSector(30), buffer, 16, length), 0);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(buffer[15], 'F');
  // A buffer one byte shorter than the 16-byte value is refused rather than truncated.
  EXPECT_EQ(ntfs::ReadResidentData(open.volume, open.volume.RecordToSector(30), buffer, 15, length),
            kErrorInvalidParameter);
  EXPECT_EQ(ntfs::ReadResidentData(open.volume, open.volume.RecordToSector(31), buffer, 16, length),
            ntfs::kStatusNotResident);
  // A record with no $DATA at all also reports kStatusNotResident.
  EXPECT_EQ(ntfs::ReadResidentData(open.volume, open.volume.RecordToSector(32), buffer, 16, length),
            ntfs::kStatusNotResident);
  std::vector<ntfs::DataRun> runs;
  EXPECT_EQ(ntfs::ReadAttributeRuns(open.volume, open.volume.RecordToSector(31), 0x80, runs), 0);
  ASSERT_EQ(runs.size(), 2u);
  // Runs keep the delta as stored in the mapping pairs (10), not the lcn 110 that adding it to 100
  // gives.
  EXPECT_EQ(runs[1].delta, 10);
  runs.clear();
  EXPECT_EQ(ntfs::ReadAttributeRuns(open.volume, open.volume.RecordToSector(32), 0x80, runs), ntfs::kStatusNoAttribute);
  EXPECT_EQ(ntfs::ReadAttributeRuns(open.volume, open.volume.RecordToSector(33), 0x80, runs),
            ntfs::kStatusNoFileSignature);
}

class BitmapVolume : public ::testing::Test {
 protected:
  // 4095 clusters of 8 sectors; clusters 0..99 and 150..199 in use, the
  // rest free except cluster 1000.
  void Build(bool fullAfter200) {
    // Record 6 is $Bitmap; its single 512-byte run at the first data cluster holds one bit per
    // cluster.
    const uint64_t bitmapCluster = synthetic_.FirstDataCluster();
    synthetic_.SetRecord(6, RecordBuilder(1024, 1)
                                .FileName(5, "$Bitmap")
                                .NonResidentData(Pairs({{1, static_cast<int64_t>(bitmapCluster)}}), 512)
                                .Build());
    std::vector<uint8_t> bits(4096, 0);
    // Bit `c % 8` of byte `c / 8`, low bit first: cluster 1000 is bit 0 of byte 125.
    auto set = [&](uint64_t from, uint64_t to) {
      for (uint64_t c = from; c < to; ++c) bits[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    };
    set(0, 100);
    set(150, 200);
    set(1000, 1001);
    // The last cluster set is 4094, matching the 4095-cluster count in the comment above, so the
    // map ends right after it.
    if (fullAfter200) set(200, 4095);
    synthetic_.SetCluster(bitmapCluster, bits);
    Open(synthetic_, open_);
    ASSERT_EQ(bitmap_.Load(open_.volume), 0);
  }
  SyntheticVolume synthetic_{SyntheticVolume::Layout{}};
  OpenVolume open_;
  ntfs::VolumeBitmap bitmap_;
};

TEST_F(BitmapVolume, FindsFreeRanges) {
  Build(false);
  struct Case {
    uint64_t from;
    uint64_t start;
    uint64_t length;
  };
  // NextFreeRange works in sectors: with 8 sectors per cluster, free clusters 100..149 are sectors
  // 800..1199, which gives the first case.
  const uint64_t total = synthetic_.TotalSourceSectors();
  const Case cases[] = {
      {0, 800, 400},                     // skips the used clusters
      {816, 816, 384},                   // inside a free range
      {803, 803, 397},                   // inside a free cluster
      {1200, 1600, 8000 - 1600},         // up to cluster 1000
      {8000, 8008, 4095 * 8 - 8008},     // the last range ends with the map
      {total, total, 0},                 // at the end
      {total + 50, total, 0},            // past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // Length starts at 99 so each case shows NextFreeRange overwrote it.
    uint64_t start = c.from, length = 99;
    bitmap_.NextFreeRange(start, length);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(length, c.length);
  }
}

TEST_F(BitmapVolume, AFullyAllocatedRemainderHasNoRange) {
  Build(true);
  uint64_t start = 1600, length = 7;
  bitmap_.NextFreeRange(start, length);
  // With nothing free from cluster 200 to the end, start is left at 1600 and length is 0.
  EXPECT_EQ(start, 1600u);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(bitmap_.IsAllocated(4094));
  EXPECT_FALSE(bitmap_.IsAllocated(120));
  // A cluster beyond the map counts as allocated, so nothing outside the volume is offered as
  // free.
  EXPECT_TRUE(bitmap_.IsAllocated(1u << 20));  // outside the map
}

TEST(NtfsBitmap, ADamagedBitmapRecordIsReported) {
  SyntheticVolume synthetic(SyntheticVolume::Layout{});
  OpenVolume open;
  Open(synthetic, open);
  ntfs::VolumeBitmap bitmap;
  // Record 6 was never set, so Load fails with the record's signature status.
  EXPECT_EQ(bitmap.Load(open.volume), ntfs::kStatusNoFileSignature);  // record 6 empty
  uint64_t start = 0, length = 5;
  // After a failed Load the bitmap offers no free range: length comes back 0.
  bitmap.NextFreeRange(start, length);
  EXPECT_EQ(length, 0u);
}

}  // namespace
}  // namespace pictorix::test
