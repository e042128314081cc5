/*
 * Checks how SectorSource reads sectors from an image file, a physical drive or an attached
 * ByteReader. Bounds are checked in bytes against the target's size, and odd-sized images count
 * only whole 512-byte sectors. The tests also cover the error codes for a missing or closed
 * target, the splitting of large reads into chunks of at most 64 KiB, 64-bit offsets and read-only
 * opening. RecordingReader, attached in place of a file, logs each read's length and offset and
 * can deliver less data than asked. The loop-device test needs root and skips when no loop device
 * can be attached.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "disk/SectorSource.h"
#include "platform/DriveMap.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::TempDir;

// Bytes where every 512-byte sector starts with its own number.
std::vector<uint8_t> NumberedSectors(size_t sectors) {
  std::vector<uint8_t> bytes(sectors * 512);
  for (size_t s = 0; s < sectors; ++s) {
    // The byte value wraps to 8 bits, so sector s begins with (s*7)&0xFF; sector 6 begins with 42,
    // which the bounds test checks.
    for (size_t i = 0; i < 512; ++i) bytes[s * 512 + i] = static_cast<uint8_t>(s * 7 + i);
  }
  return bytes;
}

// Records every read the source makes; can deliver fewer bytes than it claims.
class RecordingReader : public ByteReader {
 public:
  // The two vectors belong to the test and must outlive the reader; available is the number of
  // bytes that really exist.
  RecordingReader(std::vector<size_t>* lengths, std::vector<uint64_t>* offsets, uint64_t available)
      : lengths_(lengths), offsets_(offsets), available_(available) {}
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    lengths_->push_back(length);
    offsets_->push_back(offset);
    // With available = 300*512+256 = 153856, a 65536-byte read at offset 131072 gets 22784 bytes:
    // 44 whole sectors and a half.
    got = offset >= available_ ? 0 : static_cast<size_t>(std::min<uint64_t>(length, available_ - offset));
    std::memset(buffer, 0xAB, got);
    return kSuccess;
  }

 private:
  std::vector<size_t>* lengths_;
  std::vector<uint64_t>* offsets_;
  uint64_t available_;
};

TEST(SectorSource, BoundsAreCheckedAgainstTheTarget) {
  TempDir dir;
  test::WriteFileBytes(dir.File("disk.img"), NumberedSectors(8));
  SectorSource source;
  ASSERT_EQ(source.OpenImageFile(dir.File("disk.img")), kSuccess);
  EXPECT_EQ(source.TotalSectors(), 8u);

  std::vector<uint8_t> buffer(8 * 512);
  // got starts at 99 so that the test can see each call overwrite it, including the reset to 0 on
  // a rejected request.
  uint32_t got = 99;
  EXPECT_EQ(source.ReadSectors(buffer.data(), 2, 6, 512, got), kSuccess);  // ends on the last sector
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(buffer[0], static_cast<uint8_t>(6 * 7));
  // Sectors 6 to 8 would run one past the eight-sector end.
  EXPECT_EQ(source.ReadSectors(buffer.data(), 3, 6, 512, got), kErrorInvalidParameter);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(source.ReadSectors(buffer.data(), 1, 8, 512, got), kErrorInvalidParameter);
  // A start near 2^64 must not wrap around the bound.
  EXPECT_EQ(source.ReadSectors(buffer.data(), 2, UINT64_MAX, 512, got), kErrorInvalidParameter);
  EXPECT_EQ(source.ReadSectors(nullptr, 1, 0, 512, got), kErrorInvalidParameter);
  // Reads in a larger sector size than the target's are bounded by bytes.
  EXPECT_EQ(source.ReadSectors(buffer.data(), 1, 0, 4096, got), kSuccess);
  // One 4096-byte sector covers the whole 4096-byte image, so index 1 starts at byte 4096, past
  // the end; the same holds for 2048-byte sectors 1 and 2.
  EXPECT_EQ(source.ReadSectors(buffer.data(), 1, 1, 4096, got), kErrorInvalidParameter);
  EXPECT_EQ(source.ReadSectors(buffer.data(), 2, 0, 2048, got), kSuccess);
  EXPECT_EQ(source.ReadSectors(buffer.data(), 2, 1, 2048, got), kErrorInvalidParameter);
}

TEST(SectorSource, ImageSizeCountsWhole512ByteSectors) {
  TempDir dir;
  test::WriteFileBytes(dir.File("odd.img"), std::vector<uint8_t>(1000, 1));
  SectorSource source;
  ASSERT_EQ(source.OpenImageFile(dir.File("odd.img")), kSuccess);
  // 1000 bytes hold one whole sector; the trailing 488 bytes are not counted.
  EXPECT_EQ(source.TotalSectors(), 1u);
  uint8_t sector[512];
  uint32_t got = 0;
  EXPECT_EQ(source.ReadSectors(sector, 1, 1, 512, got), kErrorInvalidParameter);
  EXPECT_EQ(source.ReadSectors(sector, 1, 0, 512, got), kSuccess);
}

TEST(SectorSource, MissingImageAndClosedSourceFail) {
  SectorSource source;
  EXPECT_EQ(source.OpenImageFile("/nonexistent/disk.img"), kErrorFileNotFound);
  uint8_t sector[512];
  uint32_t got = 0;
  // Reading before any successful open fails with an invalid handle rather than a read error.
  EXPECT_EQ(source.ReadSectors(sector, 1, 0, 512, got), kErrorInvalidHandle);
  TempDir dir;
  EXPECT_EQ(source.OpenImageFile(dir.Path()), kErrorAccessDenied);  // a folder is no image
}

TEST(SectorSource, LargeReadsAreSplitAndShortDataGivesPartialCount) {
  std::vector<size_t> lengths;
  std::vector<uint64_t> offsets;
  SectorSource source;
  // Claims 1,000 sectors but only 300 sectors and a half are there.
  source.Attach(std::make_unique<RecordingReader>(&lengths, &offsets, 300 * 512 + 256), 1000, 512);
  std::vector<uint8_t> buffer(400 * 512);
  uint32_t got = 0;
  // 400 sectors are asked for but 300.5 arrive; only whole sectors are counted, and the shortfall
  // is reported as a read fault.
  EXPECT_EQ(source.ReadSectors(buffer.data(), 400, 0, 512, got), kErrorReadFault);
  EXPECT_EQ(got, 300u);
  for (size_t length : lengths) EXPECT_LE(length, 65536u);
  EXPECT_EQ(lengths.front(), 65536u);

  lengths.clear();
  EXPECT_EQ(source.ReadSectors(buffer.data(), 256, 0, 512, got), kSuccess);
  // 256 sectors are 131072 bytes, which become exactly two 64 KiB reads.
  EXPECT_EQ(lengths, (std::vector<size_t>{65536, 65536}));
}

TEST(SectorSource, OffsetsAreComputedIn64Bits) {
  std::vector<size_t> lengths;
  std::vector<uint64_t> offsets;
  SectorSource source;
  const uint64_t total = uint64_t{1} << 40;
  source.Attach(std::make_unique<RecordingReader>(&lengths, &offsets, UINT64_MAX), total, 4096);
  uint8_t buffer[4096];
  uint32_t got = 0;
  ASSERT_EQ(source.ReadSectors(buffer, 1, uint64_t{1} << 33, 4096, got), kSuccess);
  // Sector 2^33 times 4096 is 2^45, which fits only in 64 bits; the reader must receive the full
  // product.
  EXPECT_EQ(offsets.at(0), (uint64_t{1} << 33) * 4096);
}

// The scanned target must only ever be opened for reading.
TEST(SectorSource, TargetIsOpenedReadOnly) {
  TempDir dir;
  test::WriteFileBytes(dir.File("disk.img"), NumberedSectors(4));
  SectorSource source;
  ASSERT_EQ(source.OpenImageFile(dir.File("disk.img")), kSuccess);
  std::vector<std::string> fds;
  bool found = false;
  // Each open descriptor that links to the image is matched, and its octal "flags:" line is read
  // from fdinfo; the low two bits are the access mode, 0 meaning O_RDONLY.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (error || target.string() != dir.File("disk.img")) continue;
    std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
    std::string key, flags;
    while (info >> key) {
      if (key == "flags:") info >> flags;
    }
    ASSERT_FALSE(flags.empty());
    EXPECT_EQ(std::stoul(flags, nullptr, 8) & 3u, 0u) << "flags " << flags;  // O_RDONLY
    found = true;
  }
  EXPECT_TRUE(found);
}

TEST(SectorSource, ReadsALoopDeviceAsAPhysicalDrive) {
  PICTORIX_REQUIRE_ROOT();
  TempDir dir;
  const auto bytes = NumberedSectors(2048);
  test::WriteFileBytes(dir.File("disk.img"), bytes);
  test::LoopDevice loop(dir.File("disk.img"));
  if (loop.Path().empty()) GTEST_SKIP() << "cannot attach a loop device: " << loop.Error();

  const int drive = DriveNumberFromPath(loop.Path());
  ASSERT_GE(drive, 0) << loop.Path();
  // The drive number maps back to the same device path.
  EXPECT_EQ(DrivePathFromNumber(drive), loop.Path());
  SectorSource source;
  ASSERT_EQ(source.OpenPhysicalDrive(drive), kSuccess);
  EXPECT_EQ(source.TotalSectors(), 2048u);
  EXPECT_EQ(source.NativeSectorSize(), 512u);
  std::vector<uint8_t> buffer(300 * 512);
  uint32_t got = 0;
  // Sectors 1748 to 2047 end exactly on the last sector, and 300 sectors take more than one 64 KiB
  // chunk.
  ASSERT_EQ(source.ReadSectors(buffer.data(), 300, 1748, 512, got), kSuccess);
  EXPECT_EQ(got, 300u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 1748 * 512));
  EXPECT_EQ(source.ReadSectors(buffer.data(), 1, 2048, 512, got), kErrorInvalidParameter);
}

}  // namespace
}  // namespace pictorix
