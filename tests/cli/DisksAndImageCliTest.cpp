// pictorix-cli disks and image: a real partitioned disk from a loop device is
// listed and one of its volumes copied into an image that scans like the
// volume itself; bad destinations are refused with one line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::RunCommand;
using test::TempDir;

// Builds the shell command for one CLI run whose XDG_DATA_HOME is the given folder, so scan logs
// land there and not in the real user's data folder. The arguments are pasted in as they are, so
// any quoting is the caller's.
std::string Cli(const TempDir& home, const std::string& arguments) {
  return "XDG_DATA_HOME='" + home.Path() + "' '" PICTORIX_CLI_PATH "' " + arguments;
}

TEST(DisksAndImageCli, ImagesARangeOfAFileAndRefusesBadDestinations) {
  TempDir dir;
  std::vector<uint8_t> bytes(2048 * 512);
  // Each byte holds its sector's index modulo 256. A copy taken from the wrong place therefore
  // shows up as a mismatch. For example, sector 100 is all 100s and sector 300 is all 44s.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i / 512);
  test::WriteFileBytes(dir.File("disk.img"), bytes);
  std::string output;
  // Copying 300 sectors from sector 100 must give bytes 51200 up to 204800, which is sectors 100
  // to 399 of the source.
  ASSERT_EQ(RunCommand(Cli(dir, "image -q " + dir.File("disk.img") + " " + dir.File("part.img") +
                                    " --start 100 --sectors 300"), &output), 0) << output;
  EXPECT_EQ(test::ReadFileBytes(dir.File("part.img")),
            std::vector<uint8_t>(bytes.begin() + 100 * 512, bytes.begin() + 400 * 512));

  // A destination in a folder that does not exist fails with exit status 1, as does a source that
  // cannot be opened.
  EXPECT_EQ(RunCommand(Cli(dir, "image -q " + dir.File("disk.img") + " " + dir.File("none/x.img")), &output), 1);
  EXPECT_NE(output.find("destination folder does not exist"), std::string::npos) << output;
  EXPECT_EQ(RunCommand(Cli(dir, "image -q " + dir.File("missing.img") + " " + dir.File("x.img")), &output), 1);
  EXPECT_NE(output.find("cannot open"), std::string::npos) << output;
  // The disk has 2048 sectors, so a start at sector 5000 is past its end and must be refused.
  EXPECT_EQ(RunCommand(Cli(dir, "image -q " + dir.File("disk.img") + " " + dir.File("x.img") + " --start 5000"),
                       &output), 1);
  // Giving the same file as source and destination is refused, and the next line checks that its
  // bytes are untouched.
  EXPECT_EQ(RunCommand(Cli(dir, "image -q " + dir.File("disk.img") + " " + dir.File("disk.img")), &output), 1);
  EXPECT_EQ(test::ReadFileBytes(dir.File("disk.img")), bytes);  // never written onto itself
}

TEST(DisksAndImageCli, ListsAndImagesAVolumeOfARealDisk) {
  PICTORIX_REQUIRE_ROOT();
  TempDir dir;
  const std::string image = dir.File("disk.img");
  std::string output;
  ASSERT_EQ(RunCommand("truncate -s 120M " + image), 0);
  // Writes one DOS partition of 81920 sectors (40 MiB) starting at sector 2048, with type c, so
  // the CLI has known numbers to report back.
  ASSERT_EQ(RunCommand("printf 'label: dos\\nstart=2048, size=81920, type=c\\n' | sfdisk -q " + image, &output), 0)
      << output;
  test::LoopDevice loop(image, /*readOnly=*/false, /*partitions=*/true);
  // The loop device is opened with partition scanning, so the partition should show up as "p1".
  // Either step can be unavailable on the host, and the test skips in that case.
  if (loop.Path().empty()) GTEST_SKIP() << "cannot attach a loop device: " << loop.Error();
  const std::string volume = loop.Path() + "p1";
  if (RunCommand("test -b " + volume) != 0) GTEST_SKIP() << "no partition device for " << loop.Path();
  ASSERT_EQ(RunCommand("mkfs.vfat -F 32 -n CARD " + volume, &output), 0) << output;
  // A fixed seed makes the generated JPEG the same from run to run.
  ASSERT_EQ(RunCommand("convert -size 400x300 -seed 7 plasma:fractal " + dir.File("photo.jpg")), 0);
  const size_t photoBytes = test::ReadFileBytes(dir.File("photo.jpg")).size();
  // The photo is copied and then deleted, so only deleted data remains on the volume. The buffers
  // are flushed so the CLI's reads see what mtools wrote.
  ASSERT_EQ(RunCommand("MTOOLS_SKIP_CHECK=1 mcopy -i " + volume + " " + dir.File("photo.jpg") + " ::/ && "
                       "MTOOLS_SKIP_CHECK=1 mdel -i " + volume + " ::/photo.jpg && blockdev --flushbufs " + volume,
                       &output), 0) << output;

  ASSERT_EQ(RunCommand(Cli(dir, "disks --json"), &output), 0) << output;
  const nlohmann::json disks = nlohmann::json::parse(output);
  const nlohmann::json* card = nullptr;
  // Only the entry for this loop device is used; within it, the entry whose kind is "volume" is
  // the partition to check.
  for (const auto& disk : disks) {
    if (disk["device"] != loop.Path()) continue;
    for (const auto& entry : disk["volumes"]) {
      if (entry["kind"] == "volume") card = &entry;
    }
  }
  ASSERT_NE(card, nullptr) << output;
  EXPECT_EQ((*card)["fileSystem"], "FAT32");
  EXPECT_EQ((*card)["label"], "CARD");
  EXPECT_EQ((*card)["start"], 2048);
  EXPECT_EQ((*card)["sectors"], 81920);

  ASSERT_EQ(RunCommand(Cli(dir, "image -q " + loop.Path() + " " + dir.File("card.img") +
                                    " --start 2048 --sectors 81920"), &output), 0) << output;
  // 81920 sectors of 512 bytes come to 41943040 bytes.
  EXPECT_EQ(test::ReadFileBytes(dir.File("card.img")).size(), 81920u * 512);
  std::string fromVolume, fromImage;
  ASSERT_EQ(RunCommand(Cli(dir, "scan -q " + volume), &fromVolume), 0) << fromVolume;
  ASSERT_EQ(RunCommand(Cli(dir, "scan -q " + dir.File("card.img")), &fromImage), 0) << fromImage;
  // The image's listing must show the deleted photo as "!hoto.jpg" with its exact byte count.
  EXPECT_NE(fromImage.find("!hoto.jpg  " + std::to_string(photoBytes) + " bytes"), std::string::npos) << fromImage;
  // Everything after the first line must match between scanning the partition device and scanning
  // its image; only the first line may differ.
  EXPECT_EQ(fromImage.substr(fromImage.find('\n')), fromVolume.substr(fromVolume.find('\n')));
}

}  // namespace
}  // namespace pictorix
