// The sweep hands sectors to the carver and FILE records to the deep NTFS
// engine in turn. The content check that the NTFS side runs on a found
// record (does the file's first sector fit its extension?) must neither
// change the carver's next continuation test nor depend on what the carver
// met last: one image of 512-byte sectors with a carve hit, the check of a
// FILE record's data, and the continuation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "carve/CFileTypeRecovery.h"
#include "disk/SectorSource.h"
#include "engine/ScanHistory.h"
#include "ntfs/ContentCheck.h"
#include "ntfs/NtfsVolume.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

constexpr uint32_t kSector = 512;

// `packets` transport-stream packets back to back (`prefix` bytes of
// timecode before each one, 4 for M2TS), the first carrying the program
// association table; `timecode` is the first packet's.
std::vector<uint8_t> Stream(size_t packets, size_t prefix, uint32_t timecode) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < packets; ++i) {
    const uint32_t time = timecode + static_cast<uint32_t>(i) * 300;
    for (size_t k = 0; k < prefix; ++k) bytes.push_back(static_cast<uint8_t>(time >> (8 * (prefix - 1 - k))));
    std::vector<uint8_t> packet(188, 0xFF);
    packet[0] = 0x47;
    packet[1] = i == 0 ? 0x40 : 0x01;
    packet[2] = 0x00;
    packet[3] = static_cast<uint8_t>(0x10 | (i & 0x0F));
    if (i == 0) {
      const uint8_t table[] = {0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0xC1, 0x00};
      std::copy(std::begin(table), std::end(table), packet.begin() + 4);
    }
    bytes.insert(bytes.end(), packet.begin(), packet.end());
  }
  return bytes;
}

struct Case {
  const char* what;
  std::vector<uint8_t> stream;      // laid at sector 0, zeros after it
  uint64_t continuation;            // a sector inside the stream that starts a packet
  const char* recordName;           // the found file whose data the check reads
  std::vector<uint8_t> recordData;  // its resident data
};

class CarvingState : public testing::TestWithParam<int> {};

std::vector<Case> Cases() {
  // 256 packets fill 94 sectors exactly; sector 47 starts packet 128.
  std::vector<uint8_t> ts = Stream(256, 0, 0);
  // An M2TS stream carved from a zero timecode; a camera's .mts file starts
  // wherever its clock stood.
  std::vector<uint8_t> mts = Stream(64, 4, 0);
  std::vector<uint8_t> clip = Stream(4, 4, 0x123456);
  return {
      {"transport stream, then a record claiming a .ts file", ts, 47, "movie.ts",
       std::vector<uint8_t>(ts.begin(), ts.begin() + kSector)},
      {"M2TS stream, then a record claiming an .mts file", mts, 0, "clip.mts", clip},
  };
}

TEST_P(CarvingState, TheContentCheckOfAFileRecordKeepsItsOwnState) {
  const Case c = Cases()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(c.what);
  ScanHistory::Instance().BeginJob();
  test::TempDir dir;
  std::vector<uint8_t> bytes = c.stream;
  bytes.resize((bytes.size() / kSector + 16) * kSector, 0);
  const std::string path = dir.File("raw.img");
  test::WriteFileBytes(path, bytes);

  CFileTypeRecovery carver;
  SectorSource source;
  ASSERT_EQ(carver.OpenImage(path, u'E'), kSuccess);
  ASSERT_EQ(source.OpenImageFile(path), kSuccess);
  uint64_t skip = 0;
  uint64_t found = 0;
  // The carve hit.
  ASSERT_EQ(carver.CarveHit(bytes.data(), kSector, CarveHitContext{0, &source, kSector, 0, source.TotalSectors(), -1},
                            skip, found),
            kSuccess);
  ASSERT_EQ(found, 1u);

  // The FILE record met next: its data checked against its name (the test
  // reads on from sector 0, where the same bytes lie).
  ntfs::NtfsVolume volume;
  ntfs::NtfsGeometry geometry;
  geometry.bytesPerSector = kSector;
  geometry.bytesPerCluster = 4096;
  geometry.bytesPerRecord = 1024;
  ASSERT_EQ(volume.OpenWithGeometry(&source, 0, source.TotalSectors(), geometry, nullptr), kSuccess);
  ntfs::FileData data;
  data.found = true;
  data.resident = true;
  data.residentBytes = c.recordData;
  EXPECT_EQ(ntfs::CheckFoundContent(volume, c.recordName, data, 0), 1)
      << "the file's own first bytes fit its extension, whatever the carver met before";

  // The continuation: part of the stream carved already, not a new file.
  if (c.continuation != 0) {
    const uint8_t* sector = bytes.data() + c.continuation * kSector;
    EXPECT_NE(
        carver.CarveHit(sector, kSector,
                        CarveHitContext{c.continuation, &source, kSector, 0, source.TotalSectors(), -1}, skip, found),
        kSuccess);
    EXPECT_EQ(found, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(HitRecordContinuation, CarvingState, testing::Values(0, 1));

}  // namespace
}  // namespace pictorix
