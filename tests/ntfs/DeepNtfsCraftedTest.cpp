// The deep NTFS engine on volumes built record by record: damaged and
// hostile records (skipped or cut short, never a crash or a hang), folder
// loops and chains thousands deep, MFTs known before and after the records
// that use them, bounded state on disks full of stale records, the cluster
// estimate, and a drive with 4096-byte sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "ntfs/CProfessionalNtfsRecovery.h"
#include "ntfs/DeepNtfsTestSupport.h"
#include "ntfs/NtfsTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix::test {
namespace {

using Origin = ntfs::DeepNtfsVolume::Origin;

// Serves reads from one in-memory disk image shared by every reader made over it, so the engine's
// source and the sweep's source in DeepScan read the same bytes without a second copy of the disk.
class SharedBytesReader final : public ByteReader {
 public:
  explicit SharedBytesReader(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    // Reads are cut at the end of the image and never fail: with 1024 bytes, a read of 512 at
    // offset 1000 gives got = 24, and a read at offset 1024 or beyond gives got = 0. The caller
    // learns of a short read only through `got`, because the return value is always 0.
    got = offset >= bytes_->size() ? 0 : static_cast<size_t>(std::min<uint64_t>(length, bytes_->size() - offset));
    if (got != 0) std::memcpy(buffer, bytes_->data() + offset, got);
    return 0;
  }

