// The deep FAT engine's contract around the sweep: queries before a log,
// the log and its scratch files, continuing an earlier log, previews and
// searches, two volumes on one target, and a scanned area that starts inside
// a larger disk (in memory, and as a partition of a loop device).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/ScanHistory.h"
#include "fat/DeepFatScan.h"
#include "fat/DeepFatTestSupport.h"
#include "fat/FatExtraction.h"
#include "fat/FatTestSupport.h"
#include "fat/format/FatDirectorySector.h"
#include "platform/DriveMap.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::CollectTree;
using test::DeepManifest;
using test::DeepScanImage;
using test::FixturePath;
using test::ReadDeepManifest;
using test::ReadFileBytes;
using test::SweepImage;
using test::TempDir;
using test::WriteFileBytes;

TEST(DeepFatEngine, QueriesBeforeAnyLog) {
  CProfessionalFatRecovery engine;
  EXPECT_EQ(engine.GetRecordCount(), 0u);
  EXPECT_EQ(engine.BeginLog(""), kErrorInvalidHandle);  // nothing opened
  EXPECT_EQ(CProfessionalFatRecovery().OpenImage("/no/such/file", 0), kErrorFileNotFound);
  ASSERT_EQ(engine.OpenImage(FixturePath("deepfat12-s8.img"), u'C'), 0);
  EXPECT_EQ(engine.OpenImage("/no/such/file", u'D'), 0);  // a second open changes nothing
  RecordList list;
  EXPECT_EQ(engine.ListChildren(nullptr, 1, list), kErrorInvalidParameter);
  EXPECT_EQ(engine.ListChildren(nullptr, 0, list), 0);
  EXPECT_TRUE(list.empty());
  int count = -1;
  EXPECT_EQ(engine.CountFiles(nullptr, 0, count), 0);
  EXPECT_EQ(count, 0);
  std::string path;
  EXPECT_EQ(engine.GetFullPath(FoundFileRecord{}, path), kErrorInvalidParameter);
  EXPECT_EQ(engine.SetSearchCallback(nullptr, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(engine.SearchByExtensions("*.jpg|", list), 0);
  const std::vector<uint8_t> sector(512, 0);
  EXPECT_EQ(engine.TakeDirectoryStart(sector.data(), sector.size(), 10), kErrorInvalidParameter);
  EXPECT_EQ(engine.TakeDirectorySector(sector.data(), sector.size(), 10), kErrorInvalidParameter);
  EXPECT_EQ(engine.ReadStartBootSector(), kErrorInvalidParameter);
  // The operations that the deep engine does not have answer 0, and it
  // keeps no allocation map.
  EXPECT_EQ(engine.Scan(""), 0);
  EXPECT_EQ(engine.LoadVolumeBitmap(), kErrorNotSupported);
  uint64_t start = 0, length = 7;
  EXPECT_EQ(engine.NextFreeRange(start, length), 0);
  EXPECT_EQ(length, 0u);

  ASSERT_EQ(engine.BeginLog(""), 0);
  // Sectors of another size, outside the area, or starts without "." and "..".
  EXPECT_EQ(engine.TakeDirectorySector(sector.data(), 256, 10), kErrorInvalidParameter);
  EXPECT_EQ(engine.TakeDirectorySector(sector.data(), sector.size(), 1u << 30), kErrorInvalidParameter);
  EXPECT_EQ(engine.TakeDirectoryStart(sector.data(), sector.size(), 10), kErrorInvalidParameter);
  EXPECT_EQ(engine.TakeDirectoryStart(sector.data(), 10), kErrorInvalidParameter);
  EXPECT_EQ(engine.TakeDirectorySector(sector.data(), 10), 0);  // kept for later: no geometry yet
  EXPECT_EQ(engine.FinishScan(), 0);
  EXPECT_EQ(engine.FinishScan(), 0);
}

// Begins a log with an empty name so the engine makes one in the job folder, sweeps the image,
// then takes the same log up from a second engine, first by full path and then by bare file name.
TEST(DeepFatEngine, LogScratchFilesAndContinuingAnEarlierLog) {
  const std::string image = FixturePath("deepfat16-s4-noboot.img");
  CProfessionalFatRecovery engine;
  ASSERT_EQ(engine.OpenImage(image, 0), 0);
  ASSERT_EQ(engine.BeginLog(""), 0);
  const std::string log = engine.LogPath();
  const std::string folder = ScanHistory::Instance().GetJobFolder();
  // The made-up name starts with "Pro_Fat_", then the partition start (0 for a whole image, 2048
  // in the partition test further down), then an underscore.
  EXPECT_EQ(log.rfind(JoinPath(folder, "Pro_Fat_0_"), 0), 0u) << log;
  ASSERT_EQ(engine.ReadStartBootSector(), 0);
  // ReadStartBootSector comes after BeginLog, since without a log it answers
  // kErrorInvalidParameter.
  SweepImage(engine, image);
  // Scratch files live beside the log while the sweep runs, hidden from a
  // search for the log by its prefix.
  std::vector<std::string> names;
  ASSERT_EQ(ListFolder(folder, names), 0);
  // At least one dot-named scratch file sits in the job folder while the sweep is unfinished.
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }));
  // The search by prefix still answers a name starting with "Pro_Fat_", so the dot-named scratch
  // files do not get in its way.
  EXPECT_EQ(ScanHistory::FindLogByPrefix(folder, "Pro_Fat_").rfind("Pro_Fat_", 0), 0u);
  ASSERT_EQ(engine.FinishScan(), 0);
  names.clear();
  ASSERT_EQ(ListFolder(folder, names), 0);
  // Only the logs' check files stay hidden beside them.
  for (const std::string& name : names) {
    if (!name.ends_with(".check")) {
      EXPECT_NE(name[0], '.') << name;
    }
  }
  // Kept for the continuation checks: taking the log up again must give the same count, and a
  // second sweep must double it.
  const uint64_t records = engine.GetRecordCount();
  EXPECT_GT(records, 20u);

  // The log taken up again: the old records stay, new ones follow them.
  CProfessionalFatRecovery again;
  ASSERT_EQ(again.OpenImage(image, 0), 0);
  // An existing log path opens that log instead of a new one, and its tree can be listed at once
  // without any sweep.
  ASSERT_EQ(again.BeginLog(log), 0);
  EXPECT_EQ(again.GetRecordCount(), records);
  EXPECT_EQ(CollectTree(again).count("DCIM/100CANON/IMG_0001.JPG"), 1u);
  // A second BeginLog on the same engine, with only the part after the last '/', finds the same
  // log and leaves the count unchanged.
  ASSERT_EQ(again.BeginLog(log.substr(log.rfind('/') + 1)), 0);
  EXPECT_EQ(again.GetRecordCount(), records);
  SweepImage(again, image);
  ASSERT_EQ(again.FinishScan(), 0);
  // Sweeping the same image again appends every record once more: records are not merged with the
  // earlier ones.
  EXPECT_EQ(again.GetRecordCount(), 2 * records);
  // The log and its "_Relation" and "_DirInfo" companions live in the shared job folder, not in a
  // TempDir, so they are removed by hand.
  std::filesystem::remove(log);
  std::filesystem::remove(log + "_Relation");
  std::filesystem::remove(log + "_DirInfo");
}

