// The carving engine: what CarveHit records and how far it lets the scan
// skip, cancels, scan logs and their reuse, listing, searching, recovery
// and preview.
#include "carve/CFileTypeRecovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CarveEngineSupport.h"
#include "CarveTestSupport.h"
#include "engine/ScanHistory.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// An image of `sectors` zero sectors with `file` laid at `sector`.
std::string ImageWith(const test::TempDir& dir, const std::string& name, const std::vector<uint8_t>& file,
                      uint64_t sector, uint64_t sectors) {
  // The file must fit inside the image, so sector*512 plus its size must not exceed sectors*512.
  // Every other byte stays zero, which no carving test accepts as a file start.
  std::vector<uint8_t> bytes(sectors * 512, 0);
  std::copy(file.begin(), file.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sector * 512));
  const std::string path = dir.File(name);
  test::WriteFileBytes(path, bytes);
  return path;
}

// Reads the whole image on each call and slices out a single sector. For example, sector 3 with
// the default size of 512 gives bytes 1536 to 2047. The sector must lie wholly inside the file.
std::vector<uint8_t> SectorOf(const std::string& path, uint64_t sector, uint32_t sectorSize = 512) {
  const std::vector<uint8_t> bytes = test::ReadFileBytes(path);
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(sector * sectorSize),
                              bytes.begin() + static_cast<std::ptrdiff_t>((sector + 1) * sectorSize));
}

// Each test begins a ScanHistory job before it runs. The scan-log test later checks the engine's
// log path against that job's folder.
class FileTypeRecoveryTest : public testing::Test {
 protected:
  void SetUp() override { ScanHistory::Instance().BeginJob(); }

  // Opens the engine and a source on `path` and offers sector `sector`.
  int Carve(const std::string& path, uint64_t sector, uint64_t& skip, uint64_t& found) {
    // Both the engine and the separate source are opened on the same image file. If either open
    // fails, the method returns -1, so a caller that expects kSuccess sees a failure.
    if (engine_.OpenImage(path, u'E') != kSuccess) return -1;
    if (source_.OpenImageFile(path) != kSuccess) return -1;
    // `skip` and `found` are in-out arguments. The tests show that `found` goes up by one when a
    // record is added, and that both keep their values when CarveHit rejects the sector.
    const std::vector<uint8_t> bytes = SectorOf(path, sector);
    return engine_.CarveHit(bytes.data(), bytes.size(),
                            CarveHitContext{sector, &source_, 512, 0, source_.TotalSectors(), -1}, skip, found);
  }

  FoundFileRecord OnlyRecord() {
    // Lists the carving root (a null parent) and expects exactly one record. If the list is empty
    // it returns a zeroed record, so the failing test can go on without indexing an empty list.
    RecordList records;
    EXPECT_EQ(engine_.ListChildren(nullptr, 0, records), kSuccess);
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? FoundFileRecord{} : records[0];
  }

  // `dir_` holds every image and output file. `source_` stays open after Carve, so later CarveHit
  // calls in the same test can reuse it.
  test::TempDir dir_;
  CFileTypeRecovery engine_;
  SectorSource source_;
};

TEST_F(FileTypeRecoveryTest, AFreshEngineHasNothing) {
  EXPECT_EQ(engine_.GetRecordCount(), 0u);
  RecordList records;
  EXPECT_EQ(engine_.ListChildren(nullptr, 0, records), kSuccess);
  EXPECT_TRUE(records.empty());
  int count = -1;
  EXPECT_EQ(engine_.CountFiles(nullptr, 0, count), kSuccess);
  EXPECT_EQ(count, 0);
  // A null search callback is refused.
  EXPECT_EQ(engine_.SetSearchCallback(nullptr, nullptr), kErrorInvalidParameter);
  // With no records, the extension search returns 0.
  EXPECT_EQ(engine_.SearchByExtensions("*.jpg|", records), 0);
  FoundFileRecord record{};
  // A zeroed record cannot be recovered.
  EXPECT_NE(engine_.Recover(record, dir_.File("x.jpg"), 0), kSuccess);
  // Without a scan log nothing can be recorded.
  const std::vector<uint8_t> jpeg = test::PaddedToSectors(test::MediaBytes("jfif.jpg"));
  // No OpenImage has run, so even a valid JPEG sector is rejected. `found` stays at 0.
  uint64_t skip = 1, found = 0;
  EXPECT_EQ(engine_.CarveHit(jpeg.data(), 512, CarveHitContext{0, nullptr, 512, 0, 1, -1}, skip, found),
            kErrorInvalidParameter);
  EXPECT_EQ(found, 0u);
}