 private:
  // Shared ownership keeps the bytes alive for as long as any reader or source over them exists.
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

// A disk held in memory, read in `sectorSize` sectors.
std::unique_ptr<SectorSource> SourceOver(std::shared_ptr<const std::vector<uint8_t>> bytes, uint32_t sectorSize) {
  auto source = std::make_unique<SectorSource>();
  // Whole sectors only, so a trailing partial sector is not counted: 10000 bytes at 4096-byte
  // sectors give 2 sectors.
  const uint64_t sectors = bytes->size() / sectorSize;
  source->Attach(std::make_unique<SharedBytesReader>(std::move(bytes)), sectors, sectorSize);
  return source;
}

// Open on the whole disk, a new log, the sweep of all its sectors, finish.
void DeepScan(CProfessionalNtfsRecovery& engine, std::vector<uint8_t> disk, uint32_t sectorSize = 512) {
  // Held in a shared_ptr because two sources are built over the same bytes: one is moved into the
  // engine, the other is read by the sweep.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(disk));
  // An ASSERT failing in this void helper returns only from the helper, so the calling test goes
  // on and fails later on whatever it checks next.
  ASSERT_EQ(engine.OpenSource(SourceOver(bytes, sectorSize), 0, 0, u'C'), 0);
  ASSERT_EQ(engine.BeginLog(""), 0);
  // A fresh source is needed here because the first one now belongs to the engine; the sweep feeds
  // it sector candidates, which must come after BeginLog and before FinishScan.
  SweepCandidates(engine, *SourceOver(bytes, sectorSize));
  ASSERT_EQ(engine.FinishScan(), 0);
}

// 1024-byte records at cluster 16 place record n at 512-byte sector 16 * 8 + n * 2, so record 40
// sits at sector 208.
SyntheticVolume::Layout SmallLayout() {
  SyntheticVolume::Layout layout;
  layout.totalClusters = 512;  // 2 MiB of 4 KiB clusters
  layout.mftCluster = 16;
  layout.recordCount = 64;
  return layout;
}

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Byte i is seed + 7i + i / 512, taken mod 256. The 7i term alone repeats every 256 bytes, and the
// i >> 9 term shifts each 512-byte sector by one: with seed 3, byte 0 is 3 and byte 512 is 4.
// Misplaced sectors therefore show up in a comparison.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  return bytes;
}

// The flags argument 3 gives a folder here. In the tests below, 0 gives a deleted file and 1 a
// live one.
std::vector<uint8_t> Folder(uint64_t parent, const std::string& name) {
  return RecordBuilder(1024, 3).FileName(parent, name).Build();
}

TEST(DeepNtfsCrafted, DamagedRecordsAreSkippedOrFailCleanly) {
  // Record 41 is damaged as each case says; record 40 is a good file that
  // must be found whatever its neighbour holds.
  using Change = std::function<std::vector<uint8_t>()>;
  // One damaged shape for record 41, built fresh for each case, with the name the engine must list
  // it under, if any.
  struct Case {
    const char* what;
    Change record;
    const char* listedAs;  // nullptr: the record must not be listed
  };
  // Overwrites bytes of a built record at a byte offset, for damage that the builder does not
  // make.
  auto patched = [](std::vector<uint8_t> record, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<ptrdiff_t>(at));
    return record;
  };
  auto named = [](const char* name) { return RecordBuilder(1024, 1).FileName(5, name); };
  // An attribute header of type 0x30 whose declared length 0x7000 is far larger than the 1024-byte
  // record.
  std::vector<uint8_t> longAttribute(0x18, 0);
  WriteLe32(longAttribute.data(), 0x30);
  WriteLe32(longAttribute.data() + 4, 0x7000);
  // A length of 0 would keep an attribute walk on the same header forever unless the parser
  // rejects it.
  std::vector<uint8_t> emptyAttribute(0x18, 0);
  WriteLe32(emptyAttribute.data(), 0x30);
  const std::vector<Case> cases = {
      {"bytes in use beyond the record",
       [&] { return patched(named("x.txt").ResidentData(Text("x")).Build(), 0x18, {0x00, 0x08, 0, 0}); }, nullptr},
      {"first attribute past bytes in use",
       [&] { return patched(named("x.txt").ResidentData(Text("x")).Build(), 0x14, {0xF0, 0x03}); }, nullptr},
      {"attribute running past the record", [&] { return RecordBuilder(1024, 1).Raw(longAttribute).Build(); }, nullptr},
      {"attribute of length 0", [&] { return RecordBuilder(1024, 1).Raw(emptyAttribute).Build(); }, nullptr},
      // The name length byte of the first $FILE_NAME value (at 0x38 + 0x18 + 0x40).
      {"name longer than its value", [&] { return patched(named("x.txt").Build(), 0x38 + 0x18 + 0x40, {0xFF}); },
       nullptr},
      {"torn update sequence", [&] { return patched(named("x.txt").Build(), 0x3FE, {0x12, 0x34}); }, nullptr},
      {"extension record", [&] { return named("x.txt").Base(40).Build(); }, nullptr},
      {"a volume's own record", [&] { return patched(named("x.txt").Build(), 0x2C, {3, 0, 0, 0}); }, nullptr},
      {"run list past the disk",
       [&] { return named("far.bin").NonResidentData(Pairs({{4, 1000000000}}), 16384).Build(); }, "far.bin"},
      {"run of absurd length",
       [&] { return named("huge.bin").NonResidentData(Pairs({{uint64_t{1} << 40, 100}}), uint64_t{1} << 52).Build(); },
       "huge.bin"},
      {"run before the volume", [&] { return named("back.bin").NonResidentData(Pairs({{2, -50}}), 8000).Build(); },
       "back.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyntheticVolume volume(SmallLayout());
    volume.SetRecord(40, RecordBuilder(1024, 0).FileName(5, "good.txt").ResidentData(Text("good")).Build());
    volume.SetRecord(41, c.record());
    CProfessionalNtfsRecovery engine;
    DeepScan(engine, volume.Bytes());
    const std::map<std::string, FoundFileRecord> tree = CollectTree(engine);
    ASSERT_EQ(tree.count("good.txt"), 1u);
    TempDir out;
    ASSERT_EQ(engine.Recover(tree.at("good.txt"), out.File("good.txt"), 0), 0);
    EXPECT_EQ(ReadFileBytes(out.File("good.txt")), Text("good"));
    // good.txt plus the damaged record, but only in the cases where the damaged record is listed
    // at all.
    const size_t expected = 1 + (c.listedAs != nullptr ? 1 : 0);
    size_t files = 0;
    // Folders are left out, so only files count toward the expected number.
    for (const auto& [path, record] : tree) files += record.isDirectory == 0 ? 1 : 0;
    EXPECT_EQ(files, expected);
    // Records that are listed but damaged must still refuse recovery and preview. They must report
    // either no first data sector or one inside the disk.
    if (c.listedAs == nullptr) continue;
    ASSERT_EQ(tree.count(c.listedAs), 1u);
    const FoundFileRecord& damaged = tree.at(c.listedAs);
    EXPECT_NE(engine.Recover(damaged, out.File("damaged"), 0), 0);
    uint64_t sector = 0;
    EXPECT_FALSE(engine.FirstDataSector(damaged, sector) && sector >= volume.TotalSourceSectors());
    std::vector<uint8_t> buffer(64);
    uint32_t count = static_cast<uint32_t>(buffer.size());
    std::string path;
    EXPECT_NE(engine.ExtractForPreview(damaged, path, buffer.data(), count, nullptr, nullptr), 0);
    EXPECT_TRUE(path.empty());
  }
}

// Records 30 and 31 name each other as parent, and 32 names itself. Each file must end under a
// lost folder named after its parent record, not under A, B or Self.
TEST(DeepNtfsCrafted, FolderLoopsEndInLostFolders) {
  SyntheticVolume volume(SmallLayout());
  volume.SetRecord(30, Folder(31, "A"));
  volume.SetRecord(31, Folder(30, "B"));
  volume.SetRecord(32, Folder(32, "Self"));
  volume.SetRecord(40, RecordBuilder(1024, 0).FileName(30, "f.txt").ResidentData(Text("f")).Build());
  volume.SetRecord(41, RecordBuilder(1024, 0).FileName(32, "g.txt").ResidentData(Text("g")).Build());
  CProfessionalNtfsRecovery engine;
  DeepScan(engine, volume.Bytes());
  const std::map<std::string, FoundFileRecord> tree = CollectTree(engine);
  EXPECT_EQ(tree.count("LostFolder30/f.txt"), 1u);
  EXPECT_EQ(tree.count("LostFolder32/g.txt"), 1u);
  std::string path;
  // The full path is the folder part only, ending in a slash.
  ASSERT_EQ(engine.GetFullPath(tree.at("LostFolder30/f.txt"), path), 0);
  EXPECT_EQ(path, "LostFolder30/");
}

TEST(DeepNtfsCrafted, ChainsThousandsDeepAreCut) {
  SyntheticVolume::Layout layout = SmallLayout();
  layout.totalClusters = 4096;
  layout.recordCount = 5200;
  SyntheticVolume volume(layout);
  // Folder n sits in folder n + 1, 5000 levels up to the root.
  volume.SetGenerator([](uint64_t number) {
    if (number < 100 || number >= 5100) return std::vector<uint8_t>();
    std::vector<uint8_t> record = Folder(number == 5099 ? 5 : number + 1, "d" + std::to_string(number));
    // Sets the record's own number (offset 0x2C) to its slot, so each folder is taken as the
    // record its child points to.
    WriteLe32(record.data() + 0x2C, static_cast<uint32_t>(number));
    return record;
  });
  volume.SetRecord(50, RecordBuilder(1024, 0).FileName(100, "deep.txt").ResidentData(Text("deep")).Build());
  CProfessionalNtfsRecovery engine;
  DeepScan(engine, volume.Bytes());
  // Counts files only, so the 5000 folders are not included.
  EXPECT_EQ(engine.LastScanCounters().files, 1u);
  const std::map<std::string, FoundFileRecord> tree = CollectTree(engine);
  const auto it = std::find_if(tree.begin(), tree.end(), [](const auto& entry) {
    return RecordName(entry.second) == "deep.txt";
  });
  ASSERT_NE(it, tree.end());
  // Cut where the chain grew too deep: under a lost folder at the top.
  EXPECT_EQ(it->first.rfind("LostFolder", 0), 0u) << it->first.substr(0, 80);
  // Bounds the kept depth well below the 5000 levels, without fixing where the cut falls.
  EXPECT_LE(std::count(it->first.begin(), it->first.end(), '/'), 1100);
  std::string path;
  ASSERT_EQ(engine.GetFullPath(it->second, path), 0);
  // The immediate parent d100 survives the cut; only the upper part of the chain is replaced.
  EXPECT_EQ(path.substr(path.size() - 5), "d100/");
}

TEST(DeepNtfsCrafted, FoldersAreKeptOnlyAboveFilesAndOnlyWhenTheyAreWhatWasLookedFor) {
  SyntheticVolume volume(SmallLayout());
  volume.SetRecord(30, Folder(5, "A"));
  volume.SetRecord(31, Folder(5, "Empty"));
  std::vector<uint8_t> other = Folder(5, "Other");
  // g.txt points to record 32, but the record at that slot claims 33, so it cannot serve as
  // g.txt's parent. Other then has no files under it and is dropped like Empty.
  WriteLe32(other.data() + 0x2C, 33);  // the record at slot 32 names itself 33
  volume.SetRecord(32, other);
  volume.SetRecord(40, RecordBuilder(1024, 0).FileName(30, "f.txt").ResidentData(Text("f")).Build());
  volume.SetRecord(41, RecordBuilder(1024, 1).FileName(32, "g.txt").ResidentData(Text("g")).Build());
  CProfessionalNtfsRecovery engine;
  DeepScan(engine, volume.Bytes());
  const std::map<std::string, FoundFileRecord> tree = CollectTree(engine);
  EXPECT_EQ(tree.count("A/f.txt"), 1u);
  EXPECT_EQ(tree.count("Empty"), 0u);
  EXPECT_EQ(tree.count("Other"), 0u);
  EXPECT_EQ(tree.count("LostFolder32/g.txt"), 1u);
  // Built with flags 0, so the file is deleted. g.txt, built with flags 1, is live.
  EXPECT_EQ(+tree.at("A/f.txt").deleted, 1);
  EXPECT_EQ(+tree.at("LostFolder32/g.txt").deleted, 0);
  // The top level is the key (0, 5): the folder and the lost folder.
  RecordList top;
  // nullptr with 0 asks for the top level. Its order is A, then LostFolder32.
  ASSERT_EQ(engine.ListChildren(nullptr, 0, top), 0);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(RecordName(top[0]), "A");
  EXPECT_EQ(RecordName(top[1]), "LostFolder32");
  int count = 0;
  ASSERT_EQ(engine.CountFiles(nullptr, 0, count), 0);
  EXPECT_EQ(count, 2);
}

TEST(DeepNtfsCrafted, MftRecordMetInTheSweepPlacesLaterRecords) {
  // A volume at sector 2048 of a disk without partition table or boot
  // sector. Its MFT has three runs: records 0-7 at cluster 100, 8-23 at
  // cluster 20 (record 12 at cluster 21), 24-63 at cluster 120. Record 12 lies before the $MFT record
  // on the disk, record 30 after it.
  constexpr uint64_t kStart = 2048;
  // The disk holds 2048 sectors before the volume, then 512 clusters of 4 KiB.
  constexpr uint64_t kCluster = 4096;
  std::vector<uint8_t> disk(kStart * 512 + 512 * kCluster, 0);
  auto put = [&](uint64_t volumeOffset, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), disk.begin() + static_cast<ptrdiff_t>(kStart * 512 + volumeOffset));
  };
  auto record = [](uint32_t number, std::vector<uint8_t> bytes) {
    WriteLe32(bytes.data() + 0x2C, number);
    return bytes;
  };
  // Run deltas: clusters 100-101 hold records 0-7, 100 - 80 = cluster 20 starts records 8-23, and
  // 20 + 100 = cluster 120 starts records 24-63, for 64 KiB in all.
  put(100 * kCluster, record(0, RecordBuilder(1024, 1)
                                    .FileName(5, "$MFT")
                                    .NonResidentData(Pairs({{2, 100}, {4, -80}, {10, 100}}), 64 * 1024)
                                    .Build()));
  // Record 5 is 5 KiB into the first run: cluster 101, offset 1024.
  put(101 * kCluster + 1024, record(5, Folder(5, ".")));
  put(21 * kCluster, record(12, RecordBuilder(1024, 1).FileName(5, "early.txt").ResidentData(Text("early")).Build()));
  const std::vector<uint8_t> late = Pattern(5000, 3);
  // Record 30 is 6 KiB into the third run: cluster 121, offset 2048.
  put(121 * kCluster + 2048,
      record(30, RecordBuilder(1024, 1).FileName(5, "late.bin").NonResidentData(Pairs({{2, 200}}), 5000).Build()));
  put(200 * kCluster, late);
  CProfessionalNtfsRecovery engine;
  DeepScan(engine, disk);
  EXPECT_EQ(engine.LastScanCounters().mftRecords, 1u);
  const std::map<std::string, FoundFileRecord> tree = CollectTree(engine);
  ASSERT_EQ(tree.count("early.txt"), 1u);
  ASSERT_EQ(tree.count("late.bin"), 1u);
  // Before the $MFT record: an MFT assumed from the area start.
  EXPECT_EQ(uint64_t{tree.at("early.txt").partitionStart}, 0u);
  EXPECT_EQ(uint64_t{tree.at("late.bin").partitionStart}, kStart);
  EXPECT_EQ(+tree.at("late.bin").clusterSize, 4096);
  bool mftVolume = false;
  for (const auto& volume : engine.Volumes().All()) {
    mftVolume |= volume->GetOrigin() == Origin::kMftRecord && volume->PartitionStart() == kStart;
  }
  EXPECT_TRUE(mftVolume);
  TempDir out;
  ASSERT_EQ(engine.Recover(tree.at("late.bin"), out.File("late.bin"), 0), 0);
  EXPECT_EQ(ReadFileBytes(out.File("late.bin")), late);
  uint64_t first = 0;
  ASSERT_TRUE(engine.FirstDataSector(tree.at("late.bin"), first));
  // Cluster 200 is 200 * 8 = 1600 sectors into the volume: 2048 + 1600 = 3648.
  EXPECT_EQ(first, kStart + 200 * 8);
}

