// The record-level pieces of the deep NTFS scan: the FILE-record test of the
// sweep, the cluster size a record tells, the default estimate by volume
// size, the log name, and the engine's answers before any scan.
#include <gtest/gtest.h>

#include <cstring>

#include "ntfs/CProfessionalNtfsRecovery.h"
#include "ntfs/DeepNtfsRecord.h"
#include "ntfs/NtfsTestSupport.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix::test {
namespace {

// A 1024-byte record (4096 when asked) with flags 1, one name under record 5 and one resident
// byte: the baseline each case starts from.
std::vector<uint8_t> FileRecord(size_t size = 1024) {
  return RecordBuilder(size, 1).FileName(5, "a.txt").ResidentData({'a'}).Build();
}

// Each case changes one NTFS header field or byte of a fresh record, or offers fewer bytes, and
// says whether the sweep's FILE test must still accept it. The offsets are the usual record-header
// ones: 0x04 update sequence offset, 0x06 its count, 0x14 first attribute, 0x18 bytes in use, 0x1C
// allocated size.
TEST(DeepNtfsRecord, IsFileRecordTakesWholeRecordsOnly) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    size_t length;  // bytes offered; 0 = the whole record
    bool accepted;
  };
  // A 1024-byte record has two 512-byte strides, so its update sequence holds 1 + 2 = 3 entries
  // and a count of 5 is refused. An array moved to 0x1FC would run to 0x202, past the first
  // stride's end at 0x200. A torn second stride is only seen when its bytes are offered, so with
  // 512 bytes the record passes.
  const std::vector<Case> cases = {
      {"a 1024-byte record", [](std::vector<uint8_t>&) {}, 0, true},
      {"only its first stride at hand", [](std::vector<uint8_t>&) {}, 512, true},
      {"less than one stride", [](std::vector<uint8_t>&) {}, 511, false},
      {"no signature", [](std::vector<uint8_t>& r) { r[0] = 'B'; }, 0, false},
      {"allocated size not a record size", [](std::vector<uint8_t>& r) { WriteLe32(r.data() + 0x1C, 1000); }, 0, false},
      {"allocated size too large", [](std::vector<uint8_t>& r) { WriteLe32(r.data() + 0x1C, 8192); }, 0, false},
      {"bytes in use beyond the record", [](std::vector<uint8_t>& r) { WriteLe32(r.data() + 0x18, 1025); }, 0, false},
      {"first attribute beyond bytes in use", [](std::vector<uint8_t>& r) { WriteLe16(r.data() + 0x14, 0x3F8); }, 0,
       false},
      {"first attribute inside the header", [](std::vector<uint8_t>& r) { WriteLe16(r.data() + 0x14, 0x30); }, 0,
       false},
      {"first stride torn", [](std::vector<uint8_t>& r) { r[0x1FE] ^= 1; }, 0, false},
      {"second stride torn", [](std::vector<uint8_t>& r) { r[0x3FE] ^= 1; }, 0, false},
      {"second stride torn, not at hand", [](std::vector<uint8_t>& r) { r[0x3FE] ^= 1; }, 512, true},
      {"update sequence array too long", [](std::vector<uint8_t>& r) { WriteLe16(r.data() + 0x06, 5); }, 0, false},
      {"update sequence array past the stride", [](std::vector<uint8_t>& r) { WriteLe16(r.data() + 0x04, 0x1FC); }, 0,
       false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> record = FileRecord();
    c.change(record);
    // A case length of 0 stands for the whole record's size.
    EXPECT_EQ(CProfessionalNtfsRecovery::IsFileRecord(record.data(), c.length == 0 ? record.size() : c.length),
              c.accepted)
        << c.what;
  }
  EXPECT_FALSE(CProfessionalNtfsRecovery::IsFileRecord(nullptr, 1024));
  const std::vector<uint8_t> big = FileRecord(4096);
  // 4096 is accepted as an allocated size, while the 8192 case above is refused.
  EXPECT_TRUE(CProfessionalNtfsRecovery::IsFileRecord(big.data(), big.size()));
  // As the 512-byte case shows for 1024-byte records, a prefix of whole strides is enough to pass.
  EXPECT_TRUE(CProfessionalNtfsRecovery::IsFileRecord(big.data(), 1024));  // a 4 KiB record seen through 1 KiB
  const std::vector<uint8_t> zeros(1024, 0);
  // All-zero sectors lack the FILE signature and are refused.
  EXPECT_FALSE(CProfessionalNtfsRecovery::IsFileRecord(zeros.data(), zeros.size()));
}

