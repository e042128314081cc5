// pictorix-cli on images of whole disks with an MBR or GPT table: each
// partition's deleted files come back under their names and folders, the
// photo in the unpartitioned stretch is carved, live files and NTFS system
// files are neither listed nor recovered, and `disks` reads the table of an
// image, and of a loop device the kernel shows no partitions of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::RunCommand;
using test::TempDir;

// Builds a shell command with XDG_DATA_HOME set to the test's own TempDir, so scan logs stay
// private to that test. The arguments are appended as given, so callers quote paths themselves.
std::string Cli(const TempDir& home, const std::string& arguments) {
  return "XDG_DATA_HOME='" + home.Path() + "' '" PICTORIX_CLI_PATH "' " + arguments;
}

// FAT shows a short folder name ("DCIM") in lower case: paths compare without case.
std::string Lower(std::string text) {
  // Each char goes through unsigned char because std::tolower is undefined for negative values
  // other than EOF. Manifest keys, scanned paths and hashed paths all go through this, so they
  // compare without case.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// What make-partitioned-images.sh says the scan must show.
struct DiskManifest {
  // Top-level folder names the scan must show, in manifest order; the ls check uses the first one.
  std::vector<std::string> areas;
  std::map<std::string, std::string> deleted;  // "Area/folder/name" -> sha256
  // A vector of pairs rather than a map: only the area and the hash are known for a carved file,
  // and one area may hold several.
  std::vector<std::pair<std::string, std::string>> carved;  // area folder, sha256
  std::vector<std::string> live;
};

// Reads tab-separated rows by their first field and ignores rows too short for their kind or of an
// unknown kind. A repeated deleted path keeps its last hash, and deleted paths are lower-cased to
// match scanned and written paths.
DiskManifest ReadManifest(const std::string& path) {
  DiskManifest manifest;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    if (fields.size() >= 2 && fields[0] == "area") manifest.areas.push_back(fields[1]);
    if (fields.size() >= 3 && fields[0] == "deleted") manifest.deleted[Lower(fields[1])] = fields[2];
    if (fields.size() >= 3 && fields[0] == "carved") manifest.carved.emplace_back(fields[1], fields[2]);
    if (fields.size() >= 2 && fields[0] == "live") manifest.live.push_back(fields[1]);
  }
  return manifest;
}

// sha256 of every file below `folder`, by path relative to it.
std::map<std::string, std::string> HashesBelow(const std::string& folder) {
  std::string output;
  // The exit status is not checked, so a missing folder just yields an empty map.
  RunCommand("cd '" + folder + "' && find . -type f -exec sha256sum {} +", &output);
  std::map<std::string, std::string> hashes;
  std::stringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    // The digest, two spaces and "./" take 68 characters, so the key starts at the relative path:
    // "<64 hex>  ./DCIM/a.jpg" gives "dcim/a.jpg". Shorter lines hold no path and are skipped.
    if (line.size() > 68) hashes[Lower(line.substr(68))] = line.substr(0, 64);  // "<hash>  ./path"
  }
  return hashes;
}

class PartitionedDiskCli : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    image_ = test::FixturePath(std::string("partitioned/") + GetParam() + ".img");
    // test -s fails for an absent or empty file, so a table whose image was not generated is
    // skipped rather than failed.
    if (RunCommand("test -s '" + image_ + "'") != 0) GTEST_SKIP() << "fixture missing: " << image_;
    manifest_ = ReadManifest(test::FixturePath(std::string("partitioned/") + GetParam() + ".manifest"));
    // An empty deleted list would let the listing and recovery checks pass without testing
    // anything.
    ASSERT_FALSE(manifest_.deleted.empty());
  }
  std::string image_;
  DiskManifest manifest_;
};

