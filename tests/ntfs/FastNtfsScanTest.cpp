// The quick NTFS engine on synthetic volumes: what a scan keeps and what it
// leaves out, damaged and hostile records, very deep and very large MFTs,
// progress and cancel, and taking up an earlier scan log.
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "engine/ScanHistory.h"
#include "ntfs/CFastNtfsRecovery.h"
#include "platform/FileSystem.h"
#include "ntfs/NtfsTestSupport.h"
#include "platform/Status.h"
#include "platform/Trace.h"
#include "support/TestSupport.h"

namespace pictorix::test {
namespace {

// These are record header flag bits, passed as RecordBuilder's second argument. A record without
// kInUse is a deleted one, the kind the quick scan keeps; live.txt below is flagged in use and is
// absent from the tree.
constexpr uint16_t kInUse = 1;
constexpr uint16_t kFolder = 2;

// Raw bytes of the text, with no terminating zero.
std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// prefix + number + suffix, built by appending.
std::string NumberedName(const char* prefix, uint64_t number, const char* suffix = "") {
  std::string name = prefix;
  name += std::to_string(number);
  name += suffix;
  return name;
}

// Opens the engine over the whole synthetic volume as drive N. When `reads` is given, it goes to
// MakeSource so a test can count source reads. EXPECT instead of ASSERT lets the helper return the
// engine even when opening fails.
std::unique_ptr<CFastNtfsRecovery> OpenEngine(const SyntheticVolume& synthetic, uint64_t* reads = nullptr) {
  auto engine = std::make_unique<CFastNtfsRecovery>();
  EXPECT_EQ(engine->OpenSource(synthetic.MakeSource(reads), 0, synthetic.TotalSourceSectors(), u'N'), 0);
  return engine;
}

// Keeps the paths of folders only or of files only, chosen by isDirectory.
std::set<std::string> Paths(const std::map<std::string, FoundFileRecord>& tree, bool folders) {
  std::set<std::string> paths;
  for (const auto& [path, record] : tree) {
    if ((record.isDirectory != 0) == folders) paths.insert(path);
  }
  return paths;
}

// Recovers into a temporary folder, passing the count of separators in that folder's path, and
// returns the bytes written; `status` gets Recover's result.
std::vector<uint8_t> Recovered(CFastNtfsRecovery& engine, const FoundFileRecord& record, int& status) {
  TempDir out;
  status = engine.Recover(record, out.File("file"), CountPathSeparators(out.Path()));
  return ReadFileBytes(out.File("file"));
}

// A volume with one of each kind of record the scan must keep, skip or cut.
class DamagedVolume : public ::testing::Test {
 protected:
  // Each record placed here tests one rule. Parents are given by record number, and 5 is the root.
  void SetUp() override {
    SyntheticVolume::Layout layout;
    layout.recordCount = 64;
    synthetic_ = std::make_unique<SyntheticVolume>(layout);
    SyntheticVolume& v = *synthetic_;
    const uint64_t data = v.FirstDataCluster();
    // This record is deleted and sits under the root, yet it is not in the expected tree.
    v.SetRecord(3, RecordBuilder().FileName(5, "system-looking.txt").ResidentData(Text("x")).Build());
    v.SetRecord(16, RecordBuilder(1024, kInUse | kFolder).FileName(5, "Docs").Build());
    v.SetRecord(17, RecordBuilder().FileName(16, "good.txt").ResidentData(Text("hello")).Build());
    std::vector<uint8_t> torn = RecordBuilder().FileName(16, "torn.txt").ResidentData(Text("t")).Build();
    // Byte 1022 lies in the last two bytes of the second 512-byte stride, so the update sequence
    // check fails and the record counts as damaged.
    torn[1022] ^= 0xFF;
    v.SetRecord(18, torn);
    std::vector<uint8_t> overlong(0x48, 0);
    // The raw attribute has type 0x30 (file name), and its length sits little-endian in bytes 4
    // and 5.
    overlong[0] = 0x30;
    overlong[4] = 0x88;  // length 5000: past the record
    overlong[5] = 0x13;
    v.SetRecord(19, RecordBuilder().Raw(overlong).FileName(16, "overlong.txt").Build());
    // Each run gives a cluster count and an offset from the previous run's start, as NTFS run
    // lists do. The 4-cluster run lands 1 << 20 clusters past the first one, so only the first
    // cluster (filled with 0x5A) can be recovered.
    v.SetRecord(20, RecordBuilder()
                        .FileName(16, "past.bin")
                        .NonResidentData(Pairs({{1, static_cast<int64_t>(data)}, {4, 1 << 20}}), 5 * 4096)
                        .Build());
    v.SetCluster(data, std::vector<uint8_t>(4096, 0x5A));
    // Records 21 and 22 name each other as parent, a cycle the scan must cut. 21 becomes
    // LostFolder21, with LoopB inside it and inloop.txt directly under it.
    v.SetRecord(21, RecordBuilder(1024, kFolder).FileName(22, "LoopA").Build());
    v.SetRecord(22, RecordBuilder(1024, kFolder).FileName(21, "LoopB").Build());
    v.SetRecord(23, RecordBuilder().FileName(21, "inloop.txt").ResidentData(Text("loop")).Build());
    // This record is in use, so the scan leaves it out.
    v.SetRecord(24, RecordBuilder(1024, kInUse).FileName(5, "live.txt").ResidentData(Text("live")).Build());
    // An empty deleted folder, absent from the expected folders.
    v.SetRecord(25, RecordBuilder(1024, kFolder).FileName(5, "OldDir").Build());
    v.SetRecord(26, RecordBuilder().FileName(5, "empty.dat").ResidentData({}).Build());
    // The name attribute claims 1000 bytes while the resident value has 3, and the value wins.
    v.SetRecord(27, RecordBuilder().FileName(5, "sized.txt", 1, 1000).ResidentData(Text("abc")).Build());
    // Parent 29 is a live file, not a folder, so orphan.txt goes under LostFolder29. Record 31,
    // the parent of nofile.txt, holds nothing and gives LostFolder31.
    v.SetRecord(28, RecordBuilder().FileName(29, "orphan.txt").ResidentData(Text("o")).Build());
    v.SetRecord(29, RecordBuilder(1024, kInUse).FileName(5, "now-a-file.txt").ResidentData(Text("f")).Build());
    v.SetRecord(30, RecordBuilder().FileName(31, "nofile.txt").ResidentData(Text("n")).Build());
    v.SetRecord(32, RecordBuilder()
                        .FileName(5, "DOSFIR~1.TXT", 2)
                        .FileName(5, "dos first.txt", 1)
                        .ResidentData(Text("d"))
                        .Build());
    // An extension record of record 20 adds no entry of its own.
    v.SetRecord(33, RecordBuilder().Base(20).FileName(5, "extension.txt").Build());
    v.SetRecord(34, RecordBuilder()
                        .FileName(5, "sparse.bin")
                        .NonResidentData(Pairs({{1, static_cast<int64_t>(data + 1)}, {1, INT64_MIN}, {1, 1}}),
                                         3 * 4096 - 100)
                        .Build());
    v.SetCluster(data + 1, std::vector<uint8_t>(4096, 0x11));
    v.SetCluster(data + 2, std::vector<uint8_t>(4096, 0x22));
    // The data sits only in a named stream, so the file's size stays 0.
    v.SetRecord(35, RecordBuilder().FileName(5, "named-stream-only").ResidentData(Text("ads"), 3).Build());
    v.SetRecord(36, RecordBuilder()
                        .FileName(5, "big.bin")
                        .NonResidentData(Pairs({{80, static_cast<int64_t>(data + 10)}}), 80 * 4096)
                        .Build());
    // 80 clusters make 327680 bytes, which is five 64 KiB chunks for the progress test.
    v.SetCluster(data + 10, std::vector<uint8_t>(4096, 0x77));
    v.SetRecord(37, RecordBuilder().FileName(5, "zero.bin").NonResidentData({}, 0).Build());
    v.SetRecord(38, RecordBuilder()
                        .FileName(5, "badsector.bin")
                        .NonResidentData(Pairs({{20, static_cast<int64_t>(data + 200)}}), 20 * 4096)
                        .Build());
    // The unreadable byte lies 18 clusters into badsector.bin, at offset 73728, inside its second
    // 64 KiB chunk (65536 to 131071). Recovery writes the first chunk and then stops with a read
    // fault.
    v.SetUnreadable((data + 218) * 4096, 512);  // in the second 64 KiB
    engine_ = OpenEngine(v);
    // An empty log path makes Scan read the volume; a later test passes an earlier log's path
    // instead.
    ASSERT_EQ(engine_->Scan(""), 0);
    tree_ = CollectTree(*engine_);
  }