TEST(DeepFatEngine, PreviewSearchAndPaths) {
  CProfessionalFatRecovery engine;
  DeepScanImage(engine, FixturePath("deepfat32-s1-noboot.img"));
  const auto found = CollectTree(engine);
  const FoundFileRecord& photo = found.at("DCIM/100CANON/IMG_0001.JPG");
  std::string path;
  ASSERT_EQ(engine.GetFullPath(photo, path), 0);
  // GetFullPath gives the parent folders with a trailing slash, without the file's own name.
  EXPECT_EQ(path, "DCIM/100CANON/");

  std::string previewPath;
  uint32_t count = 0;
  // With a null buffer the preview is written whole to tmp.jpg in the default scan log folder, and
  // that path is returned.
  ASSERT_EQ(engine.ExtractForPreview(photo, previewPath, nullptr, count, nullptr, nullptr), 0);
  EXPECT_EQ(previewPath, JoinPath(ScanHistory::DefaultScanLogFolder(), "tmp.jpg"));
  EXPECT_EQ(ReadFileBytes(previewPath), ReadFileBytes(FixturePath("deepfat-src/img1.jpg")));

  std::vector<uint8_t> buffer(50);
  // With a buffer, count passes its capacity in (50 here); the bytes go into the buffer, the path
  // comes back empty, and count stays 50.
  count = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(engine.ExtractForPreview(found.at("keep.txt"), previewPath, buffer.data(), count, nullptr, nullptr), 0);
  EXPECT_TRUE(previewPath.empty());
  ASSERT_EQ(count, 50u);
  const auto keep = ReadFileBytes(FixturePath("deepfat-src/keep.txt"));
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), keep.begin()));

  RecordList jpegs;
  // Patterns are each closed by '|'; the call answers 1 when it finds matches, unlike the 0 given
  // when no log existed, and the list holds all six .jpg and .jpeg records.
  EXPECT_EQ(engine.SearchByExtensions("*.jpg|*.jpeg|", jpegs), 1);
  EXPECT_EQ(jpegs.size(), 6u);
  int files = 0;
  EXPECT_EQ(engine.CountFiles(nullptr, 0, files), 0);
  size_t listed = 0;
  // Every non-directory in the collected tree counts once, so CountFiles from the top at depth 0
  // must count the files in all folders, not only the top level.
  for (const auto& [name, record] : found) listed += record.isDirectory == 0 ? 1 : 0;
  EXPECT_EQ(static_cast<size_t>(files), listed);
}