TEST_F(FileTypeRecoveryTest, ASectorThatStartsNoCarvableFileRecordsNothing) {
  // A gzip archive is laid at sector 3 of an 8-sector image; it starts no carvable file.
  const std::string path = ImageWith(dir_, "gz.img", test::MediaBytes("archive.gz"), 3, 8);
  // The values 42 and 7 are sentinels. Their surviving unchanged shows that a rejected hit writes
  // neither output.
  uint64_t skip = 42, found = 7;
  EXPECT_EQ(Carve(path, 3, skip, found), kErrorInvalidParameter);
  EXPECT_EQ(skip, 42u);
  EXPECT_EQ(found, 7u);
  EXPECT_EQ(engine_.GetRecordCount(), 0u);
  // An all-zero sector, a sector size of zero and a null buffer are each refused, even with an
  // open source.
  const std::vector<uint8_t> zeros(512, 0);
  EXPECT_EQ(engine_.CarveHit(zeros.data(), 512, CarveHitContext{0, &source_, 512, 0, 8, -1}, skip, found),
            kErrorInvalidParameter);
  EXPECT_EQ(engine_.CarveHit(zeros.data(), 512, CarveHitContext{0, &source_, 0, 0, 8, -1}, skip, found),
            kErrorInvalidParameter);
  EXPECT_EQ(engine_.CarveHit(nullptr, 512, CarveHitContext{0, &source_, 512, 0, 8, -1}, skip, found),
            kErrorInvalidParameter);
}

TEST_F(FileTypeRecoveryTest, AJpegIsNamedAfterItsSectorAndSkippedWhole) {
  const std::vector<uint8_t> jpeg = test::MediaBytes("jfif.jpg");
  const std::string path = ImageWith(dir_, "jpeg.img", jpeg, 700, 720);
  uint64_t skip = 1, found = 4;
  ASSERT_EQ(Carve(path, 700, skip, found), kSuccess);
  // For a JPEG the whole file is skipped, rounded up to whole sectors. For example, a 1000-byte
  // file gives (1000+511)/512 = 2 sectors.
  EXPECT_EQ(skip, (jpeg.size() + 511) / 512);
  // `found` goes from 4 to 5, which shows it counts on from the caller's value rather than
  // starting from zero.
  EXPECT_EQ(found, 5u);
  const FoundFileRecord record = OnlyRecord();
  // The name is the start sector plus the extension. This is the first record in the log, so its
  // recordNumber is 1.
  EXPECT_EQ(RecordName(record), "700.jpg");
  EXPECT_EQ(uint64_t{record.size}, jpeg.size());
  EXPECT_EQ(uint64_t{record.entrySector}, 700u);
  EXPECT_EQ(int32_t{record.recordNumber}, 1);
  EXPECT_EQ(int32_t{record.entryKey}, 0);
  EXPECT_EQ(int32_t{record.clusterSize}, -1);
  EXPECT_EQ(int32_t{record.sourceKind}, kSourceCarved);
  EXPECT_EQ(int32_t{record.isDirectory}, 0);
  EXPECT_EQ(int32_t{record.deleted}, 0);
  EXPECT_EQ(int32_t{record.intact}, 1);
  EXPECT_EQ(uint16_t{record.driveLetter}, u'E');
  EXPECT_EQ(uint64_t{record.partitionStart}, 0u);
  EXPECT_EQ(uint64_t{record.firstDataSector}, 0u);
  EXPECT_EQ(uint64_t{record.created} | uint64_t{record.lastAccess} | uint64_t{record.lastWrite}, 0u);
}

