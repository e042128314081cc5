// pictorix-cli with changing media and unsafe destinations: another card in
// the same reader is scanned afresh and the first card's scan is found when
// it comes back; damaged scan logs are refused and scanned afresh; recovery
// onto the scanned volume is refused unless insisted on; a full or
// read-only destination ends the recovery with one message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

namespace fs = std::filesystem;

using Undo = test::CommandOnExit;

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class MediaCli : public ::testing::Test {
 protected:
  int Run(const std::string& arguments, std::string& output) {
    return test::RunCommand("XDG_DATA_HOME='" + home_.Path() + "' '" PICTORIX_CLI_PATH "' " + arguments + " </dev/null",
                            &output);
  }
  std::string JobFolder() const {
    for (const auto& entry : fs::directory_iterator(home_.Path() + "/VeltroPictorix/ScanLog")) {
      if (entry.is_directory()) return entry.path().string();
    }
    return {};
  }
  // Every file under `root` is byte-identical to one of the demo card's
  // photos (none is cut short), and no temporary file is left; returns how
  // many there are.
  size_t CheckAllWhole(const std::string& root) {
    std::vector<std::vector<uint8_t>> sources;
    for (const auto& entry : fs::directory_iterator(test::FixturePath("demo-src"))) {
      sources.push_back(test::ReadFileBytes(entry.path().string()));
    }
    size_t files = 0;
    if (!fs::exists(root)) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file was left: " << entry.path();
      EXPECT_NE(std::find(sources.begin(), sources.end(), test::ReadFileBytes(entry.path().string())), sources.end())
          << "not whole: " << entry.path();
      ++files;
    }
    return files;
  }
  test::TempDir home_;
  test::TempDir work_;
};

TEST_F(MediaCli, DamagedScanLogsAreRefusedAndScannedAfresh) {
  const struct {
    const char* what;
    std::function<void(const std::string& log)> damage;
  } cases[] = {
      {"cut short", [](const std::string& log) { fs::resize_file(log, fs::file_size(log) - 200); }},
      {"bits flipped",
       [](const std::string& log) {
         std::vector<uint8_t> bytes = test::ReadFileBytes(log);
         bytes[86 + 346] ^= 0x20;  // the second record's name
         test::WriteFileBytes(log, bytes);
       }},
      {"relation file gone", [](const std::string& log) { fs::remove(log + "_Relation"); }},
  };
  const std::string card = work_.File("card.img");
  fs::copy_file(test::FixturePath("demo-card.img"), card);
  for (const auto& each : cases) {
    fs::remove_all(home_.Path() + "/VeltroPictorix");
    std::string scanned, output;
    ASSERT_EQ(Run("scan -q '" + card + "'", scanned), 0) << scanned;
    std::string quickLog;
    for (const auto& entry : fs::directory_iterator(JobFolder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Fast_", 0) == 0 && name.find("_Relation") == std::string::npos &&
          name.find("_DirInfo") == std::string::npos) {
        quickLog = entry.path().string();  // the quick scan's record file: the names of the card's files
      }
    }
    ASSERT_FALSE(quickLog.empty());
    each.damage(quickLog);

    EXPECT_EQ(Run("ls '" + card + "'", output), 1) << each.what << "\n" << output;
    EXPECT_NE(output.find("damaged"), std::string::npos) << each.what << "\n" << output;
    EXPECT_EQ(Count(Trimmed(output), "\n"), 0u) << "one line: " << output;

    // Nothing is taken from the damaged log: the recovery scans afresh.
    const std::string out = work_.File(std::string("out-") + each.what);
    ASSERT_EQ(Run("recover -q '" + card + "' --to '" + out + "' --category photo", output), 0) << each.what << "\n" << output;
    EXPECT_EQ(CheckAllWhole(out), 6u) << each.what;
    ASSERT_EQ(Run("ls '" + card + "'", output), 0) << output;
    EXPECT_EQ(output, scanned) << each.what;
  }
}

TEST_F(MediaCli, AnotherMediumInTheSameReaderIsScannedAfreshAndTheFirstIsFoundAgain) {
  PICTORIX_REQUIRE_ROOT();
  const std::string first = work_.File("first.img"), second = work_.File("second.img");
  fs::copy_file(test::FixturePath("demo-card.img"), first);
  fs::copy_file(test::FixturePath("fat16.img"), second);
  std::string device, output;
  if (test::RunCommand("losetup -f --show -r '" + first + "'", &device) != 0) GTEST_SKIP() << "no loop device: " << device;
  device = Trimmed(device);
  Undo detach("losetup -d " + device + " 2>/dev/null");
  // Swaps the medium in the "reader"; false when another user took the device meanwhile.
  auto insert = [&](const std::string& image) {
    test::RunCommand("losetup -d " + device);
    return test::RunCommand("losetup -r " + device + " '" + image + "'") == 0;
  };

  std::string firstScan, secondScan;
  ASSERT_EQ(Run("scan -q " + device, firstScan), 0) << firstScan;
  if (!insert(second)) GTEST_SKIP() << device << " was taken by another process";
  EXPECT_EQ(Run("ls " + device, output), 1) << output;  // the first card's scan is not offered
  EXPECT_NE(output.find("no scan"), std::string::npos) << output;
  ASSERT_EQ(Run("scan -q --resume " + device, secondScan), 0) << secondScan;
  EXPECT_NE(secondScan, firstScan);
  ASSERT_EQ(Run("ls " + device, output), 0);
  EXPECT_EQ(output, secondScan);

  if (!insert(first)) GTEST_SKIP() << device << " was taken by another process";
  ASSERT_EQ(Run("ls " + device, output), 0) << output;  // found again, without a scan
  EXPECT_EQ(output, firstScan);

  ASSERT_EQ(Run("scans --json", output), 0) << output;
  EXPECT_EQ(Count(output, "\"target\": \"" + device + "\""), 2u) << output;
  EXPECT_NE(output.find("FAT:"), std::string::npos) << output;
  ASSERT_EQ(Run("forget " + device, output), 0) << output;
  EXPECT_EQ(Run("ls " + device, output), 1) << output;
  if (!insert(second)) GTEST_SKIP() << device << " was taken by another process";
  ASSERT_EQ(Run("ls " + device, output), 0) << output;  // the other card's scan stays
  EXPECT_EQ(output, secondScan);
}

