/*
 * Checks how VolumeEnumerator turns disks into per-drive lists of partitions, free gaps and
 * whole-disk entries, and checks the FormatSize and FormatDuration texts. FakeSystem injects
 * canned disks, file-system answers keyed by device path, one mount point and fixed space figures,
 * so the first tests need no hardware. Each test calls Enumerate before reading Flatten, Volumes
 * or DetectRemoved. The loop-device tests need root and build real MBR and GPT images with sfdisk,
 * mkfs.vfat and mkntfs for the default enumerator, which reads the live system. They skip when
 * loop or partition devices cannot be set up.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "disk/VolumeList.h"
#include "platform/DriveMap.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

VolumeProbes FakeSystem(std::vector<DiskInfo> disks) {
  VolumeProbes probes;
  probes.readDisks = [disks] { return disks; };
  // A probe reports success only when it set a type, so paths other than sda1, sda2 and sdb have
  // no file system.
  probes.probeFileSystem = [](const std::string& path, FileSystemInfo& info) {
    if (path == "/dev/sda1") info = {"vfat", "FAT32", "CARD", "0xc"};
    if (path == "/dev/sda2") info = {"ntfs", "", "DATA", "0x7"};
    if (path == "/dev/sdb") info = {"exfat", "", "STICK", ""};
    return !info.type.empty();
  };
  // Only sda1 is mounted, so only it takes its sizes from spaceOf: 4000 total and 1000 free give
  // 3000 used.
  probes.mountPointOf = [](const std::string& name) { return name == "sda1" ? std::string("/media/card") : ""; };
  probes.spaceOf = [](const std::string&, uint64_t& freeBytes, uint64_t& totalBytes) {
    freeBytes = 1000;
    totalBytes = 4000;
    return true;
  };
  return probes;
}

// size512 counts 512-byte units whatever the logical sector size, so sdb's 64 becomes a length of
// 8 in 4096-byte sectors.
DiskInfo Disk(const std::string& name, int number, uint64_t size512, std::vector<PartitionInfo> partitions,
              uint32_t sectorSize = 512) {
  DiskInfo disk;
  disk.name = name;
  disk.driveNumber = number;
  disk.size512 = size512;
  disk.logicalSectorSize = sectorSize;
  disk.partitions = std::move(partitions);
  return disk;
}

TEST(VolumeList, PartitionsGapsAndWholeDisks) {
  // sda: partition at 2048 (gap of 1,985 sectors: below one cylinder), a gap
  // of 40,000 sectors, a second partition, then 100,000 free sectors.
  const uint64_t p1Start = 2048, p1Size = 100000, p2Start = p1Start + p1Size + 40000, p2Size = 50000;
  // p2Start is 142048 and diskSize is 292048; the 2048 sectors before sda1 produce no free entry.
  const uint64_t diskSize = p2Start + p2Size + 100000;
  // The partitions are given out of order, yet sda1 comes first, so the list follows start
  // sectors.
  VolumeEnumerator enumerator(FakeSystem({
      Disk("sda", 0, diskSize, {{"sda2", 2, p2Start, p2Size}, {"sda1", 1, p1Start, p1Size}}),
      Disk("sdb", 1, 8 * 8, {}, 4096),  // eight 4 KiB sectors
  }));
  ASSERT_EQ(enumerator.Enumerate(), 1);
  const auto flat = enumerator.Flatten();
  ASSERT_EQ(flat.size(), 5u);

  EXPECT_EQ(flat[0].fileSystem, "FAT32");
  EXPECT_EQ(flat[0].partitionType, 11);
  EXPECT_EQ(flat[0].start, p1Start);
  EXPECT_EQ(flat[0].label, "CARD");
  EXPECT_EQ(flat[0].totalBytes, 4000u);  // mounted: sizes from the file system
  EXPECT_EQ(flat[0].usedBytes, 3000u);

  EXPECT_TRUE(flat[1].IsFreeStretch());
  EXPECT_EQ(flat[1].start, p1Start + p1Size);
  EXPECT_EQ(flat[1].length, 40000u);
  // The gap's free bytes are its length in 512-byte sectors: 40000 * 512 = 20480000.
  EXPECT_EQ(flat[1].freeBytes, 40000u * 512);

  EXPECT_EQ(flat[2].fileSystem, "NTFS");
  EXPECT_EQ(flat[2].partitionType, 7);
  EXPECT_EQ(flat[2].totalBytes, p2Size * 512);  // not mounted: the partition's size
  EXPECT_EQ(flat[2].freeBytes, 0u);

  EXPECT_TRUE(flat[3].IsFreeStretch());
  EXPECT_EQ(flat[3].start, p2Start + p2Size);
  EXPECT_EQ(flat[3].length, 100000u);

  // A disk without partitions is one whole-disk entry, in its own sector size.
  EXPECT_EQ(flat[4].driveNumber, 1);
  EXPECT_EQ(flat[4].start, 0u);
  EXPECT_EQ(flat[4].length, 8u);
  EXPECT_EQ(flat[4].sectorSize, 4096u);
  EXPECT_EQ(flat[4].fileSystem, "exFAT");  // named as the engines name it
  EXPECT_EQ(flat[4].partitionType, 7);

  // Drive letters run from 1 in flattened order across both disks.
  for (size_t i = 0; i < flat.size(); ++i) EXPECT_EQ(flat[i].driveLetter, static_cast<char16_t>(i + 1));
}

TEST(VolumeList, DetectRemovedReportsVanishedEntries) {
  std::vector<DiskInfo> disks = {Disk("sda", 0, 300000, {{"sda1", 1, 2048, 100000}}),
                                 Disk("sdb", 1, 300000, {{"sdb1", 1, 2048, 100000}})};
  VolumeProbes probes = FakeSystem({});
  // readDisks captures the vector by reference, so the pop_back below is seen when DetectRemoved
  // reads the disks again.
  probes.readDisks = [&disks] { return disks; };
  VolumeEnumerator enumerator(probes);
  enumerator.Enumerate();
  const auto before = enumerator.Flatten();
  disks.pop_back();  // the card reader was unplugged
  std::vector<VolumeEntry> removed;
  enumerator.DetectRemoved(before, removed);
  // Each disk gives a partition and a free tail of 197952 sectors, so dropping sdb removes two
  // entries.
  ASSERT_EQ(removed.size(), 2u);  // its volume and its free tail
  EXPECT_EQ(removed[0].driveNumber, 1);
}

TEST(VolumeList, SizeAndDurationTexts) {
  // 1048575 is still below 2^20 and so prints as 1024.00 KB; 1610612736 is 1.5 * 2^30.
  const std::pair<int64_t, const char*> sizes[] = {
      {1023, "1023 Bytes"}, {1024, "1.00 KB"}, {-5, "-5 Bytes"}, {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"}, {1610612736, "1.50 GB"}, {int64_t{1} << 40, "1.00 TB"},
  };
  for (auto [bytes, text] : sizes) EXPECT_EQ(FormatSize(bytes), text) << bytes;
  // From an hour on, seconds are dropped: 7384 is 2 h 3 min 4 s and prints as "2 Hour 3 Min".
  const std::pair<int64_t, const char*> durations[] = {
      {59, "59 Sec"}, {60, "1 Min 0 Sec"}, {3599, "59 Min 59 Sec"}, {3600, "1 Hour 0 Min"}, {-1, "-1 Sec"},
      {7384, "2 Hour 3 Min"},
  };
  for (auto [seconds, text] : durations) EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

// Real disks from loop devices: an MBR table with a FAT32 and an NTFS
// partition, a gap between them and free space at the end.
TEST(VolumeList, ListsTheVolumesOfARealLoopDisk) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  const std::string image = dir.File("disk.img");
  std::string output;
  // 200 MiB is 409600 sectors, the length against which the free tail below is measured.
  ASSERT_EQ(test::RunCommand("truncate -s 200M " + image), 0);
  ASSERT_EQ(test::RunCommand("printf 'label: dos\\nstart=2048, size=81920, type=c\\nstart=147456, size=102400, type=7\\n' | "
                             "sfdisk -q " + image, &output), 0) << output;
  test::LoopDevice loop(image, /*readOnly=*/false, /*partitions=*/true);
  if (loop.Path().empty()) GTEST_SKIP() << "cannot attach a loop device: " << loop.Error();
  // The partition nodes may not appear for a loop device, so the test skips rather than fails.
  if (test::RunCommand("test -b " + loop.Path() + "p2") != 0) GTEST_SKIP() << "no partition devices for " << loop.Path();
  ASSERT_EQ(test::RunCommand("mkfs.vfat -F 32 -n PHOTOS " + loop.Path() + "p1", &output), 0) << output;
  ASSERT_EQ(test::RunCommand("mkntfs -Q -q -L ARCHIVE " + loop.Path() + "p2", &output), 0) << output;

  VolumeEnumerator enumerator;
  ASSERT_EQ(enumerator.Enumerate(), 1);
  const int drive = DriveNumberFromPath(loop.Path());
  ASSERT_GE(drive, 0);
  // Volumes is keyed by drive number; at throws if the loop disk was not listed.
  const auto& list = enumerator.Volumes().at(drive);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].fileSystem, "FAT32");
  EXPECT_EQ(list[0].label, "PHOTOS");
  EXPECT_EQ(list[0].start, 2048u);
  EXPECT_EQ(list[0].length, 81920u);
  EXPECT_TRUE(list[1].IsFreeStretch());
  EXPECT_EQ(list[1].start, 2048u + 81920);
  // 147456 - 83968 leaves a gap of 63488 sectors between the partitions.
  EXPECT_EQ(list[1].length, 147456u - 2048 - 81920);
  EXPECT_EQ(list[2].fileSystem, "NTFS");
  EXPECT_EQ(list[2].label, "ARCHIVE");
  EXPECT_EQ(list[2].start, 147456u);
  EXPECT_TRUE(list[3].IsFreeStretch());
  EXPECT_EQ(list[3].start, 147456u + 102400);
  EXPECT_EQ(list[3].length, 409600u - 147456 - 102400);
}

}  // namespace
}  // namespace pictorix