TEST_F(FileTypeRecoveryTest, AnAviIsNamedAfterItsSectorAndTheScanGoesOnInsideIt) {
  const std::vector<uint8_t> avi = test::MediaBytes("video.avi");
  const std::string path = ImageWith(dir_, "avi.img", avi, 700, 780);
  uint64_t skip = 1, found = 0;
  ASSERT_EQ(Carve(path, 700, skip, found), kSuccess);
  // Unlike the JPEG, the AVI returns a skip of 1, so the scan goes on at the next sector. The
  // record still spans the whole file.
  EXPECT_EQ(skip, 1u);
  const FoundFileRecord record = OnlyRecord();
  EXPECT_EQ(RecordName(record), "700.avi");
  EXPECT_EQ(uint64_t{record.size}, avi.size());
}

// The context is an int counter that rises with each progress report. The second report returns
// kUserCancel; the other arguments are ignored.
int CancelOnSecondReport(void* context, int, int, int, uint64_t, uint64_t, uint64_t, int) {
  return ++*static_cast<int*>(context) >= 2 ? kUserCancel : 0;
}

TEST_F(FileTypeRecoveryTest, ACancelWhileAFileIsSizedLeavesNoRecord) {
  // An MXF header whose first packet states no usable length, followed by
  // 2 MiB that no test recognises: the file is read on block after block.
  test::RawImage image(512, 99);
  const std::vector<uint8_t> mxf = test::MediaBytes("video.mxf");
  std::vector<uint8_t> header(mxf.begin(), mxf.begin() + 512);
  // Bytes 16 to 24 of the MXF header are overwritten: 0x88 followed by eight 0xFF bytes.
  std::fill_n(header.begin() + 16, 9, uint8_t{0xFF});
  header[16] = 0x88;
  image.AddFile(header);
  // Adds 4096 random sectors after the one-sector header, so the image holds 4097 sectors (2 MiB
  // plus 512 bytes).
  image.AddRandom(4096);
  const std::string path = dir_.File("long.img");
  test::WriteFileBytes(path, image.Bytes());
  int reports = 0;
  engine_.SetCallbacks(CancelOnSecondReport, nullptr, &reports, 90);
  uint64_t skip = 1, found = 3;
  // The cancel from the second report reaches the caller as kUserCancel. `skip` and `found` keep
  // their input values, and no partial record is kept.
  EXPECT_EQ(Carve(path, 0, skip, found), kUserCancel);
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(skip, 1u);
  EXPECT_EQ(found, 3u);
  EXPECT_EQ(engine_.GetRecordCount(), 0u);
  RecordList records;
  EXPECT_EQ(engine_.ListChildren(nullptr, 0, records), kSuccess);
  EXPECT_TRUE(records.empty());

  // Without the cancel the same sector is carved up to the end of the image.
  engine_.SetCallbacks(nullptr, nullptr, nullptr, 90);
  const std::vector<uint8_t> first = SectorOf(path, 0);
  // The context states 4097 total sectors, so the read stops at the end of the image. This gives a
  // skip of 4097 and a size of 4097*512 = 2,097,664 bytes.
  EXPECT_EQ(engine_.CarveHit(first.data(), 512, CarveHitContext{0, &source_, 512, 0, 4097, -1}, skip, found), kSuccess);
  EXPECT_EQ(skip, 4097u);
  EXPECT_EQ(uint64_t{OnlyRecord().size}, 4097u * 512);
}

TEST_F(FileTypeRecoveryTest, OnlyTheCarvingRootHasChildren) {
  const std::string path = ImageWith(dir_, "jpeg.img", test::MediaBytes("jfif.jpg"), 2, 8);
  uint64_t skip = 1, found = 0;
  ASSERT_EQ(Carve(path, 2, skip, found), kSuccess);
  const FoundFileRecord record = OnlyRecord();
  RecordList records;
  // A carved record has no children.
  EXPECT_EQ(engine_.ListChildren(&record, 0, records), kSuccess);
  EXPECT_TRUE(records.empty());
  // The root with a non-zero second argument also lists nothing, and counting files from the
  // record finds none.
  EXPECT_EQ(engine_.ListChildren(nullptr, 1, records), kSuccess);
  EXPECT_TRUE(records.empty());
  int count = 0;
  EXPECT_EQ(engine_.CountFiles(nullptr, 0, count), kSuccess);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(engine_.CountFiles(&record, 1, count), kSuccess);
  EXPECT_EQ(count, 0);
  // Starting from "x" shows that GetFullPath writes the empty folder rather than leaving its
  // argument untouched.
  std::string folder = "x";
  EXPECT_EQ(engine_.GetFullPath(record, folder), kSuccess);
  EXPECT_EQ(folder, "");
}