TEST(DeepNtfsCrafted, StaleRecordsEverywhereKeepTheStateBounded) {
  // Records whose positions and numbers fit a different MFT each: no more
  // volumes than the bound are kept, and every record is still listed.
  constexpr int kRecords = 300;
  std::vector<uint8_t> disk(4 * 1024 * 1024, 0);
  // Record i sits at sector 2000 + 4i and claims number 100 + 3i. Its implied MFT start is
  // therefore 2000 + 4i - 2(100 + 3i) = 1800 - 2i, a different start for each record.
  for (int i = 0; i < kRecords; ++i) {
    std::vector<uint8_t> bytes =
        RecordBuilder(1024, 0).FileName(5, "stale" + std::to_string(i) + ".txt").ResidentData(Text("s")).Build();
    WriteLe32(bytes.data() + 0x2C, static_cast<uint32_t>(100 + 3 * i));
    std::copy(bytes.begin(), bytes.end(), disk.begin() + (2000 + 4 * i) * 512);
  }
  CProfessionalNtfsRecovery engine;
  DeepScan(engine, disk);
  EXPECT_LE(engine.Volumes().All().size(), ntfs::DeepNtfsVolumes::kMaxVolumes);
  EXPECT_EQ(engine.LastScanCounters().files, uint64_t{kRecords});
  // Each kept volume takes exactly one record, and the rest are counted as unattributed, yet all
  // of them are still listed at the top.
  EXPECT_EQ(engine.LastScanCounters().unattributed, uint64_t{kRecords} - ntfs::DeepNtfsVolumes::kMaxVolumes);
  RecordList top;
  ASSERT_EQ(engine.ListChildren(nullptr, 0, top), 0);
  EXPECT_EQ(top.size(), size_t{kRecords});
}