namespace pictorix {
namespace {

// A GPT disk and a loop device without any partition table.
TEST(VolumeList, ListsGptVolumesAndWholeDisks) {
  PICTORIX_REQUIRE_ROOT();
  test::TempDir dir;
  std::string output;
  ASSERT_EQ(test::RunCommand("truncate -s 100M " + dir.File("gpt.img")), 0);
  ASSERT_EQ(test::RunCommand("printf 'label: gpt\\nstart=2048, size=40960\\n' | sfdisk -q " + dir.File("gpt.img"),
                             &output), 0) << output;
  // The bare image holds a FAT file system directly, with no partition table; 40 MiB is 81920
  // sectors.
  ASSERT_EQ(test::RunCommand("truncate -s 40M " + dir.File("bare.img") + " && mkfs.vfat -n BARE " + dir.File("bare.img"),
                             &output), 0) << output;
  test::LoopDevice gpt(dir.File("gpt.img"), /*readOnly=*/false, /*partitions=*/true);
  test::LoopDevice bare(dir.File("bare.img"));
  if (gpt.Path().empty() || bare.Path().empty()) GTEST_SKIP() << "cannot attach loop devices: " << gpt.Error();
  if (test::RunCommand("test -b " + gpt.Path() + "p1") != 0) GTEST_SKIP() << "no partition device for " << gpt.Path();
  ASSERT_EQ(test::RunCommand("mkfs.vfat -n GPTVOL " + gpt.Path() + "p1", &output), 0) << output;

  VolumeEnumerator enumerator;
  ASSERT_EQ(enumerator.Enumerate(), 1);
  const auto& gptList = enumerator.Volumes().at(DriveNumberFromPath(gpt.Path()));
  // The GPT disk has no gap before its partition at 2048, so only the volume and the tail are
  // listed.
  ASSERT_EQ(gptList.size(), 2u);  // the volume and the free tail (GPT keeps its backup table there)
  EXPECT_EQ(gptList[0].label, "GPTVOL");
  EXPECT_EQ(gptList[0].start, 2048u);
  EXPECT_EQ(gptList[0].length, 40960u);
  EXPECT_TRUE(gptList[1].IsFreeStretch());

  const auto& bareList = enumerator.Volumes().at(DriveNumberFromPath(bare.Path()));
  ASSERT_EQ(bareList.size(), 1u);
  // A disk without partitions gives one whole-disk entry from sector 0 over the full 81920
  // sectors.
  EXPECT_TRUE(bareList[0].wholeDisk);
  EXPECT_EQ(bareList[0].start, 0u);
  EXPECT_EQ(bareList[0].length, 40u * 2048);
  EXPECT_EQ(bareList[0].label, "BARE");
}

}  // namespace
}  // namespace pictorix
