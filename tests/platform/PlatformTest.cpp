/*
 * Checks the platform layer: how errno values map to status codes, and the words StatusText gives
 * for them. It also reads Status.h as text to check that every status declared there has its own
 * words. Further tests cover disk name ordering, the drive number registry for image files, and
 * PlatformFile reads, writes, sizes and geometry on a regular file. As root, a loop device is used
 * as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/DriveMap.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

TEST(Status, ErrnoMapsToTheCodesCallersCompareWith) {
  const std::pair<int, int> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {ENOMEM, 8}, {EEXIST, 183},
      {EINVAL, 87}, {ENOSPC, 112}, {0, 0},
  };
  // StatusFromErrno turns each errno into the numeric code listed beside it; 0 stays 0.
  for (auto [error, status] : cases) EXPECT_EQ(StatusFromErrno(error), status) << error;
  EXPECT_EQ(StatusText(112), "There is not enough space on the disk.");
  EXPECT_EQ(StatusText(30), "The system cannot read from the specified device.");
  // A code with no text of its own falls back to a generic sentence that carries the number.
  EXPECT_EQ(StatusText(-12345), "An unexpected error occurred (code -12345).");
}

// Every status named in Status.h (the shared codes, the NTFS parsing codes,
// the cancel) has words of its own: no number is shown in place of a reason.
TEST(Status, EveryNamedStatusHasWordsAndNoNumber) {
  std::ifstream header(test::SourcePath("src/platform/Status.h"));
  const std::string declaration = "inline constexpr int ";
  std::string line;
  int named = 0;
  while (std::getline(header, line)) {
    // Only lines that begin with the declaration prefix count. A line such as "inline constexpr
    // int kName = 112;" yields the name kName and the value 112, because stoi stops at the ';'.
    if (line.rfind(declaration, 0) != 0) continue;
    const size_t equals = line.find(" = ");
    ASSERT_NE(equals, std::string::npos) << line;
    ++named;
    const std::string name = line.substr(declaration.size(), equals - declaration.size());
    const std::string text = StatusText(std::stoi(line.substr(equals + 3)));
    // The text must not be the generic fallback and must not contain any digit.
    EXPECT_EQ(text.find("unexpected"), std::string::npos) << name << ": " << text;
    EXPECT_FALSE(std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << name << ": " << text;
  }
  // Guards against the parser matching no lines at all, which would let the loop above pass
  // without checking anything.
  EXPECT_GE(named, 30);
  // The codes engines and jobs return that users met as bare numbers.
  for (int status : {kStatusNoFileSignature, kStatusNoAttribute, kStatusNotResident, kErrorClusterTooLarge,
                     kErrorReadFault, kErrorInvalidParameter, kUserCancel}) {
    // None of these texts may contain its own code.
    EXPECT_EQ(StatusText(status).find(std::to_string(status)), std::string::npos) << status;
  }
}

TEST(DriveMap, DisksAreOrderedByFamilyThenNaturally) {
  std::vector<std::string> names = {"loop10", "vda", "sdaa", "loop2", "mmcblk0", "sdb", "nvme0n1", "sda", "sdz"};
  std::sort(names.begin(), names.end(), DiskNameLess);
  // sd names sort by length and then by letters, so sdz comes before sdaa. Then come nvme, mmcblk,
  // vd and loop, with numbers compared as numbers, so loop2 comes before loop10.
  EXPECT_EQ(names, (std::vector<std::string>{"sda", "sdb", "sdz", "sdaa", "nvme0n1", "mmcblk0", "vda", "loop2",
                                              "loop10"}));
  EXPECT_EQ(DriveNumberFromPath("/dev/not-a-disk"), -1);
  EXPECT_EQ(DrivePathFromNumber(-1), "");
  // Numbers outside the registered range give an empty path.
  EXPECT_EQ(DrivePathFromNumber(kFirstImageDrive + 5000), "");

  const int image = RegisterImageDrive("/tmp/card.img");
  EXPECT_GE(image, kFirstImageDrive);
  // Registering the same path twice returns the first number, and number and path then map to each
  // other both ways.
  EXPECT_EQ(RegisterImageDrive("/tmp/card.img"), image);
  EXPECT_EQ(DrivePathFromNumber(image), "/tmp/card.img");
  EXPECT_EQ(DriveNumberFromPath("/tmp/card.img"), image);
}

TEST(PlatformFile, PositionedReadsAndWritesAndSizes) {
  test::TempDir dir;
  PlatformFile file;
  ASSERT_EQ(file.Open(dir.File("f.bin"), FileMode::kReadWriteCreate), kSuccess);
  // Writing at offset 1000 of an empty file extends it to 1003 bytes.
  ASSERT_EQ(file.WriteAt(1000, "abc", 3), kSuccess);
  uint64_t size = 0;
  ASSERT_EQ(file.GetSize(size), kSuccess);
  EXPECT_EQ(size, 1003u);
  char buffer[8] = {};
  size_t got = 0;
  ASSERT_EQ(file.ReadAt(1001, buffer, 8, got), kSuccess);
  EXPECT_EQ(got, 2u);  // short at the end of the file
  EXPECT_EQ(std::string(buffer, got), "bc");
  uint32_t sectorSize = 0;
  EXPECT_EQ(file.GetLogicalSectorSize(sectorSize), kSuccess);
  // A regular file reports 512-byte sectors but has no geometry.
  EXPECT_EQ(sectorSize, 512u);
  DriveGeometry geometry;
  EXPECT_EQ(file.GetGeometry(geometry), kErrorNotSupported);

  PlatformFile readOnly;
  ASSERT_EQ(readOnly.Open(dir.File("f.bin"), FileMode::kReadOnly), kSuccess);
  EXPECT_NE(readOnly.WriteAt(0, "x", 1), kSuccess);
  EXPECT_EQ(readOnly.Open(dir.File("missing"), FileMode::kReadOnly), kErrorFileNotFound);
  EXPECT_EQ(CreateDirectories(dir.File("a/b/c")), kSuccess);
  // Creating a tree that already exists reports kErrorAlreadyExists, not success.
  EXPECT_EQ(CreateDirectories(dir.File("a/b/c")), kErrorAlreadyExists);
  // The slashes on both sides of the join collapse into one.
  EXPECT_EQ(JoinPath("/x/", "/y"), "/x/y");
}

TEST(PlatformFile, BlockDeviceGeometryIsSynthesisedWhenMissing) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  // 20 MiB of zeros, which is 40960 sectors of 512 bytes.
  test::WriteFileBytes(dir.File("disk.img"), std::vector<uint8_t>(20 * 1024 * 1024, 0));
  test::LoopDevice loop(dir.File("disk.img"));
  if (loop.Path().empty()) GTEST_SKIP() << "cannot attach a loop device: " << loop.Error();
  PlatformFile device;
  ASSERT_EQ(device.Open(loop.Path(), FileMode::kReadOnly), kSuccess);
  EXPECT_TRUE(device.IsBlockDevice());
  DriveGeometry geometry;
  ASSERT_EQ(device.GetGeometry(geometry), kSuccess);
  EXPECT_EQ(geometry.bytesPerSector, 512u);
  EXPECT_GT(geometry.tracksPerCylinder, 0u);
  // When the device gives no geometry, one is made up: cylinders equals 40960 divided by
  // tracksPerCylinder times sectorsPerTrack, rounded down.
  EXPECT_EQ(geometry.cylinders, 20u * 2048 / (geometry.tracksPerCylinder * geometry.sectorsPerTrack));
  uint64_t size = 0;
  ASSERT_EQ(device.GetSize(size), kSuccess);
  EXPECT_EQ(size, 20u * 1024 * 1024);
}

}  // namespace
}  // namespace pictorix