TEST(DeepNtfsCrafted, CandidateShorterThanItsRecordIsReadWhole) {
  // The sweep's buffer ends inside the record: the engine reads the rest.
  SyntheticVolume volume(SmallLayout());
  volume.SetRecord(40, RecordBuilder(1024, 0).FileName(5, "cut.txt").ResidentData(Text("whole")).Build());
  CProfessionalNtfsRecovery engine;
  ASSERT_EQ(engine.OpenSource(volume.MakeSource(), 0, 0, u'S'), 0);
  ASSERT_EQ(engine.BeginLog(""), 0);
  // Record 40 of SmallLayout: 16 * 8 + 40 * 2 = 208.
  const uint64_t sector = 16 * 8 + 40 * 2;
  // Only the first 512 bytes of the 1024-byte record. They are enough for IsFileRecord, but
  // ProcessCandidate must read the rest from the source.
  std::vector<uint8_t> first(512);
  volume.Read(sector * 512, first.data(), first.size());
  ASSERT_TRUE(CProfessionalNtfsRecovery::IsFileRecord(first.data(), first.size()));
  ASSERT_EQ(engine.ProcessCandidate(first.data(), first.size(), sector), 0);
  ASSERT_EQ(engine.FinishScan(), 0);
  const std::map<std::string, FoundFileRecord> tree = CollectTree(engine);
  ASSERT_EQ(tree.count("cut.txt"), 1u);
  EXPECT_EQ(uint64_t{tree.at("cut.txt").entrySector}, sector);
  TempDir out;
  ASSERT_EQ(engine.Recover(tree.at("cut.txt"), out.File("cut.txt"), 0), 0);
  EXPECT_EQ(ReadFileBytes(out.File("cut.txt")), Text("whole"));
}