TEST_F(MediaCli, RecoveringOntoTheScannedVolumeIsRefusedUnlessInsisted) {
  PICTORIX_REQUIRE_ROOT();
  std::string output;
  // An NTFS image mounted through ntfs-3g (FUSE).
  const std::string ntfs = work_.File("ntfs.img");
  fs::copy_file(test::FixturePath("ntfs/ntfs-s512-c4096.img"), ntfs);
  const std::string mount = work_.File("mnt");
  fs::create_directories(mount);
  if (test::RunCommand("ntfs-3g '" + ntfs + "' '" + mount + "'", &output) != 0) GTEST_SKIP() << "ntfs-3g: " << output;
  {
    Undo unmount("umount '" + mount + "'");
    EXPECT_EQ(Run("recover -q --quick '" + ntfs + "' --to '" + mount + "/saved'", output), 1) << output;
    EXPECT_NE(output.find("--allow-same-device"), std::string::npos) << output;
    EXPECT_NE(output.find("medium being recovered from"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(mount + "/saved"));  // nothing written, not even the folder
    // Insisted on: it runs (and shows why it is refused by default: files
    // written to the volume reuse what the deleted files held).
    Run("recover -q --quick --allow-same-device '" + ntfs + "' --to '" + mount + "/saved'", output);
    EXPECT_EQ(output.find("--allow-same-device"), std::string::npos) << output;
    EXPECT_NE(output.find("recovered " + mount + "/saved/"), std::string::npos) << output;
  }

  // A volume mounted from the scanned image through a loop device (FAT
  // where the kernel has it, else ext4: the check looks at devices only).
  const std::string image = work_.File("volume.img");
  ASSERT_EQ(test::RunCommand("truncate -s 16M '" + image + "'"), 0);
  const bool fat = test::RunCommand("grep -qw vfat /proc/filesystems || modprobe vfat 2>/dev/null") == 0;
  ASSERT_EQ(test::RunCommand((fat ? "mkfs.vfat '" : "mkfs.ext4 -q -F '") + image + "'", &output), 0) << output;
  if (test::RunCommand("mount -o loop '" + image + "' '" + mount + "'", &output) != 0) GTEST_SKIP() << output;
  Undo unmount("umount '" + mount + "'");
  std::string loop;
  ASSERT_EQ(test::RunCommand("findmnt -n -o SOURCE '" + mount + "'", &loop), 0);
  for (const std::string& target : {image, Trimmed(loop)}) {
    EXPECT_EQ(Run("recover -q '" + target + "' --to '" + mount + "/saved'", output), 1) << output;
    EXPECT_NE(output.find("--allow-same-device"), std::string::npos) << output;
    EXPECT_FALSE(fs::exists(mount + "/saved")) << target;
  }
  // A folder elsewhere is fine.
  EXPECT_EQ(Run("recover -q '" + image + "' --to '" + work_.File("elsewhere") + "'", output), 0) << output;
}

TEST_F(MediaCli, AFullOrReadOnlyDestinationEndsWithOneMessage) {
  PICTORIX_REQUIRE_ROOT();
  const std::string card = work_.File("card.img");
  fs::copy_file(test::FixturePath("demo-card.img"), card);
  std::string output;
  ASSERT_EQ(Run("scan -q '" + card + "'", output), 0) << output;

  const std::string small = work_.File("small");
  fs::create_directories(small);
  ASSERT_EQ(test::RunCommand("mount -t tmpfs -o size=160k tmpfs '" + small + "'", &output), 0) << output;
  {
    Undo unmount("umount '" + small + "'");
    EXPECT_EQ(Run("recover -q '" + card + "' --to '" + small + "'", output), 1) << output;
    EXPECT_EQ(Count(output, "is full"), 1u) << output;
    EXPECT_LE(Count(output, "failed  "), 1u) << output;
    const size_t written = CheckAllWhole(small);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 6u);
  }

  const std::string locked = work_.File("locked");
  fs::create_directories(locked);
  ASSERT_EQ(test::RunCommand("mount -t tmpfs -o ro,size=1m tmpfs '" + locked + "'", &output), 0) << output;
  Undo unmount("umount '" + locked + "'");
  for (const std::string& destination : {locked, locked + "/out"}) {
    EXPECT_EQ(Run("recover -q '" + card + "' --to '" + destination + "'", output), 1) << output;
    EXPECT_EQ(Count(output, "read-only"), 1u) << output;
    EXPECT_LE(Count(output, "failed  "), 1u) << output;
  }
  EXPECT_EQ(CheckAllWhole(locked), 0u);
}

}  // namespace
}  // namespace pictorix
