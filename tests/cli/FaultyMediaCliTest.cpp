// pictorix-cli on failing media: a FUSE file of the tests' own
// (faulty_image_fs) serves an image with bad sectors, or one that vanishes,
// under a read-only loop device, as a failing card in a reader would be.
// Also: targets that are not files or disks, and 4096-byte sectors.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/TestSupport.h"

// The spawned FUSE server inherits this process's environment through this variable.
extern char** environ;

namespace pictorix {
namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// A FUSE mount of faulty_image_fs over `image`, and a read-only loop device
// over its disk.img; both taken down again however the test ends.
class FaultyDisk {
 public:
  // Each failure sets error_ and returns early, leaving the object half set up. Callers must check
  // Error() before using Loop(), and the destructor cleans up whatever was started.
  FaultyDisk(const std::string& image, const std::string& mountPoint, const std::vector<std::string>& faults,
             uint32_t sectorSize = 512, const std::string& loopPath = "")
      : mountPoint_(mountPoint) {
    // The mount point must exist before the FUSE server can mount on it.
    std::filesystem::create_directories(mountPoint);
    std::vector<std::string> args = {PICTORIX_FAULTY_FS_PATH, image, mountPoint};
    args.insert(args.end(), faults.begin(), faults.end());
    std::vector<char*> argv;
    // argv points into the strings held by args, so args must stay alive until posix_spawn has
    // been called.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // When spawning fails, server_ is set to -1 so the destructor does not wait for a process that
    // was never started.
    if (posix_spawn(&server_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      error_ = "cannot start faulty_image_fs";
      server_ = -1;
      return;
    }
    struct stat info {};
    // Waits for the mount to appear, checking up to 100 times at 50 ms intervals, about 5 seconds
    // in all.
    for (int i = 0; i < 100 && ::stat(DiskFile().c_str(), &info) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (::stat(DiskFile().c_str(), &info) != 0) {
      error_ = "the FUSE file did not appear";
      return;
    }
    std::string output;
    // With no path given, losetup picks a free device and prints its name. Otherwise the named
    // device is reused, so a card that comes back appears at the same path.
    const std::string where = loopPath.empty() ? "--find --show" : loopPath;
    const int status = test::RunCommand("losetup --read-only --sector-size " + std::to_string(sectorSize) + " " +
                                            where + " " + Quote(DiskFile()),
                                        &output);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    if (status != 0) {
      error_ = "losetup failed: " + output;
      return;
    }
    // losetup's output is trimmed of newlines and spaces first, so loop_ holds just the device
    // path.
    loop_ = loopPath.empty() ? output : loopPath;
  }
  // Tear-down order: the loop device is detached first, then the mount is removed (lazily if a
  // plain unmount fails), and then the server is waited for.
  ~FaultyDisk() {
    if (!loop_.empty()) test::RunCommand("losetup --detach " + loop_);
    test::RunCommand("umount " + Quote(mountPoint_) + " 2>/dev/null || umount -l " + Quote(mountPoint_));
    // A positive server_ means the spawn succeeded and the process is ours to reap.
    if (server_ > 0) {
      int status = 0;
      // Checks up to 100 times at 50 ms intervals. The server gets SIGTERM after about 2 seconds,
      // at the 40th check.
      for (int i = 0; i < 100 && ::waitpid(server_, &status, WNOHANG) == 0; ++i) {
        if (i == 40) ::kill(server_, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // If the server is still running after about 5 seconds, it is killed outright and reaped
      // with a blocking wait.
      if (::waitpid(server_, &status, WNOHANG) == 0) {
        ::kill(server_, SIGKILL);
        ::waitpid(server_, &status, 0);
      }
    }
  }
  // Copies are forbidden: a copy would detach, unmount and kill a second time.
  FaultyDisk(const FaultyDisk&) = delete;
  FaultyDisk& operator=(const FaultyDisk&) = delete;

  const std::string& Error() const { return error_; }
  const std::string& Loop() const { return loop_; }
  std::string DiskFile() const { return mountPoint_ + "/disk.img"; }
  // The reads of disk.img so far: offset, length, outcome.
  struct Read {
    uint64_t offset;
    uint64_t length;
    std::string outcome;
  };
  // Reads the server's "reads" file as whitespace-separated triples, stopping at the first one
  // that does not parse.
  std::vector<Read> Reads() const {
    std::ifstream in(mountPoint_ + "/reads");
    std::vector<Read> reads;
    Read read;
    while (in >> read.offset >> read.length >> read.outcome) reads.push_back(read);
    return reads;
  }
  // Counts the reads the server answered as bad.
  int BadReads() const {
    int count = 0;
    for (const Read& read : Reads()) count += read.outcome == "bad" ? 1 : 0;
    return count;
  }

 private:
  std::string mountPoint_;
  pid_t server_ = -1;
  std::string loop_;
  std::string error_;
};

class FaultyMediaCli : public ::testing::Test {
 protected:
  // timeout ends a hung run after 300 seconds with status 124, so a hang shows up as a failed
  // status instead of a stuck test.
  int Run(const std::string& arguments, std::string& output) {
    return test::RunCommand("XDG_DATA_HOME=" + Quote(home_.Path()) + " timeout 300 '" PICTORIX_CLI_PATH "' " +
                                arguments + " </dev/null",
                            &output);
  }
  // Standard output only (JSON), standard error dropped.
  int RunJson(const std::string& arguments, nlohmann::json& out) {
    std::string output;
    const int status = Run(arguments + " 2>/dev/null", output);
    // Parsing is done without exceptions. Output that is not JSON becomes a discarded value, and
    // the checks on its fields then fail.
    out = nlohmann::json::parse(output, nullptr, false);
    return status;
  }
  // Each scan job keeps one folder under the private data home's ScanLog, so this count is the
  // number of jobs.
  size_t JobFolders() const {
    const std::string logs = home_.Path() + "/VeltroPictorix/ScanLog";
    size_t count = 0;
    if (!std::filesystem::exists(logs)) return 0;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) count += entry.is_directory() ? 1 : 0;
    return count;
  }
  // An image of `bytes` zeros (sparse) with `photo` written at `photoOffset`.
  static void MakeRawImage(const std::string& path, uint64_t bytes, const std::vector<uint8_t>& photo,
                           uint64_t photoOffset) {
    // truncate makes a sparse file. Opening it for both reading and writing keeps its length when
    // the photo is written in.
    test::RunCommand("truncate -s " + std::to_string(bytes) + " " + Quote(path));
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(photoOffset));
    out.write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
  }
  static std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    // A missing folder gives an empty list, so a recovery that wrote nothing fails the comparison
    // instead of throwing.
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    return files;
  }
  static bool AnyFileEquals(const std::string& folder, const std::vector<uint8_t>& bytes) {
    for (const std::string& file : FilesUnder(folder)) {
      if (test::ReadFileBytes(file) == bytes) return true;
    }
    return false;
  }
  static std::vector<uint8_t> Photo() { return test::ReadFileBytes(test::FixturePath("demo-src/TRIP_0001.JPG")); }

  test::TempDir home_;
  test::TempDir work_;
};

// Skips the test unless it runs as root and the FaultyDisk was fully set up. The do/while wrapper
// lets the macro be used as a single statement.
#define REQUIRE_FAULTY_DISK(disk)                                    \
  do {                                                               \
    PICTORIX_REQUIRE_ROOT();                                         \
    if (!(disk).Error().empty()) GTEST_SKIP() << (disk).Error();     \
  } while (0)

TEST_F(FaultyMediaCli, ABadSectorNextToAPhotoCostsOnlyItself) {
  PICTORIX_REQUIRE_ROOT();
  const std::vector<uint8_t> photo = Photo();
  ASSERT_FALSE(photo.empty());
  // A 4 MiB image with the photo starting at sector 1000, byte 512000.
  MakeRawImage(work_.File("card.img"), 4 << 20, photo, 1000 * 512);
  // Sector 999 fails, just before the photo, in the same 64 KiB read and
  // 4 KiB page; so does sector 0, which never keeps the deep scan from starting.
  FaultyDisk disk(work_.File("card.img"), work_.File("mnt"), {"--bad", "0", "--bad", "999", "--bad-delay-ms", "20"});
  REQUIRE_FAULTY_DISK(disk);

  std::string output;
  ASSERT_EQ(Run("scan -q " + disk.Loop(), output), 0) << output;
  // Sectors 0 and 999 make 2 unreadable sectors.
  EXPECT_NE(output.find("2 sectors could not be read"), std::string::npos) << output;
  // A command looks at the first sectors through several readers (the
  // medium's identity, the partition table, the classification, the sweep),
  // but a sector found bad is tried a bounded number of times in all; the
  // count here also holds the kernel's own retries of the failing page.
  EXPECT_LE(disk.BadReads(), 16) << "each bad sector is read a bounded number of times";
  nlohmann::json listed;
  ASSERT_EQ(Run("ls " + disk.Loop(), output), 0) << output;
  // The JSON listing must report the same 2 unreadable sectors and a scan that completed.
  ASSERT_EQ(RunJson("ls --json " + disk.Loop(), listed), 0);
  EXPECT_EQ(listed["unreadable_sectors"], 2);
  EXPECT_EQ(listed["complete"], true);

  ASSERT_EQ(Run("recover -q " + disk.Loop() + " --to " + Quote(work_.File("out")) + " --category photo", output), 0)
      << output;
  EXPECT_TRUE(AnyFileEquals(work_.File("out"), photo)) << output;
  // Four commands have run by this point (scan, ls, ls --json, recover), each allowed 16 bad
  // reads, so 64 in all.
  EXPECT_LE(disk.BadReads(), 4 * 16);
}

TEST_F(FaultyMediaCli, ADeletedFileWithBadSectorsIsWrittenWholeWithZerosAndItsOwnOutcome) {
  PICTORIX_REQUIRE_ROOT();
  const std::string image = work_.File("fat.img");
  std::vector<uint8_t> content(96 * 1024);
  // The i / 512 term makes each 512-byte block differ from the others. The file's first sector can
  // therefore be found in the image by its content.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 512 + 1);
  test::WriteFileBytes(work_.File("NOTES.DAT"), content);
  std::string output;
  ASSERT_EQ(test::RunCommand("truncate -s 8M " + Quote(image) + " && mkfs.vfat " + Quote(image) +
                                 " >/dev/null && mcopy -i " + Quote(image) + " " + Quote(work_.File("NOTES.DAT")) +
                                 " ::NOTES.DAT && mdel -i " + Quote(image) + " ::NOTES.DAT",
                             &output),
            0)
      << output;
  const std::vector<uint8_t> bytes = test::ReadFileBytes(image);
  const auto found = std::search(bytes.begin(), bytes.end(), content.begin(), content.begin() + 512);
  ASSERT_NE(found, bytes.end());
  // The sector where the deleted file's data starts in the image.
  const uint64_t firstSector = static_cast<uint64_t>(found - bytes.begin()) / 512;
  // Two sectors 40 KiB into the file cannot be read.
  FaultyDisk disk(image, work_.File("mnt"), {"--bad", std::to_string(firstSector + 80) + "+2"});
  REQUIRE_FAULTY_DISK(disk);

  ASSERT_EQ(Run("scan -q " + disk.Loop(), output), 0) << output;
  const int status = Run("recover -q " + disk.Loop() + " --to " + Quote(work_.File("out")), output);
  // Exit status 1 marks a recovery that wrote the file but lost sectors.
  EXPECT_EQ(status, 1) << output;  // not a plain success
  EXPECT_NE(output.find("Written with 2 unreadable sectors (zeros in their place)"), std::string::npos) << output;
  EXPECT_NE(output.find("1 with unreadable sectors"), std::string::npos) << output;
  std::vector<uint8_t> expected = content;
  // 1024 zero bytes from byte 40960 replace the two unreadable sectors.
  std::fill_n(expected.begin() + 80 * 512, 1024, uint8_t{0});
  EXPECT_TRUE(AnyFileEquals(work_.File("out"), expected)) << output;
}

TEST_F(FaultyMediaCli, ADeviceThatVanishesEndsTheScanFailedAndResumable) {
  PICTORIX_REQUIRE_ROOT();
  const std::vector<uint8_t> photo = Photo();
  // A 32 MiB image with the photo 128 KiB before its end, so the scan must get that far to find
  // it.
  MakeRawImage(work_.File("card.img"), 32 << 20, photo, (32 << 20) - 128 * 1024);
  std::string loop;
  {
    // The inner scope tears down the first mount and loop device before the second FaultyDisk
    // reuses the same mount point.
    FaultyDisk disk(work_.File("card.img"), work_.File("mnt"), {"--vanish-after", "12"});
    REQUIRE_FAULTY_DISK(disk);
    loop = disk.Loop();
    std::string output;
    const int status = Run("scan -q --json " + loop, output);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find(loop + "' stopped answering"), std::string::npos) << output;
    // The JSON output must mark the interrupted scan as incomplete.
    EXPECT_NE(output.find("\"complete\": false"), std::string::npos) << output;
  }
  // The card comes back (at the same device): the scan is continued, not started afresh.
  FaultyDisk disk(work_.File("card.img"), work_.File("mnt"), {}, 512, loop);
  if (!disk.Error().empty()) GTEST_SKIP() << "the loop device was taken meanwhile: " << disk.Error();
  std::string output;
  ASSERT_EQ(Run("scan -q " + loop, output), 0) << output;
  // A single job folder shows that the scan was continued, not started again as a new job.
  EXPECT_EQ(JobFolders(), 1u);
  ASSERT_EQ(Run("recover -q " + loop + " --to " + Quote(work_.File("out")) + " --category photo", output), 0)
      << output;
  EXPECT_TRUE(AnyFileEquals(work_.File("out"), photo)) << output;
}

TEST_F(FaultyMediaCli, ImagingGoesOnThroughBadSectorsAndARerunReadsOnlyThem) {
  PICTORIX_REQUIRE_ROOT();
  std::vector<uint8_t> source(2 << 20);
  // Each byte mixes its sector index with its position, so a misplaced or missing sector changes
  // the copy.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i / 512 + i % 13 + 1);
  test::WriteFileBytes(work_.File("card.img"), source);
  // Sectors 100 to 102 and sector 3000 are bad, four in all.
  FaultyDisk disk(work_.File("card.img"), work_.File("mnt"), {"--bad", "100+3", "--bad", "3000"});
  REQUIRE_FAULTY_DISK(disk);
  const std::string copy = work_.File("copy.img");

  std::string output;
  EXPECT_EQ(Run("image -q " + disk.Loop() + " " + Quote(copy), output), 1) << output;
  EXPECT_NE(output.find("4 sectors could not be read"), std::string::npos) << output;
  std::vector<uint8_t> expected = source;
  std::fill_n(expected.begin() + 100 * 512, 3 * 512, uint8_t{0});
  std::fill_n(expected.begin() + 3000 * 512, 512, uint8_t{0});
  // The finished image has its final name, and no ".part" file remains.
  EXPECT_EQ(test::ReadFileBytes(copy), expected);  // complete, under its own name
  EXPECT_FALSE(std::filesystem::exists(copy + ".part"));
  std::ifstream mapFile(copy + ".map");
  std::stringstream map;
  map << mapFile.rdbuf();
  // The map holds byte offset and length in hex. 0xC800 is 51200, which is 100 × 512, and 0x600 is
  // 3 sectors. 0x177000 is 1536000, which is 3000 × 512, and 0x200 is one sector.
  EXPECT_NE(map.str().find("0x0000C800 0x00000600 -\n"), std::string::npos) << map.str();
  EXPECT_NE(map.str().find("0x00177000 0x00000200 -\n"), std::string::npos) << map.str();

  // Only the reads made by the rerun are examined, so the count from the first run is noted.
  const size_t before = disk.Reads().size();
  EXPECT_EQ(Run("image -q " + disk.Loop() + " " + Quote(copy), output), 1) << output;
  const std::vector<FaultyDisk::Read> reads = disk.Reads();
  // The rerun copies only the mapped sectors; the few small reads elsewhere
  // are the destination checks probing the disks for their volumes.
  uint64_t elsewhere = 0;
  int retried = 0;
  for (size_t i = before; i < reads.size(); ++i) {
    // A read counts as a retry only when it lies wholly inside one of the two bad ranges.
    const bool first = reads[i].offset >= 100 * 512 && reads[i].offset + reads[i].length <= 103 * 512;
    const bool second = reads[i].offset >= 3000 * 512 && reads[i].offset + reads[i].length <= 3001 * 512;
    if (first || second) ++retried;
    // Every read that was not answered bad counts toward the total read elsewhere, whatever its
    // offset.
    if (reads[i].outcome != "bad") elsewhere += reads[i].length;
  }
  EXPECT_GE(retried, 2);
  // The rerun may read at most 2 MiB / 8, which is 256 KiB, of good data.
  EXPECT_LE(elsewhere, source.size() / 8) << "the rerun read much more than the bad sectors";
  EXPECT_EQ(test::ReadFileBytes(copy), expected);
}

TEST_F(FaultyMediaCli, AFifoIsRefusedAtOnce) {
  const std::string fifo = work_.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& command : {"scan -q " + Quote(fifo), "image -q " + Quote(fifo) + " " +
                                                                   Quote(work_.File("copy.img"))}) {
    std::string output;
    // A FIFO must be refused at once with status 1. A blocking read would have ended in timeout's
    // 124.
    EXPECT_EQ(Run(command, output), 1) << command;  // not 124: timeout never had to stop it
    EXPECT_NE(output.find("is a FIFO (named pipe), not an image file or a disk"), std::string::npos) << output;
  }
  // Refused targets must leave no scan job behind.
  EXPECT_EQ(JobFolders(), 0u);
}