TEST_P(PartitionedDiskCli, ScanShowsEachPartitionsDeletedFilesAndTheCarvedPhotoButNoLiveFile) {
  TempDir home;
  std::string output;
  // stderr is discarded so that only the JSON document on stdout reaches the parser.
  ASSERT_EQ(RunCommand(Cli(home, "scan --json '" + image_ + "' 2>/dev/null"), &output), 0) << output;
  const nlohmann::json scan = nlohmann::json::parse(output);
  std::set<std::string> topFolders, files;
  std::map<std::string, int> carvedPerFolder;
  for (const auto& record : scan["records"]) {
    const std::string folder = record["folder"], name = record["name"];
    // Folders with an empty parent folder are the top-level area folders compared against the
    // manifest's areas.
    if (record["isFolder"] && folder.empty()) topFolders.insert(name);
    if (record["isFolder"]) continue;
    files.insert(Lower(folder + name));
    if (record["source"] == "carved") ++carvedPerFolder[folder];
    // Live and system files are matched by bare name, in every folder.
    for (const std::string& live : manifest_.live) EXPECT_NE(name, live) << "live or system file listed: " << folder;
  }
  EXPECT_EQ(topFolders, std::set<std::string>(manifest_.areas.begin(), manifest_.areas.end()));
  for (const auto& [path, hash] : manifest_.deleted) EXPECT_TRUE(files.count(path)) << "not listed: " << path;
  // A carved record sits directly in its area, whose folder string is the area name plus a slash.
  // operator[] yields 0 for an area with no carved file, which fails the check.
  for (const auto& [area, hash] : manifest_.carved) EXPECT_GE(carvedPerFolder[area + "/"], 1) << area;

  // ls of one area's folder shows that area only.
  const std::string area = manifest_.areas.front();
  // The area is quoted because area names such as "Partition 1 (FAT32)" hold spaces and
  // parentheses.
  ASSERT_EQ(RunCommand(Cli(home, "ls --json '" + image_ + "' '" + area + "'"), &output), 0) << output;
  const nlohmann::json listed = nlohmann::json::parse(output);
  for (const auto& record : listed["records"]) {
    // rfind at position 0 can only match at the start, so this is a prefix test: every record's
    // folder begins with the area and a slash.
    EXPECT_EQ(std::string(record["folder"]).rfind(area + "/", 0), 0u) << record.dump();
  }
}

TEST_P(PartitionedDiskCli, RecoverWritesOnlyTheDeletedAndCarvedFilesByteExact) {
  TempDir home;
  std::string output;
  ASSERT_EQ(RunCommand(Cli(home, "recover -q '" + image_ + "' --to '" + home.File("out") + "'"), &output), 0)
      << output;
  // Multisets keep duplicates, so two files with equal content must both be written, and any extra
  // file, such as a live one, adds a hash that is not expected.
  std::multiset<std::string> expected, written;
  for (const auto& [path, hash] : manifest_.deleted) expected.insert(hash);
  for (const auto& [area, hash] : manifest_.carved) expected.insert(hash);
  for (const auto& [path, hash] : HashesBelow(home.File("out"))) written.insert(hash);
  EXPECT_EQ(written, expected) << output;

  // In the folders the files were found in: one folder per area.
  ASSERT_EQ(RunCommand(Cli(home, "recover -q '" + image_ + "' --layout folders --to '" + home.File("tree") + "'"),
                       &output), 0) << output;
  const std::map<std::string, std::string> tree = HashesBelow(home.File("tree"));
  // The folders layout must hold as many files as the flat layout expects, so no extra or missing
  // file hides behind the per-path checks below.
  EXPECT_EQ(tree.size(), expected.size()) << output;
  for (const auto& [path, hash] : manifest_.deleted) {
    const auto found = tree.find(path);
    ASSERT_NE(found, tree.end()) << path << "\n" << output;
    EXPECT_EQ(found->second, hash) << path;
  }
  for (const auto& [area, hash] : manifest_.carved) {
    const bool inArea = std::any_of(tree.begin(), tree.end(), [&](const auto& entry) {
      // Tree keys are lower-cased, so the area is lower-cased too. The carved file may have any
      // name as long as it lies under its area folder with the right hash.
      return entry.first.rfind(Lower(area) + "/", 0) == 0 && entry.second == hash;
    });
    EXPECT_TRUE(inArea) << area;
  }
}