int CountSearchReports(void* context, int, int) {
  ++*static_cast<int*>(context);
  return 0;
}

TEST_F(FileTypeRecoveryTest, ScanLogIsNamedKeptAndContinuedByAttach) {
  test::RawImage image;
  // The layout is two zero sectors, the JPEG, a zero sector, the PNG, a zero sector, then the WAV.
  // Each AddFile returns the sector where its file starts.
  image.AddZeros(2);
  const uint64_t jpegAt = image.AddFile(test::MediaBytes("jfif.jpg"));
  image.AddZeros(1);
  const uint64_t pngAt = image.AddFile(test::MediaBytes("picture.png"));
  image.AddZeros(1);
  const uint64_t wavAt = image.AddFile(test::MediaBytes("sound.wav"));
  const std::string path = dir_.File("card.img");
  test::WriteFileBytes(path, image.Bytes());

  std::string logName;
  {
    CFileTypeRecovery first;
    ASSERT_EQ(first.OpenImage(path, u'F'), kSuccess);
    const std::string log = first.LogPath();
    logName = log.substr(log.rfind('/') + 1);
    // The log name must begin with "File_Type_0_" and must lie in the folder of the job begun in
    // SetUp.
    EXPECT_EQ(logName.rfind("File_Type_0_", 0), 0u) << logName;
    EXPECT_EQ(log, ScanHistory::Instance().GetJobFolder() + logName);
    SectorSource source;
    ASSERT_EQ(source.OpenImageFile(path), kSuccess);
    uint64_t skip = 1, found = 0;
    std::vector<uint8_t> sector = SectorOf(path, jpegAt);
    ASSERT_EQ(first.CarveHit(sector.data(), 512, CarveHitContext{jpegAt, &source, 512, 0, 1, -1}, skip, found),
              kSuccess);
    sector = SectorOf(path, pngAt);
    ASSERT_EQ(first.CarveHit(sector.data(), 512, CarveHitContext{pngAt, &source, 512, 0, 1, -1}, skip, found),
              kSuccess);
  }
  // A continued scan: the log keeps its records and new ones follow them.
  ASSERT_EQ(engine_.AttachToImage(logName, u'F', path, 512), kSuccess);
  EXPECT_EQ(engine_.GetRecordCount(), 2u);
  ASSERT_EQ(source_.OpenImageFile(path), kSuccess);
  // `found` starts at 2, the count carried over, so the WAV makes 3 and becomes record number 3
  // after the reloaded ones.
  uint64_t skip = 1, found = 2;
  const std::vector<uint8_t> sector = SectorOf(path, wavAt);
  ASSERT_EQ(engine_.CarveHit(sector.data(), 512, CarveHitContext{wavAt, &source_, 512, 0, 1, -1}, skip, found),
            kSuccess);
  EXPECT_EQ(found, 3u);
  RecordList records;
  ASSERT_EQ(engine_.ListChildren(nullptr, 0, records), kSuccess);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(RecordName(records[2]), test::CarvedName(wavAt, "wav"));
  EXPECT_EQ(int32_t{records[2].recordNumber}, 3);

  int reports = 0;
  EXPECT_EQ(engine_.SetSearchCallback(CountSearchReports, &reports), kSuccess);
  // Filters by a '|'-separated list of patterns. The result holds the JPEG and the WAV in record
  // order, skips the PNG, and calls the search callback at least once.
  EXPECT_EQ(engine_.SearchByExtensions("*.jpg|*.wav|", records), 1);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(RecordName(records[0]), test::CarvedName(jpegAt, "jpg"));
  EXPECT_EQ(RecordName(records[1]), test::CarvedName(wavAt, "wav"));
  EXPECT_GT(reports, 0);

  // A new open starts a new log beside the old one.
  ASSERT_EQ(engine_.OpenImage(path, u'F'), kSuccess);
  // A fresh open empties the record list and writes under a log name different from the attached
  // one.
  EXPECT_EQ(engine_.GetRecordCount(), 0u);
  EXPECT_NE(engine_.LogPath().substr(engine_.LogPath().rfind('/') + 1), logName);
}