TEST(DeepNtfsCrafted, EstimateStartsFromTheSizeAndFollowsTheRecords) {
  SyntheticVolume::Layout layout = SmallLayout();
  // 300 * 256 clusters of 4 KiB make 76800 clusters.
  layout.totalClusters = 300 * 256;  // 300 MiB
  SyntheticVolume volume(layout);
  volume.SetRecord(40, RecordBuilder(1024, 0).FileName(5, "two.bin").NonResidentData(Pairs({{2, 1000}}), 8192).Build());
  CProfessionalNtfsRecovery engine;
  ASSERT_EQ(engine.OpenSource(volume.MakeSource(), 0, 0, u'E'), 0);
  // With no records seen yet, the estimate comes from the volume size alone.
  EXPECT_EQ(engine.SectorsPerClusterEstimate(), 1);
  ASSERT_EQ(engine.BeginLog(""), 0);
  // The range covers the MFT at sector 128 and record 40 at sector 208.
  SweepCandidates(engine, *volume.MakeSource(), 0, 2048);
  ASSERT_EQ(engine.FinishScan(), 0);
  // Record 40's run of 4 KiB clusters moves the estimate to 4096 / 512 = 8.
  EXPECT_EQ(engine.SectorsPerClusterEstimate(), 8);
}

TEST(DeepNtfsCrafted, DriveWithFourKibSectors) {
  for (const bool withBoot : {true, false}) {
    SCOPED_TRACE(withBoot ? "boot sector" : "no boot sector");
    SyntheticVolume::Layout layout;
    layout.bytesPerSector = 4096;
    layout.sectorsPerCluster = 1;
    layout.totalClusters = 1024;
    layout.mftCluster = 16;
    layout.recordCount = 64;
    SyntheticVolume volume(layout);
    // Byte 3 begins the boot sector's OEM name field. Changing it keeps the boot sector from being
    // recognized, so the MFT must be found from the records.
    if (!withBoot) volume.SetBootByte(3, 'X');
    volume.SetRecord(5, RecordBuilder(4096, 3).FileName(5, ".").Build());
    const std::vector<uint8_t> data = Pattern(10000, 9);
    volume.SetRecord(30, RecordBuilder(4096, 3).FileName(5, "Folder").Build());
    volume.SetRecord(
        40, RecordBuilder(4096, 0).FileName(30, "data.bin").NonResidentData(Pairs({{3, 200}}), data.size()).Build());
    // 10000 bytes over three clusters: 4096, 4096 and the last 1808.
    volume.SetCluster(200, std::vector<uint8_t>(data.begin(), data.begin() + 4096));
    volume.SetCluster(201, std::vector<uint8_t>(data.begin() + 4096, data.begin() + 8192));
    volume.SetCluster(202, std::vector<uint8_t>(data.begin() + 8192, data.end()));
    CProfessionalNtfsRecovery engine;
    DeepScan(engine, volume.Bytes(), 4096);
    const std::map<std::string, FoundFileRecord> tree = CollectTree(engine);
    ASSERT_EQ(tree.count("Folder/data.bin"), 1u);
    const FoundFileRecord& found = tree.at("Folder/data.bin");
    // With 4096-byte records and one sector per cluster, record n sits at sector 16 + n.
    EXPECT_EQ(uint64_t{found.entrySector}, 16u + 40u);  // in the drive's 4 KiB sectors
    EXPECT_EQ(uint64_t{found.partitionStart}, 0u);
    EXPECT_EQ(+found.clusterSize, 4096);
    TempDir out;
    ASSERT_EQ(engine.Recover(found, out.File("data.bin"), 0), 0);
    EXPECT_EQ(ReadFileBytes(out.File("data.bin")), data);
    uint64_t first = 0;
    ASSERT_TRUE(engine.FirstDataSector(found, first));
    // Cluster 200 is sector 200, because a cluster here is one sector.
    EXPECT_EQ(first, 200u);
  }
}

}  // namespace
}  // namespace pictorix::test