TEST_P(PartitionedDiskCli, DisksListsThePartitionsOfTheImagesTable) {
  TempDir home;
  std::string output;
  ASSERT_EQ(RunCommand(Cli(home, "disks --json '" + image_ + "'"), &output), 0) << output;
  std::set<std::string> systems;
  const nlohmann::json disks = nlohmann::json::parse(output);
  for (const auto& volume : disks["volumes"]) {
    if (volume["kind"] == "volume") systems.insert(volume["fileSystem"]);
  }
  // Only entries of kind volume count. The set must be exactly FAT32 and NTFS for both the MBR
  // image and the GPT image.
  EXPECT_EQ(systems, (std::set<std::string>{"FAT32", "NTFS"})) << output;
}

INSTANTIATE_TEST_SUITE_P(Tables, PartitionedDiskCli, ::testing::Values("mbr-disk", "gpt-disk"));

TEST(PartitionedDiskCliLoop, DisksListsPartitionsOfALoopDeviceWithoutPartitionScanning) {
  PICTORIX_REQUIRE_ROOT();
  const std::string image = test::FixturePath("partitioned/mbr-disk.img");
  if (RunCommand("test -s '" + image + "'") != 0) GTEST_SKIP() << "fixture missing: " << image;
  // The image is attached read-only with partition scanning off, so the kernel makes no partition
  // nodes and the program must read the table itself.
  test::LoopDevice loop(image, /*readOnly=*/true, /*partitions=*/false);
  if (loop.Path().empty()) GTEST_SKIP() << "cannot attach a loop device: " << loop.Error();
  // Strips the directory: "/dev/loop3" gives "loop3", the name used under /sys/block.
  const std::string name = loop.Path().substr(loop.Path().rfind('/') + 1);
  // ls fails when the first-partition node is absent. If it exists, the kernel has split the disk
  // and the test could not show that the program reads the table.
  ASSERT_NE(RunCommand("ls /sys/block/" + name + "/" + name + "p1"), 0) << "the kernel shows partitions";
  TempDir home;
  std::string output;
  // With no target, disks lists every disk as a JSON array; only the entry whose device is this
  // loop device is read.
  ASSERT_EQ(RunCommand(Cli(home, "disks --json"), &output), 0) << output;
  std::map<int, std::string> partitions;  // start -> file system
  const nlohmann::json disks = nlohmann::json::parse(output);
  for (const auto& disk : disks) {
    if (disk["device"] != loop.Path()) continue;
    for (const auto& volume : disk["volumes"]) {
      if (volume["kind"] == "volume") partitions[volume["start"]] = volume["fileSystem"];
    }
  }
  // Keyed by start sector, so the comparison checks both where each partition begins and which
  // file system it holds.
  EXPECT_EQ(partitions, (std::map<int, std::string>{{2048, "FAT32"}, {81920, "NTFS"}})) << output;

  // The device itself scans like its image: partition by partition.
  ASSERT_EQ(RunCommand(Cli(home, "scan --json " + loop.Path() + " 2>/dev/null"), &output), 0) << output;
  std::set<std::string> topFolders;
  const nlohmann::json scan = nlohmann::json::parse(output);
  for (const auto& record : scan["records"]) {
    if (record["isFolder"] && record["folder"] == "") topFolders.insert(record["name"]);
  }
  // As with the image, each partition and the space outside them get their own top-level folder.
  EXPECT_EQ(topFolders, (std::set<std::string>{"Partition 1 (FAT32)", "Partition 5 (NTFS)", "Unpartitioned space"}));
}

}  // namespace
}  // namespace pictorix
