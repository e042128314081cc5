// Recovering onto a scanned medium is recognised: a file system on the
// scanned device, one mounted from the scanned image through a loop device,
// and one mounted from it through FUSE (ntfs-3g); a folder elsewhere is not.
#include <gtest/gtest.h>

#include "app/jobs/DestinationCheck.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

ScanTarget ImageTarget(const std::string& path) {
  ScanTarget target;
  target.imagePath = path;
  return target;
}

using Undo = test::CommandOnExit;

TEST(DestinationCheck, AFolderBesideAnImageIsNotOnIt) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("card.img"), std::vector<uint8_t>(65536, 0));
  EXPECT_FALSE(DestinationOnScannedMedium(dir.File("out"), ImageTarget(dir.File("card.img"))));
  EXPECT_FALSE(DestinationOnScannedMedium(dir.File("not/there/yet"), ImageTarget(dir.File("card.img"))));
}

// Makes a file system the kernel can mount on `device` (FAT where the kernel
// has it, else ext4: the check looks at devices, not at file-system types).
bool MakeMountableFileSystem(const std::string& device, std::string& output) {
  const bool fat = test::RunCommand("grep -qw vfat /proc/filesystems || modprobe vfat 2>/dev/null") == 0;
  return test::RunCommand(fat ? "mkfs.vfat '" + device + "'" : "mkfs.ext4 -q -F '" + device + "'", &output) == 0;
}

TEST(DestinationCheck, AnImageMountedThroughALoopDevice) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  const std::string image = dir.File("card.img");
  std::string output;
  ASSERT_EQ(test::RunCommand("truncate -s 8M '" + image + "'"), 0);
  ASSERT_TRUE(MakeMountableFileSystem(image, output)) << output;
  ASSERT_EQ(CreateDirectories(dir.File("mnt")), kSuccess);
  if (test::RunCommand("mount -o loop '" + image + "' '" + dir.File("mnt") + "'", &output) != 0) {
    GTEST_SKIP() << "cannot loop-mount an image: " << output;
  }
  Undo unmount("umount '" + dir.File("mnt") + "'");
  std::string loop;
  ASSERT_EQ(test::RunCommand("findmnt -n -o SOURCE '" + dir.File("mnt") + "'", &loop), 0);
  while (!loop.empty() && loop.back() == '\n') loop.pop_back();

  EXPECT_TRUE(DestinationOnScannedMedium(dir.File("mnt/out"), ImageTarget(image)));
  EXPECT_TRUE(DestinationOnScannedMedium(dir.File("mnt"), ImageTarget(loop)));  // the device itself
  EXPECT_FALSE(DestinationOnScannedMedium(dir.File("elsewhere"), ImageTarget(image)));
  EXPECT_FALSE(DestinationOnScannedMedium(dir.File("elsewhere"), ImageTarget(loop)));
}

TEST(DestinationCheck, AnNtfsImageMountedThroughFuse) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  const std::string image = dir.File("ntfs.img");
  std::string output;
  ASSERT_EQ(test::RunCommand("truncate -s 16M '" + image + "' && mkntfs -F -q -f '" + image + "'", &output), 0)
      << output;
  ASSERT_EQ(CreateDirectories(dir.File("mnt")), kSuccess);
  if (test::RunCommand("ntfs-3g '" + image + "' '" + dir.File("mnt") + "'", &output) != 0) {
    GTEST_SKIP() << "cannot mount through ntfs-3g: " << output;
  }
  Undo unmount("umount '" + dir.File("mnt") + "'");
  EXPECT_TRUE(DestinationOnScannedMedium(dir.File("mnt/recovered"), ImageTarget(image)));
  // The same image scanned through a read-only loop device.
  test::LoopDevice loop(image);
  ASSERT_FALSE(loop.Path().empty()) << loop.Error();
  EXPECT_TRUE(DestinationOnScannedMedium(dir.File("mnt"), ImageTarget(loop.Path())));
  EXPECT_FALSE(DestinationOnScannedMedium(dir.Path(), ImageTarget(image)));
}

// A partition target: a file system on another partition of the same disk
// is not on it, one on the scanned partition is.
TEST(DestinationCheck, OnlyTheScannedPartitionOfADisk) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  const std::string image = dir.File("disk.img");
  std::string output;
  ASSERT_EQ(test::RunCommand("truncate -s 24M '" + image + "' && printf 'start=2048,size=16384,type=c\\nstart=18432,type=c\\n' | "
                             "sfdisk -q '" + image + "'",
                             &output),
            0)
      << output;
  test::LoopDevice loop(image, false, true);
  ASSERT_FALSE(loop.Path().empty()) << loop.Error();
  ASSERT_TRUE(MakeMountableFileSystem(loop.Path() + "p2", output)) << output;
  ASSERT_EQ(CreateDirectories(dir.File("mnt")), kSuccess);
  ASSERT_EQ(test::RunCommand("mount '" + loop.Path() + "p2' '" + dir.File("mnt") + "'", &output), 0) << output;
  Undo unmount("umount '" + dir.File("mnt") + "'");
  EXPECT_FALSE(DestinationOnScannedMedium(dir.File("mnt"), ImageTarget(loop.Path() + "p1")));
  EXPECT_TRUE(DestinationOnScannedMedium(dir.File("mnt"), ImageTarget(loop.Path() + "p2")));
  EXPECT_TRUE(DestinationOnScannedMedium(dir.File("mnt"), ImageTarget(loop.Path())));
}

}  // namespace
}  // namespace pictorix