  // On a miss the expectation fails and a static empty record is returned, so the test can go on
  // without a dangling reference.
  const FoundFileRecord& Found(const std::string& path) {
    static const FoundFileRecord none{};
    const auto it = tree_.find(path);
    EXPECT_NE(it, tree_.end()) << path;
    return it == tree_.end() ? none : it->second;
  }

  std::unique_ptr<SyntheticVolume> synthetic_;
  std::unique_ptr<CFastNtfsRecovery> engine_;
  std::map<std::string, FoundFileRecord> tree_;
};

TEST_F(DamagedVolume, KeepsDeletedFilesOnlyUnderTheirFolderOrALostFolder) {
  const std::set<std::string> expected = {
      "Docs/good.txt",     "Docs/past.bin",   "LostFolder21/inloop.txt", "empty.dat",
      "sized.txt",         "LostFolder29/orphan.txt", "LostFolder31/nofile.txt", "dos first.txt",
      "sparse.bin",        "named-stream-only",       "big.bin",                 "zero.bin",
      "badsector.bin"};
  // There are 13 files and 5 folders. Each deleted record with a usable name sits under its
  // folder, or under a LostFolder named after the record number of the parent that cannot be used.
  EXPECT_EQ(Paths(tree_, false), expected);
  const std::set<std::string> folders = {"Docs", "LostFolder21", "LostFolder21/LoopB", "LostFolder29",
                                         "LostFolder31"};
  EXPECT_EQ(Paths(tree_, true), folders);
  const ntfs::QuickScanCounters& counters = engine_->LastScanCounters();
  EXPECT_EQ(counters.damagedRecords, 2u);  // the torn record and the overlong attribute
  EXPECT_EQ(counters.deletedFiles, expected.size());
  // These are LostFolder21, LostFolder29 and LostFolder31.
  EXPECT_EQ(counters.lostFolders, 3u);
}

// With tracing on, each deleted record the sweep passes over is named.
TEST_F(DamagedVolume, NamesEachRejectedRecordWhenTracing) {
  // A fresh engine is used, since the fixture's engine already scanned without tracing.
  auto engine = OpenEngine(*synthetic_);
  SetTraceEnabled(true);
  testing::internal::CaptureStderr();
  const int status = engine->Scan("");
  const std::string traced = testing::internal::GetCapturedStderr();
  // Tracing is switched off before the assertion, so a failing scan does not leave it on for later
  // tests.
  SetTraceEnabled(false);
  ASSERT_EQ(status, kSuccess);
  int named = 0;
  // Counts the trace lines for rejected deleted records; each search starts one past the last hit.
  for (size_t at = traced.find("pictorix: [ntfs] deleted record "); at != std::string::npos;
       at = traced.find("pictorix: [ntfs] deleted record ", at + 1)) {
    ++named;
  }
  EXPECT_EQ(named, 2) << traced;
  EXPECT_NE(traced.find("deleted record 18 "), std::string::npos) << traced;  // the torn one
  EXPECT_NE(traced.find("deleted record 19 "), std::string::npos) << traced;  // the overlong attribute
}

TEST_F(DamagedVolume, FillsRecordsFromTheMftRecord) {
  const FoundFileRecord& good = Found("Docs/good.txt");
  EXPECT_EQ(+good.sourceKind, kSourceQuickNtfs);
  EXPECT_EQ(+good.driveLetter, +u'N');
  EXPECT_EQ(+good.entryKey, 17);
  EXPECT_EQ(+good.clusterSize, 4096);
  EXPECT_EQ(uint64_t{good.size}, 5u);
  EXPECT_EQ(+good.intact, 1);
  // The expected sector is 16 × 8 + 17 × 2 = 162: the MFT's first sector plus two 512-byte sectors
  // for each of the 17 records before this one.
  EXPECT_EQ(uint64_t{good.entrySector}, 16u * 8 + 17 * 2);
  EXPECT_NE(uint64_t{good.created}, 0u);
  EXPECT_EQ(uint64_t{Found("sized.txt").size}, 3u);        // the resident value, not the name's size
  EXPECT_EQ(+Found("empty.dat").intact, 0);       // resident data of length 0
  EXPECT_EQ(uint64_t{Found("named-stream-only").size}, 0u);  // a named stream is not the file's data
  const FoundFileRecord& lost = Found("LostFolder29");
  // A LostFolder has no record of its own on disk. It has no cluster size (−1) and no sector, and
  // its key is the unusable parent's number.
  EXPECT_EQ(+lost.clusterSize, -1);
  EXPECT_EQ(uint64_t{lost.entrySector}, 0u);
  EXPECT_EQ(+lost.entryKey, 29);
  std::string path;
  // GetFullPath gives the folder path with a trailing slash, without the file's own name.
  ASSERT_EQ(engine_->GetFullPath(good, path), 0);
  EXPECT_EQ(path, "Docs/");
  ASSERT_EQ(engine_->GetFullPath(Found("LostFolder29/orphan.txt"), path), 0);
  EXPECT_EQ(path, "LostFolder29/");
}

TEST_F(DamagedVolume, RecoversWhatTheRunsAllowAndReportsTheRest) {
  int status = -1;
  EXPECT_EQ(Recovered(*engine_, Found("Docs/good.txt"), status), Text("hello"));
  EXPECT_EQ(status, 0);
  // Sparse runs read as zeros, not as the clusters before them.
  std::vector<uint8_t> sparse = Recovered(*engine_, Found("sparse.bin"), status);
  EXPECT_EQ(status, 0);
  std::vector<uint8_t> expected(4096, 0x11);
  expected.resize(8192, 0);
  // The expected bytes are 4096 of 0x11, then 4096 zeros for the sparse run, then 0x22 up to 12188
  // bytes.
  expected.resize(3 * 4096 - 100, 0x22);
  EXPECT_EQ(sparse, expected);
  // A bad sector: the chunks before it, and the read error.
  std::vector<uint8_t> bad = Recovered(*engine_, Found("badsector.bin"), status);
  EXPECT_EQ(status, kErrorReadFault);
  // One 64 KiB chunk was written before the bad sector.
  EXPECT_EQ(bad.size(), 65536u);
  // A run past the volume: the part before it, and a clear status.
  std::vector<uint8_t> past = Recovered(*engine_, Found("Docs/past.bin"), status);
  EXPECT_EQ(status, kErrorInvalidData);
  EXPECT_EQ(past, std::vector<uint8_t>(4096, 0x5A));
}

struct ExtractLog {
  std::vector<int> percents;
  std::vector<int> statuses;
  int cancelAt = -1;
};

// Records each call, and answers kUserCancel on the call numbered cancelAt (counting from 1),
// otherwise 0.
int LogExtract(void* context, int percent, int hundred, int status, const std::string&) {
  auto* log = static_cast<ExtractLog*>(context);
  EXPECT_EQ(hundred, 100);
  log->percents.push_back(percent);
  log->statuses.push_back(status);
  return static_cast<int>(log->percents.size()) == log->cancelAt ? kUserCancel : 0;
}

TEST_F(DamagedVolume, ReportsExtractionProgressAndStopsWhenCancelled) {
  TempDir out;
  ExtractLog log;
  engine_->SetCallbacks(nullptr, LogExtract, &log, 100);
  // 327680 bytes in 65536-byte chunks give five calls, 20 percent apart.
  ASSERT_EQ(engine_->Recover(Found("big.bin"), out.File("big.bin"), 0), 0);
  EXPECT_EQ(log.percents, (std::vector<int>{20, 40, 60, 80, 100}));  // one call per 64 KiB
  EXPECT_EQ(ReadFileBytes(out.File("big.bin")).size(), 80u * 4096);

  log = ExtractLog();
  ASSERT_EQ(engine_->Recover(Found("zero.bin"), out.File("zero.bin"), 0), 0);
  EXPECT_TRUE(log.percents.empty());  // an empty non-resident file: no call at all
  EXPECT_TRUE(PathExists(out.File("zero.bin")));

  log = ExtractLog();
  ASSERT_EQ(engine_->Recover(Found("Docs/good.txt"), out.File("good.txt"), 0), 0);
  EXPECT_EQ(log.percents, (std::vector<int>{100}));  // resident: once, at the end

  log = ExtractLog();
  ASSERT_EQ(engine_->Recover(Found("Docs/past.bin"), out.File("past.bin"), 0), kErrorInvalidData);
  EXPECT_EQ(log.statuses.back(), kErrorInvalidData);  // the failure is reported too

  log = ExtractLog();
  log.cancelAt = 2;
  // Cancelling on the second call stops Recover with kUserCancel.
  EXPECT_EQ(engine_->Recover(Found("big.bin"), out.File("cancelled.bin"), 0), kUserCancel);
  EXPECT_EQ(log.percents.size(), 2u);
  EXPECT_EQ(ReadFileBytes(out.File("cancelled.bin")).size(), 2u * 65536);  // what was written stays
}

// Counts preview callback calls; returning 0 lets extraction go on.
int CountPreview(void* context, int, int) {
  ++*static_cast<int*>(context);
  return 0;
}

// The renamed record keeps good.txt's data, "hello". Only the extension decides where the preview
// goes, with letter case ignored. Audio and video go to tmp.avi and pictures to tmp.jpg in the
// scan log folder. Anything else goes into the caller's buffer, and count comes back as the bytes
// copied.
TEST_F(DamagedVolume, PreviewKindFollowsTheExtension) {
  struct Case {
    const char* name;
    const char* file;  // "" for the buffer
  };
  const Case cases[] = {{"CLIP.MP3", "tmp.avi"}, {"Movie.MkV", "tmp.avi"}, {"PIC.JPG", "tmp.jpg"}, {"notes.txt", ""},
                        {"noextension", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FoundFileRecord record = Found("Docs/good.txt");
    SetRecordName(record, c.name);
    std::string path;
    uint8_t buffer[16] = {};
    uint32_t count = sizeof buffer;
    int calls = 0;
    ASSERT_EQ(engine_->ExtractForPreview(record, path, buffer, count, CountPreview, &calls), 0);
    EXPECT_GE(calls, 1);
    if (*c.file != 0) {
      EXPECT_EQ(path, ScanHistory::DefaultScanLogFolder() + "/" + c.file);
      EXPECT_EQ(ReadFileBytes(path), Text("hello"));
      // A preview written to a file copies nothing into the buffer.
      EXPECT_EQ(count, 0u);
    } else {
      EXPECT_TRUE(path.empty());
      EXPECT_EQ(count, 5u);
      EXPECT_EQ(std::string(buffer, buffer + 5), "hello");
    }
  }
  // A preview whose read fails leaves no temporary file and no path.
  FoundFileRecord broken = Found("Docs/past.bin");
  SetRecordName(broken, "broken.jpg");
  std::string path = "x";
  uint32_t count = 0;
  EXPECT_EQ(engine_->ExtractForPreview(broken, path, nullptr, count, nullptr, nullptr), kErrorInvalidData);
  EXPECT_TRUE(path.empty());
  // The PIC.JPG case wrote tmp.jpg earlier in this test, so its absence shows the failed preview
  // removed that path.
  EXPECT_FALSE(PathExists(ScanHistory::DefaultScanLogFolder() + "/tmp.jpg"));
}

TEST_F(DamagedVolume, RecoveringALostFolderRecreatesItsTree) {
  TempDir out;
  const std::string destination = out.File("LostFolder21");
  // Recovering LostFolder21 writes its child file into the new folder.
  ASSERT_EQ(engine_->Recover(Found("LostFolder21"), destination, CountPathSeparators(out.Path())), 0);
  EXPECT_EQ(ReadFileBytes(destination + "/inloop.txt"), Text("loop"));
  // A nested folder recovered on its own still finds its children.
  const std::string alone = out.File("LoopB");
  // A nested lost folder recovered by itself also succeeds.
  EXPECT_EQ(engine_->Recover(Found("LostFolder21/LoopB"), alone, 0), 0);
}

TEST(FastNtfsScan, AChainThousandsOfFoldersDeepIsCutNotFollowed) {
  SyntheticVolume::Layout layout;
  layout.recordCount = 6000;
  layout.totalClusters = 8192;
  SyntheticVolume synthetic(layout);
  synthetic.SetGenerator([](uint64_t n) {
    // Records 100 to 5099 are live folders chained 5000 deep, each one under n + 1 and 5099 under
    // the root. deep.txt sits at the bottom, under 100. The scan must place it under a LostFolder
    // instead of following the whole chain.
    if (n >= 100 && n < 5100) {
      return RecordBuilder(1024, kInUse | kFolder).FileName(n == 5099 ? 5 : n + 1, NumberedName("d", n)).Build();
    }
    if (n == 5200) return RecordBuilder().FileName(100, "deep.txt").ResidentData(Text("deep")).Build();
    // Any other record number yields no record.
    return std::vector<uint8_t>();
  });
  auto engine = OpenEngine(synthetic);
  ASSERT_EQ(engine->Scan(""), 0);
  const std::map<std::string, FoundFileRecord> tree = CollectTree(*engine);
  std::string found;
  for (const auto& [path, record] : tree) {
    if (RecordName(record) == "deep.txt") found = path;
  }
  ASSERT_FALSE(found.empty());
  // rfind at position 0 tests that the path starts with LostFolder; substr keeps the failure
  // message short.
  EXPECT_EQ(found.rfind("LostFolder", 0), 0u) << found.substr(0, 40);
  int status = -1;
  EXPECT_EQ(Recovered(*engine, tree.at(found), status), Text("deep"));
}

TEST(FastNtfsScan, SweepsAHundredThousandRecordsInLargeReads) {
  SyntheticVolume::Layout layout;
  layout.recordCount = 100000;
  layout.totalClusters = 40000;
  SyntheticVolume synthetic(layout);
  synthetic.SetGenerator([](uint64_t n) {
    // Record 16 is the live folder Photos, and the other records below 24 are empty. From 24 on,
    // even numbers are deleted files and odd numbers are live ones, all inside Photos.
    if (n == 16) return RecordBuilder(1024, kInUse | kFolder).FileName(5, "Photos").Build();
    if (n < 24) return std::vector<uint8_t>();
    const bool deleted = n % 2 == 0;
    return RecordBuilder(1024, deleted ? 0 : kInUse)
        .FileName(16, NumberedName("f", n, ".dat"))
        .ResidentData(Text("content"))
        .Build();
  });
  uint64_t reads = 0;
  auto engine = OpenEngine(synthetic, &reads);
  // The counter is reset after opening, so only the scan's reads are counted.
  reads = 0;
  ASSERT_EQ(engine->Scan(""), 0);
  const uint64_t mftBytes = layout.recordCount * 1024;
  // The MFT is 102,400,000 bytes. 2 × 102,400,000 / 65536 = 3125, plus 64, allows 3189 reads,
  // against 100000 for one read per record.
  EXPECT_LE(reads, 2 * mftBytes / 65536 + 64);  // whole 64 KiB reads, not one per record
  EXPECT_EQ(engine->LastScanCounters().recordsSwept, layout.recordCount);
  RecordList top;
  ASSERT_EQ(engine->ListChildren(nullptr, 0, top), 0);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(RecordName(top[0]), "Photos");
  int count = 0;
  ASSERT_EQ(engine->CountFiles(&top[0], 1, count), 0);
  // (100000 − 24) / 2 = 49988 deleted files; the record count adds the Photos folder, giving
  // 49989.
  EXPECT_EQ(count, (100000 - 24) / 2);
  EXPECT_EQ(engine->GetRecordCount(), static_cast<uint64_t>(count) + 1);
}

TEST(FastNtfsScan, ABadSectorInTheMftCostsOnlyTheRecordsItHolds) {
  SyntheticVolume::Layout layout;
  layout.recordCount = 3000;
  layout.totalClusters = 8192;
  SyntheticVolume synthetic(layout);
  synthetic.SetGenerator([](uint64_t n) {
    return n < 24 ? std::vector<uint8_t>() : RecordBuilder().FileName(5, std::to_string(n)).Build();
  });
  // One bad 512-byte sector in the middle of the second 1024-record chunk:
  // half of record 1500.
  const uint64_t mft = layout.mftCluster * 4096;
  // Offset 1500 × 1024 + 512 is the second half of record 1500's 1024 bytes.
  synthetic.SetUnreadable(mft + 1500 * 1024 + 512, 512);
  auto engine = OpenEngine(synthetic);
  ASSERT_EQ(engine->Scan(""), 0);
  EXPECT_EQ(engine->LastScanCounters().unreadableRecords, 1u);
  // Only that record is lost: 3000 − 24 empty − 1 = 2975, so the records around the bad sector are
  // still read.
  EXPECT_EQ(engine->GetRecordCount(), 3000u - 24 - 1);
}

TEST(FastNtfsScan, OpensAVolumeWithoutAGivenSize) {
  SyntheticVolume synthetic(SyntheticVolume::Layout{});
  synthetic.SetRecord(17, RecordBuilder().FileName(5, "k.txt").ResidentData(Text("k")).Build());
  CFastNtfsRecovery engine;
  // A sector count of 0 makes the engine take the source's own size.
  ASSERT_EQ(engine.OpenSource(synthetic.MakeSource(), 0, 0, u'N'), 0);
  EXPECT_EQ(engine.Volume().SectorCount(), synthetic.TotalSourceSectors());
  ASSERT_EQ(engine.Scan(""), 0);
  EXPECT_EQ(engine.GetRecordCount(), 1u);
}

struct ProgressLog {
  std::vector<int> percents;
  int cancelAt = -1;
};

// Records each progress value and answers kUserCancel on the call numbered cancelAt. secondsLeft
// may be −1 but no lower.
int LogProgress(void* context, int progress, int share, int secondsLeft, uint64_t, uint64_t, uint64_t, int) {
  auto* log = static_cast<ProgressLog*>(context);
  EXPECT_EQ(share, 100);
  EXPECT_GE(secondsLeft, -1);
  log->percents.push_back(progress);
  return static_cast<int>(log->percents.size()) == log->cancelAt ? kUserCancel : 0;
}

TEST(FastNtfsScan, ReportsProgressAndStopsWhenCancelled) {
  SyntheticVolume::Layout layout;
  layout.recordCount = 5000;
  layout.totalClusters = 8192;
  SyntheticVolume synthetic(layout);
  synthetic.SetGenerator([](uint64_t n) {
    return n < 24 ? std::vector<uint8_t>() : RecordBuilder().FileName(5, std::to_string(n)).Build();
  });
  auto engine = OpenEngine(synthetic);
  ProgressLog log;
  engine->SetCallbacks(LogProgress, nullptr, &log, 100);
  ASSERT_EQ(engine->Scan(""), 0);
  // Progress only rises and ends at 100.
  ASSERT_GE(log.percents.size(), 2u);
  EXPECT_TRUE(std::is_sorted(log.percents.begin(), log.percents.end()));
  EXPECT_EQ(log.percents.back(), 100);

  ProgressLog cancel;
  cancel.cancelAt = 2;
  engine->SetCallbacks(LogProgress, nullptr, &cancel, 100);
  // The same engine scans again and is cancelled on the second report.
  EXPECT_EQ(engine->Scan(""), kUserCancel);
  EXPECT_EQ(cancel.percents.size(), 2u);
  // What was found before the cancel stays, and can be browsed.
  EXPECT_EQ(engine->GetRecordCount(), 2048u - 24);
  RecordList top;
  ASSERT_EQ(engine->ListChildren(nullptr, 0, top), 0);
  EXPECT_EQ(top.size(), 2048u - 24);
}

TEST(FastNtfsScan, AnEarlierLogIsLoadedWithoutReadingTheDisk) {
  SyntheticVolume synthetic(SyntheticVolume::Layout{});
  synthetic.SetRecord(17, RecordBuilder().FileName(5, "kept.txt").ResidentData(Text("k")).Build());
  auto engine = OpenEngine(synthetic);
  ASSERT_EQ(engine->Scan(""), 0);
  const std::string log = engine->LogPath();
  ASSERT_FALSE(log.empty());
  engine.reset();  // flushes the log

  CFastNtfsRecovery unopened;  // no volume at all: the disk cannot be read
  EXPECT_EQ(unopened.GetRecordCount(), 0u);
  // Scan with a log path rebuilds the results from the log, with no volume opened.
  ASSERT_EQ(unopened.Scan(log), 0);
  EXPECT_EQ(unopened.GetRecordCount(), 1u);
  RecordList top;
  ASSERT_EQ(unopened.ListChildren(nullptr, 0, top), 0);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(RecordName(top[0]), "kept.txt");
  // Recovery needs the volume.
  TempDir out;
  EXPECT_NE(unopened.Recover(top[0], out.File("kept.txt"), 0), 0);
}

TEST(FastNtfsScan, InterfaceEdges) {
  CFastNtfsRecovery engine;
  RecordList list;
  int count = 7;
  // A null parent is valid only with count 0, and CountFiles refuses the same case.
  EXPECT_EQ(engine.ListChildren(nullptr, 1, list), kErrorInvalidParameter);
  EXPECT_EQ(engine.CountFiles(nullptr, 1, count), kErrorInvalidParameter);
  EXPECT_EQ(engine.ListChildren(nullptr, 0, list), 0);
  EXPECT_EQ(engine.GetRecordCount(), 0u);
  // With nothing scanned, a search returns success and an empty list.
  EXPECT_EQ(engine.SearchByExtensions("*.txt|", list), 0);
  EXPECT_EQ(engine.SetSearchCallback(nullptr, nullptr), kErrorInvalidParameter);
  std::string path;
  EXPECT_EQ(engine.GetFullPath(FoundFileRecord{}, path), kErrorInvalidParameter);
  EXPECT_EQ(engine.Scan(""), kErrorInvalidHandle);  // never opened
  EXPECT_EQ(engine.OpenImage("/nonexistent/image.img", u'Z'), kErrorFileNotFound);

  CalendarTime time;
  time.year = 2016;
  time.month = 12;
  time.day = 6;
  time.hour = 13;
  time.minute = 5;
  // The name has the same layout as the deep engine's but starts with Fast_; minute 5 is padded
  // with a space.
  EXPECT_EQ(CFastNtfsRecovery::NewLogName(2048, time), "Fast_2048_201612613 5");
}

TEST(FastNtfsScan, AnImageThatIsNotNtfsIsRefused) {
  TempDir dir;
  std::vector<uint8_t> zeros(1 << 20, 0);
  WriteFileBytes(dir.File("zero.img"), zeros);
  CFastNtfsRecovery engine;
  // A megabyte of zeros has no NTFS boot sector, so it is refused.
  EXPECT_EQ(engine.OpenImage(dir.File("zero.img"), u'Z'), kErrorInvalidData);
  uint64_t start = 0, length = 9;
  // After the failed open the bitmap cannot be loaded, and NextFreeRange writes a length of 0.
  // length starts at 9, so the check sees it was set.
  EXPECT_EQ(engine.LoadVolumeBitmap(), kErrorInvalidData);
  engine.NextFreeRange(start, length);
  EXPECT_EQ(length, 0u);
}

}  // namespace
}  // namespace pictorix::test