// Two volumes one after the other on one target: each keeps its own
// folders, although their cluster numbers are the same.
TEST(DeepFatEngine, VolumesOnOneTargetAreNotMixed) {
  TempDir folder;
  auto first = ReadFileBytes(FixturePath("deepfat16-s4-noboot.img"));
  const auto second = ReadFileBytes(FixturePath("deepfat12-s8-noboot.img"));
  // The second image begins right after the first, counted in 512-byte sectors: a first image of N
  // bytes puts it at sector N/512.
  const uint64_t secondStart = first.size() / 512;
  first.insert(first.end(), second.begin(), second.end());
  const std::string path = folder.File("two.img");
  WriteFileBytes(path, first);
  const DeepManifest one = ReadDeepManifest("deepfat16-s4");
  const DeepManifest two = ReadDeepManifest("deepfat12-s8");

  CProfessionalFatRecovery engine;
  DeepScanImage(engine, path);
  ASSERT_EQ(engine.Geometries().size(), 2u);
  EXPECT_EQ(engine.Geometries()[0].sectorsPerCluster, one.sectorsPerCluster);
  EXPECT_EQ(engine.Geometries()[0].firstDataSector, one.firstDataSector);
  EXPECT_EQ(engine.Geometries()[1].sectorsPerCluster, two.sectorsPerCluster);
  // The second geometry counts from the start of the joined target, so its first data sector is
  // the manifest's value plus secondStart.
  EXPECT_EQ(engine.Geometries()[1].firstDataSector, secondStart + two.firstDataSector);

  RecordList top;
  ASSERT_EQ(engine.ListChildren(nullptr, 0, top), 0);
  std::vector<FoundFileRecord> dcims;
  for (const FoundFileRecord& record : top) {
    if (RecordName(record) == "DCIM") dcims.push_back(record);
  }
  ASSERT_EQ(dcims.size(), 2u);
  // The two keys differ yet agree in their low 28 bits, so what tells the volumes apart lies in
  // the top four bits. Unary plus passes each field to the macros as a plain value.
  EXPECT_NE(+dcims[0].entryKey, +dcims[1].entryKey);
  EXPECT_EQ(dcims[0].entryKey & 0x0FFFFFFF, dcims[1].entryKey & 0x0FFFFFFF);
  for (const FoundFileRecord& dcim : dcims) {
    RecordList canon;
    // The depth argument rises with each level: 1 under DCIM, 2 under 100CANON.
    ASSERT_EQ(engine.ListChildren(&dcim, 1, canon), 0);
    ASSERT_EQ(canon.size(), 1u);
    RecordList photos;
    ASSERT_EQ(engine.ListChildren(&canon[0], 2, photos), 0);
    ASSERT_EQ(photos.size(), 3u);
    const auto image = std::find_if(photos.begin(), photos.end(),
                                    [](const FoundFileRecord& r) { return RecordName(r) == "IMG_0001.JPG"; });
    ASSERT_NE(image, photos.end());
    // The record number keeps the two volumes' output files apart.
    const std::string target = folder.File("img" + std::to_string(image->recordNumber) + ".jpg");
    ASSERT_EQ(engine.Recover(*image, target, 0), 0);
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(FixturePath("deepfat-src/img1.jpg")));
  }
}