// Collects each extract report's percent and status. `cancelAt` is the 1-based report at which the
// callback cancels; at -1 it never cancels.
struct ExtractLog {
  std::vector<int> percents;
  std::vector<int> statuses;
  int cancelAt = -1;
};

int RecordExtract(void* context, int percent, int hundred, int status, const std::string&) {
  auto* log = static_cast<ExtractLog*>(context);
  // The total passed with each report is always 100.
  EXPECT_EQ(hundred, 100);
  log->percents.push_back(percent);
  log->statuses.push_back(status);
  return static_cast<int>(log->percents.size()) == log->cancelAt ? kUserCancel : 0;
}

// Builds a carved record by hand with only a name, a kind, a start sector and a size set. Recover
// and ExtractForPreview read the sectors from the opened image.
FoundFileRecord CarvedRecord(const std::string& name, uint64_t sector, uint64_t size) {
  FoundFileRecord record{};
  SetRecordName(record, name);
  record.sourceKind = kSourceCarved;
  record.entrySector = sector;
  record.size = size;
  return record;
}

TEST_F(FileTypeRecoveryTest, RecoverWritesExactlyTheSizeOverAnyOlderFile) {
  test::RawImage image(512, 5);
  image.AddRandom(400);
  const std::string path = dir_.File("random.img");
  test::WriteFileBytes(path, image.Bytes());
  ASSERT_EQ(engine_.OpenImage(path, u'G'), kSuccess);
  ExtractLog log;
  engine_.SetCallbacks(nullptr, RecordExtract, &log, 100);

  // 150000 bytes is 292 whole sectors plus 496 bytes, copied from offset 5120.
  const uint64_t size = 150000;  // not whole sectors, more than two copy blocks
  const FoundFileRecord record = CarvedRecord("10.jpg", 10, size);
  // The nested folders do not exist yet; a successful recovery therefore has to create them.
  const std::string destination = dir_.File("new/folder/10.jpg");
  ASSERT_EQ(engine_.Recover(record, destination, 1), kSuccess);
  std::vector<uint8_t> expected(image.Bytes().begin() + 10 * 512, image.Bytes().begin() + 10 * 512 + size);
  EXPECT_EQ(test::ReadFileBytes(destination), expected);
  ASSERT_FALSE(log.percents.empty());
  EXPECT_EQ(log.percents.back(), 100);

  // A longer file at the destination is replaced, not overwritten in part.
  test::WriteFileBytes(destination, std::vector<uint8_t>(400000, 0xEE));
  ASSERT_EQ(engine_.Recover(record, destination, 1), kSuccess);
  EXPECT_EQ(test::ReadFileBytes(destination), expected);

  // A record past the end of the target: a read fault, reported once more at 100.
  log = ExtractLog{};
  // The 400-sector image ends before sector 399 plus 8 sectors.
  EXPECT_EQ(engine_.Recover(CarvedRecord("399.jpg", 399, 4096), dir_.File("out/399.jpg"), 1), kErrorReadFault);
  ASSERT_FALSE(log.statuses.empty());
  EXPECT_EQ(log.statuses.back(), kErrorReadFault);

  // A cancel stops the copy.
  log = ExtractLog{};
  // Cancelling on the first report leaves exactly one report behind.
  log.cancelAt = 1;
  EXPECT_EQ(engine_.Recover(record, dir_.File("out/cancelled.jpg"), 1), kUserCancel);
  EXPECT_EQ(log.percents.size(), 1u);

  // An empty record gives an empty file.
  EXPECT_EQ(engine_.Recover(CarvedRecord("1.bmp", 1, 0), dir_.File("out/1.bmp"), 1), kSuccess);
  EXPECT_TRUE(test::ReadFileBytes(dir_.File("out/1.bmp")).empty());
}

int CountPreview(void* context, int, int) {
  ++*static_cast<int*>(context);
  return 0;
}