// The expected cluster size is allocated bytes over the clusters the runs cover: 8192 / 2 = 4096
// here, and (4 × 2048) / (1 + 3) = 2048 for the sparse record. A result of 0 means the record
// gives no answer.
TEST(DeepNtfsRecord, ClusterSizeFromTheRecordsData) {
  // 8192 bytes allocated in 2 clusters: 4096-byte clusters.
  auto record = RecordBuilder(1024, 1).FileName(5, "b.bin").NonResidentData(Pairs({{2, 300}}), 8192).BuildPlain();
  EXPECT_EQ(ntfs::ClusterBytesFromRecord(record.data(), record.size()), 4096u);
  ntfs::FirstDataExtent extent;
  ASSERT_TRUE(ntfs::ReadFirstDataExtent(record.data(), record.size(), extent));
  EXPECT_TRUE(extent.firstRunPlaced);
  // Pairs take a cluster count and a cluster number, so the first run starts at cluster 300.
  EXPECT_EQ(extent.firstCluster, 300);
  // Sparse runs count as clusters of the attribute.
  record = RecordBuilder(1024, 1)
               .FileName(5, "s.bin")
               .NonResidentData(Pairs({{1, 40}, {3, INT64_MIN}}), 4 * 2048)
               .BuildPlain();
  EXPECT_EQ(ntfs::ClusterBytesFromRecord(record.data(), record.size()), 2048u);
  // Nothing to tell: resident data, an uneven or absurd quotient, an
  // attribute list (the runs may be part of the data only).
  record = RecordBuilder(1024, 1).FileName(5, "r.txt").ResidentData({'x'}).BuildPlain();
  EXPECT_EQ(ntfs::ClusterBytesFromRecord(record.data(), record.size()), 0u);
  // 4096 bytes over 3 clusters leaves a remainder, so the answer is 0.
  record = RecordBuilder(1024, 1).FileName(5, "u.bin").NonResidentData(Pairs({{3, 300}}), 4096).BuildPlain();
  EXPECT_EQ(ntfs::ClusterBytesFromRecord(record.data(), record.size()), 0u);
  // 256 bytes in one cluster is a quotient the function rejects.
  record = RecordBuilder(1024, 1).FileName(5, "h.bin").NonResidentData(Pairs({{1, 300}}), 256).BuildPlain();
  EXPECT_EQ(ntfs::ClusterBytesFromRecord(record.data(), record.size()), 0u);
  // An attribute list naming type 0x80 makes the answer 0, though the runs alone would give 4096.
  record = RecordBuilder(1024, 1)
               .ResidentAttributeList(ListEntry(0x80, 9, 0))
               .FileName(5, "l.bin")
               .NonResidentData(Pairs({{2, 300}}), 8192)
               .BuildPlain();
  EXPECT_EQ(ntfs::ClusterBytesFromRecord(record.data(), record.size()), 0u);
}