// A whole card: a partition table in front of the volume, whose boot
// sector therefore does not lie at the start of the target. The geometry
// comes from the directories, counted from the start of the card.
TEST(DeepFatEngine, WholeCardWithAPartitionTable) {
  TempDir folder;
  constexpr uint64_t kPartition = 2048;
  std::vector<uint8_t> card(kPartition * 512, 0);
  // Only the two signature bytes that end a boot record are set; the partition entries and the
  // rest of the 2048 sectors stay zero.
  card[510] = 0x55;
  card[511] = 0xAA;
  const auto volume = ReadFileBytes(FixturePath("deepfat32-s1.img"));
  card.insert(card.end(), volume.begin(), volume.end());
  const std::string path = folder.File("card.img");
  WriteFileBytes(path, card);
  const DeepManifest manifest = ReadDeepManifest("deepfat32-s1");

  CProfessionalFatRecovery engine;
  DeepScanImage(engine, path);
  ASSERT_EQ(engine.Geometries().size(), 1u);
  EXPECT_FALSE(engine.Geometries()[0].fromBootSector);
  // The volume image keeps its boot sector, yet the geometry comes from the directories, and its
  // first data sector is the manifest's value plus 2048.
  EXPECT_EQ(engine.Geometries()[0].firstDataSector, kPartition + manifest.firstDataSector);
  const auto found = CollectTree(engine);
  for (const auto& line : manifest.lines) {
    SCOPED_TRACE(line.path);
    const auto it = found.find(line.path);
    ASSERT_NE(it, found.end());
    // Only lines of kind "exact" are recovered and compared byte for byte; the others need only
    // appear in the tree.
    if (line.kind != "exact") continue;
    const std::string target = folder.File("out/" + std::to_string(it->second.recordNumber));
    ASSERT_EQ(engine.Recover(it->second, target, 0), 0);
    EXPECT_EQ(ReadFileBytes(target), ReadFileBytes(FixturePath("deepfat-src/" + line.source)));
  }
}

// A scan area that begins inside a larger disk: geometries, records and
// reads are relative to its first sector, and nothing in front of it is read.
TEST(DeepFatEngine, AreaInsideALargerDisk) {
  // Drives DeepFatScan and ScanLogStore directly, without the engine, so the scanned area can
  // start anywhere on the source.
  TempDir folder;
  constexpr uint64_t kBase = 2048;
  std::vector<uint8_t> disk(kBase * 512, 0xE5);  // in front of the area: bytes that look deleted
  const auto volume = ReadFileBytes(FixturePath("deepfat16-s4-noboot.img"));
  disk.insert(disk.end(), volume.begin(), volume.end());
  const DeepManifest manifest = ReadDeepManifest("deepfat16-s4");

  FatVolume target;
  // The FatVolume takes the whole disk as its source, with the volume placed at sector 2048; ready
  // is set by hand because no boot sector is parsed here.
  target.source.OpenMemory(disk);
  target.layout.bytesPerSector = 512;
  target.partitionStart = kBase;
  target.partitionSectors = volume.size() / 512;
  target.sourceSectors = target.source.TotalSectors();
  target.ready = true;
  ScanLogStore store;
  ASSERT_EQ(store.Open(folder.Path(), "area"), 0);
  DeepFatTarget area;
  area.source = &target.source;
  area.base = kBase;
  // The area covers sectors from kBase up to, but not including, kBase plus the volume's sector
  // count.
  area.end = kBase + volume.size() / 512;
  area.driveLetter = u'Z';
  DeepFatScan scan(area, store, folder.File(".area"));
  ASSERT_EQ(scan.ReadBootSector(), 0);
  // Only sectors inside the area are fed in: directory starts go to TakeDirectoryStart, other
  // directory sectors to TakeDirectorySector, and all other sectors are skipped.
  for (uint64_t sector = area.base; sector < area.end; ++sector) {
    const uint8_t* bytes = disk.data() + sector * 512;
    if (IsDirectoryStartSector(bytes, 512)) {
      ASSERT_EQ(scan.TakeDirectoryStart(bytes, sector), 0);
    } else if (IsDirectorySector(bytes, 512)) {
      ASSERT_EQ(scan.TakeDirectorySector(bytes, sector), 0);
    }
  }
  // Sector 5 lies in front of the area's base, so it is refused.
  EXPECT_EQ(scan.TakeDirectorySector(disk.data(), 5), kErrorInvalidParameter);
  ASSERT_EQ(scan.Finish(), 0);
  ASSERT_EQ(scan.Geometries().size(), 1u);
  // Here the geometry keeps base 2048 and a first data sector equal to the manifest's unshifted
  // value, unlike the whole-card test, where the engine's geometry counts from sector 0.
  EXPECT_EQ(scan.Geometries()[0].base, kBase);
  EXPECT_EQ(scan.Geometries()[0].firstDataSector, manifest.firstDataSector);

  bool recovered = false;
  // Record numbers run from 1 up to and including GetRecordCount.
  for (uint32_t number = 1; number <= store.GetRecordCount(); ++number) {
    FoundFileRecord record;
    ASSERT_EQ(store.ReadRecord(static_cast<int32_t>(number), record), 0);
    EXPECT_EQ(+record.driveLetter, +u'Z');
    if (record.isDirectory != 0) continue;
    // Files carry the area start as partitionStart, and their entry sectors are counted from the
    // start of the disk, so each is at least 2048.
    EXPECT_EQ(+record.partitionStart, kBase);
    EXPECT_GE(+record.entrySector, kBase);
    if (RecordName(record) != "IMG_0001.JPG") continue;
    // Contiguous order reads the clusters that follow the first one on the disk, which is enough
    // for this file to come back whole.
    FatRecordReader reader(target, FatClusterOrder::kContiguous);
    ASSERT_EQ(ExtractRecord(reader, FolderLister{}, record, folder.File("img.jpg"), 0, nullptr, nullptr), 0);
    EXPECT_EQ(ReadFileBytes(folder.File("img.jpg")), ReadFileBytes(FixturePath("deepfat-src/img1.jpg")));
    recovered = true;
  }
  EXPECT_TRUE(recovered);
}