TEST_F(FileTypeRecoveryTest, PreviewGoesToTheTemporaryFileOfItsKindOrToMemory) {
  test::RawImage image(512, 6);
  image.AddRandom(40);
  const std::string path = dir_.File("random.img");
  test::WriteFileBytes(path, image.Bytes());
  ASSERT_EQ(engine_.OpenImage(path, u'G'), kSuccess);
  const std::string folder = ScanHistory::DefaultScanLogFolder();
  const std::vector<uint8_t> expected(image.Bytes().begin() + 512, image.Bytes().begin() + 512 + 1000);

  struct Case {
    const char* name;
    const char* file;  // preview file, or "" for memory
  };
  // The .mp3 and .ts previews go to tmp.avi, the .png goes to tmp.jpg, and the unknown .xyz goes
  // to memory. Each reads 1000 bytes from sector 1.
  for (const Case& c : {Case{"99.mp3", "tmp.avi"}, Case{"99.ts", "tmp.avi"}, Case{"99.png", "tmp.jpg"},
                        Case{"99.xyz", ""}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer(600, 0);
    uint32_t byteCount = static_cast<uint32_t>(buffer.size());
    std::string filePath;
    int reports = 0;
    ASSERT_EQ(engine_.ExtractForPreview(CarvedRecord(c.name, 1, 1000), filePath, buffer.data(), byteCount,
                                        CountPreview, &reports),
              kSuccess);
    EXPECT_GT(reports, 0);
    if (*c.file != '\0') {
      EXPECT_EQ(filePath, JoinPath(folder, c.file));
      EXPECT_EQ(test::ReadFileBytes(filePath), expected);
      // When a preview file is written, byteCount is set to 0.
      EXPECT_EQ(byteCount, 0u);
    } else {
      EXPECT_EQ(filePath, "");
      // In memory the 1000 bytes are cut to the 600-byte buffer.
      ASSERT_EQ(byteCount, 600u);  // at most the buffer's size
      EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin()));
    }
  }
  // A failed read leaves no preview file behind.
  std::string filePath;
  uint32_t byteCount = 0;
  // The 40-sector image ends before sector 39 plus 8 sectors.
  EXPECT_EQ(engine_.ExtractForPreview(CarvedRecord("39.jpg", 39, 4096), filePath, nullptr, byteCount, nullptr,
                                      nullptr),
            kErrorReadFault);
  EXPECT_EQ(filePath, "");
  // tmp.jpg was written by the .png case, so its absence shows that the failed read removed it.
  EXPECT_FALSE(PathExists(JoinPath(folder, "tmp.jpg")));
}

TEST_F(FileTypeRecoveryTest, SectorsOfFourKibibytes) {
  // A 4096-byte-sector target: sector numbers, skips and recovery count in its sectors.
  const std::vector<uint8_t> jpeg = test::MediaBytes("jfif.jpg");
  // The JPEG sits at 4 KiB sector 5, byte offset 20480, in a 16-sector image.
  std::vector<uint8_t> bytes(16 * 4096, 0);
  std::copy(jpeg.begin(), jpeg.end(), bytes.begin() + 5 * 4096);
  const std::string path = dir_.File("4k.img");
  test::WriteFileBytes(path, bytes);
  ASSERT_EQ(engine_.AttachToImage("", u'H', path, 4096), kSuccess);
  ASSERT_EQ(source_.OpenImageFile(path), kSuccess);
  const test::WalkResult walk = test::WalkImage(engine_, source_, 4096);
  // The walk hits only sector 5, and the record is named after that 4 KiB sector number rather
  // than a 512-byte one.
  EXPECT_EQ(walk.hits, std::vector<uint64_t>{5});
  const FoundFileRecord record = OnlyRecord();
  EXPECT_EQ(RecordName(record), "5.jpg");
  EXPECT_EQ(uint64_t{record.size}, jpeg.size());
  ASSERT_EQ(engine_.Recover(record, dir_.File("5.jpg"), 0), kSuccess);
  EXPECT_EQ(test::ReadFileBytes(dir_.File("5.jpg")), jpeg);
}

}  // namespace
}  // namespace pictorix