// The cases line up by sector count rather than bytes. 7 MiB in 512-byte sectors and 56 MiB in
// 4096-byte sectors are both 14336 sectors, and both give 8; one more 512-byte sector gives 1.
// 5000 MiB in 4096-byte sectors is 1,280,000 sectors, between the 512 MiB (1,048,576) and 1024 MiB
// (2,097,152) cases, and gets 2 like them. An empty volume falls in the smallest band and gets 8.
TEST(DeepNtfsRecord, DefaultEstimateByVolumeSize) {
  constexpr uint64_t kMiB = 1024 * 1024;
  struct Case {
    uint64_t bytes;
    uint32_t sectorSize;
    int sectorsPerCluster;
  };
  const Case cases[] = {
      {7 * kMiB, 512, 8},        {7 * kMiB + 512, 512, 1}, {300 * kMiB, 512, 1},      {512 * kMiB, 512, 1},
      {513 * kMiB, 512, 2},      {1024 * kMiB, 512, 2},    {2048 * kMiB, 512, 4},     {3000 * kMiB, 512, 8},
      {56 * kMiB, 4096, 8},      {100 * kMiB, 4096, 1},    {5000 * kMiB, 4096, 2},    {0, 512, 8},
  };
  for (const Case& c : cases) {
    // The function takes a sector count, so bytes are divided by the sector size first.
    EXPECT_EQ(ntfs::DefaultSectorsPerCluster(c.bytes / c.sectorSize, c.sectorSize), c.sectorsPerCluster)
        << c.bytes << " bytes in " << c.sectorSize << "-byte sectors";
  }
}

TEST(DeepNtfsRecord, NamesOfTheLogAndOfMft) {
  CalendarTime time;
  time.year = 2016;
  time.month = 3;
  time.day = 1;
  time.hour = 9;
  time.minute = 45;
  // The year, month, day, hour and minute follow the number with no zero padding.
  EXPECT_EQ(CProfessionalNtfsRecovery::NewLogName(63, time), "Pro_Ntfs_63_201631945");
  time.minute = 5;
  // The minute alone is kept two characters wide, padded with a space: minute 5 ends the name with
  // " 5".
  EXPECT_EQ(CProfessionalNtfsRecovery::NewLogName(2048, time), "Pro_Ntfs_2048_2016319 5");
  // Only the exact name $MFT matches, in any letter case.
  EXPECT_TRUE(ntfs::IsMftName("$MFT"));
  EXPECT_TRUE(ntfs::IsMftName("$mft"));
  EXPECT_FALSE(ntfs::IsMftName("$MFTMirr"));
  EXPECT_FALSE(ntfs::IsMftName("MFT"));
}

// Before OpenImage, each call answers without a volume. Browsing a null parent with count 0
// succeeds with nothing, a nonzero count with a null parent is refused, and calls that need a scan
// or a volume fail.
TEST(DeepNtfsRecord, AnswersBeforeAnyScan) {
  CProfessionalNtfsRecovery engine;
  EXPECT_EQ(engine.GetRecordCount(), 0u);
  RecordList list;
  EXPECT_EQ(engine.ListChildren(nullptr, 1, list), kErrorInvalidParameter);
  EXPECT_EQ(engine.ListChildren(nullptr, 0, list), 0);
  int count = -1;
  EXPECT_EQ(engine.CountFiles(nullptr, 0, count), 0);
  EXPECT_EQ(count, 0);
  const std::vector<uint8_t> record = FileRecord();
  EXPECT_EQ(engine.ProcessCandidate(record.data(), record.size(), 100), kErrorInvalidParameter);
  EXPECT_EQ(engine.FinishScan(), kErrorInvalidParameter);
  FoundFileRecord found{};
  std::string path = "x";
  // GetFullPath fails, but still empties the output string.
  EXPECT_EQ(engine.GetFullPath(found, path), kErrorInvalidParameter);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(engine.SearchByExtensions("txt", list), 0);
  uint64_t sector = 0;
  EXPECT_FALSE(engine.FirstDataSector(found, sector));
  EXPECT_NE(engine.Recover(found, "/nonexistent/out", 0), 0);
  EXPECT_NE(engine.BeginLog(""), 0);  // not opened
  // A missing image reports the open error, and nothing works on it.
  EXPECT_NE(engine.OpenImage("/nonexistent/image.img", u'Z'), 0);
  EXPECT_NE(engine.BeginLog(""), 0);
}

}  // namespace
}  // namespace pictorix::test