TEST(DeepFatEngine, OpensAPartitionOfADriveByNumber) {
  // Attaching a loop device needs root; without it the test does not run.
  PICTORIX_REQUIRE_ROOT();
  TempDir folder;
  constexpr uint64_t kStart = 2048;
  std::vector<uint8_t> disk(kStart * 512, 0);
  const auto volume = ReadFileBytes(FixturePath("deepfat16-s4-noboot.img"));
  disk.insert(disk.end(), volume.begin(), volume.end());
  const std::string path = folder.File("disk.img");
  WriteFileBytes(path, disk);
  test::LoopDevice loop(path);
  if (loop.Path().empty()) GTEST_SKIP() << "cannot attach a loop device: " << loop.Error();
  // The loop device path is turned into a drive number, and a negative number means the path was
  // not recognised.
  const int drive = DriveNumberFromPath(loop.Path());
  ASSERT_GE(drive, 0);

  CProfessionalFatRecovery engine;
  const uint64_t sectors = volume.size() / 512;
  // Opens sectors 2048 onward of the drive, for the volume's length, and gives the records drive
  // letter Y.
  ASSERT_EQ(engine.OpenPartition(drive, kStart, sectors, u'Y'), 0);
  ASSERT_EQ(engine.BeginLog(""), 0);
  EXPECT_NE(engine.LogPath().find("Pro_Fat_2048_"), std::string::npos);
  ASSERT_EQ(engine.ReadStartBootSector(), 0);
  // The sweep gets the same start and length as the partition opened above.
  SweepImage(engine, path, kStart, sectors);
  ASSERT_EQ(engine.FinishScan(), 0);
  const auto found = CollectTree(engine);
  ASSERT_EQ(found.count("!ELDIR/!UB/!ested.txt"), 1u);
  EXPECT_EQ(+found.at("!hoto.jpg").driveLetter, +u'Y');
  // partitionStart repeats the start passed to OpenPartition.
  EXPECT_EQ(+found.at("!hoto.jpg").partitionStart, kStart);
  ASSERT_EQ(engine.Recover(found.at("!ELDIR/!UB/!ested.txt"), folder.File("n.txt"), 0), 0);
  EXPECT_EQ(ReadFileBytes(folder.File("n.txt")), ReadFileBytes(FixturePath("deepfat-src/nested.txt")));
}

}  // namespace
}  // namespace pictorix