TEST_F(FaultyMediaCli, AFat32VolumeWith4096ByteSectorsIsSweptToItsEnd) {
  const std::vector<uint8_t> photo = Photo();
  const std::string image = work_.File("fat4k.img");
  std::string output;
  // A 300 MiB FAT32 volume with 4096-byte sectors and one sector per cluster.
  ASSERT_EQ(test::RunCommand("truncate -s 300M " + Quote(image) + " && mkfs.vfat -F 32 -S 4096 -s 1 " +
                                 Quote(image) + " >/dev/null",
                             &output),
            0)
      << output;
  // A lost photo near the end of the volume, in free clusters.
  const uint64_t photoOffset = (300ull << 20) - (1 << 20);
  std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(photoOffset));
  out.write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
  // Closing flushes the photo to the file before the CLI reads it.
  out.close();

  // The image file is checked first. This part needs no root and runs even when the device part is
  // skipped.
  ASSERT_EQ(Run("recover -q " + Quote(image) + " --to " + Quote(work_.File("from-file")) + " --category photo",
                output),
            0)
      << output;
  EXPECT_TRUE(AnyFileEquals(work_.File("from-file"), photo)) << output;

  // Only the loop-device half needs root; without it the test skips after the file check has
  // passed.
  PICTORIX_REQUIRE_ROOT();
  std::string loop;
  if (test::RunCommand("losetup --find --show --read-only --sector-size 4096 " + Quote(image), &loop) != 0) {
    GTEST_SKIP() << "cannot attach a 4096-byte-sector loop device: " << loop;
  }
  while (!loop.empty() && loop.back() == '\n') loop.pop_back();
  // Detaches the loop device however the test ends, including when an ASSERT returns early.
  struct Detach {
    std::string loop;
    ~Detach() { test::RunCommand("losetup --detach " + loop); }
  } detach{loop};
  ASSERT_EQ(Run("recover -q " + loop + " --to " + Quote(work_.File("from-device")) + " --category photo", output), 0)
      << output;
  EXPECT_TRUE(AnyFileEquals(work_.File("from-device"), photo)) << output;
}

}  // namespace
}  // namespace pictorix
