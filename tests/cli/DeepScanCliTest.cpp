// pictorix-cli over the deep scan: scan, then ls, search and recover from
// the scan logs without scanning again; bad targets fail with one line and
// leave no scan logs behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

class DeepScanCli : public ::testing::Test {
 protected:
  int Run(const std::string& arguments, std::string& output) {
    return test::RunCommand("XDG_DATA_HOME='" + home_.Path() + "' '" PICTORIX_CLI_PATH "' " + arguments + " </dev/null",
                            &output);
  }
  std::vector<std::string> JobFolders() const {
    std::vector<std::string> folders;
    const std::string logs = home_.Path() + "/VeltroPictorix/ScanLog";
    if (!std::filesystem::exists(logs)) return folders;
    for (const auto& entry : std::filesystem::directory_iterator(logs)) {
      if (entry.is_directory()) folders.push_back(entry.path().string());
    }
    return folders;
  }
  test::TempDir home_;
  test::TempDir work_;
};

TEST_F(DeepScanCli, ScanThenListSearchAndRecoverFromTheLogs) {
  const std::string card = work_.File("card.img");
  std::filesystem::copy_file(test::FixturePath("demo-card.img"), card);
  std::string output;
  ASSERT_EQ(Run("scan -q '" + card + "'", output), 0) << output;
  EXPECT_NE(output.find("LostFolder"), std::string::npos) << output;  // photos lost to the quick format
  EXPECT_NE(output.find("(deep scan)"), std::string::npos) << output;
  std::string listed;
  ASSERT_EQ(Run("ls '" + card + "'", listed), 0) << listed;
  EXPECT_EQ(listed, output);  // the same results, read back without scanning
  // The count says what the listing shows (carved copies of named files left out).
  EXPECT_NE(output.find("\n10 found: 6 files in 4 folders"), std::string::npos) << output;

  ASSERT_EQ(Run("search '" + card + "' --category photo --json", output), 0) << output;
  const nlohmann::json found = nlohmann::json::parse(output);
  EXPECT_EQ(found["files"], 6);

  ASSERT_EQ(Run("recover -q '" + card + "' --to '" + work_.File("out") + "' --category photo", output), 0) << output;
  for (const char* name : {"TRIP_0009.JPG", "TRIP_0010.JPG", "Ceremony and vows 1.jpg"}) {
    EXPECT_EQ(test::ReadFileBytes(work_.File(std::string("out/photo/") + name)),
              test::ReadFileBytes(test::FixturePath(std::string("demo-src/") + name)))
        << name;
  }
  EXPECT_EQ(JobFolders().size(), 1u);  // one scan, one job

  // Recovering everything gives each photo once: carved copies of files found
  // through the file system are left out.
  ASSERT_EQ(Run("recover -q '" + card + "' --to '" + work_.File("all") + "'", output), 0) << output;
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work_.File("all"))) {
    files += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(files, 6u);
}

// Deleted photos that the file system still names are carved again by the
// sweep; those copies are neither listed nor counted, not even while the
// scan runs.
TEST_F(DeepScanCli, TheProgressNeverCountsCarvedCopiesOfNamedFiles) {
  const std::string card = work_.File("card.img");
  std::string output;
  std::string commands = "truncate -s 16M '" + card + "' && mkfs.vfat '" + card + "' >/dev/null";
  for (const char* name : {"TRIP_0001.JPG", "TRIP_0002.JPG", "TRIP_0003.JPG"}) {
    commands += " && MTOOLS_SKIP_CHECK=1 mcopy -i '" + card + "' '" + test::FixturePath(std::string("demo-src/") + name) +
                "' ::" + name;
  }
  commands += " && MTOOLS_SKIP_CHECK=1 mdel -i '" + card + "' ::TRIP_0001.JPG ::TRIP_0002.JPG";
  ASSERT_EQ(test::RunCommand(commands, &output), 0) << output;
  ASSERT_EQ(Run("scan '" + card + "'", output), 0) << output;
  EXPECT_NE(output.find("\n2 found: 2 files in 0 folders"), std::string::npos) << output;
  for (size_t at = 0; (at = output.find(" found\n", at)) != std::string::npos; ++at) {
    const size_t count = output.rfind(' ', at - 1);
    EXPECT_EQ(output.substr(count + 1, at - count - 1), "2") << output;
  }
}

TEST_F(DeepScanCli, BadTargetsFailWithOneLineAndLeaveNoLogs) {
  test::WriteFileBytes(work_.File("empty.img"), {});
  test::WriteFileBytes(work_.File("small.img"), std::vector<uint8_t>(10000, 0));
  struct Case {
    std::string arguments;
    std::string expected;
  };
  const Case cases[] = {
      {"scan '" + work_.File("missing.img") + "'", "cannot find the file"},
      {"scan '" + work_.File("empty.img") + "'", "too small"},
      {"scan '" + work_.File("small.img") + "'", "too small"},
      {"ls '" + work_.File("small.img") + "'", "too small"},
      {"search '" + work_.File("missing.img") + "' --types jpg", "cannot find the file"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_NE(Run(c.arguments + " 2>&1", output), 0) << c.arguments;
    EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  }
  EXPECT_TRUE(JobFolders().empty());
}

TEST_F(DeepScanCli, ListingBeforeAnyScanSaysSo) {
  const std::string card = work_.File("card.img");
  std::filesystem::copy_file(test::FixturePath("demo-card.img"), card);
  std::string output;
  EXPECT_EQ(Run("ls '" + card + "' 2>&1", output), 1);
  EXPECT_NE(output.find("no scan of"), std::string::npos) << output;
}

// A phone and camera card that held raw + JPEG pairs, HEIC photos and a
// recording, then quick-formatted: each file comes back byte-exact, by its
// name (its folder's entries outlive the format) and not also as a carved
// copy.
TEST_F(DeepScanCli, AFormattedPhoneCardGivesBackEveryFileByName) {
  const std::string card = work_.File("card.img");
  std::filesystem::copy_file(test::FixturePath("phone-card.img"), card);
  std::string output;
  ASSERT_EQ(Run("scan -q '" + card + "'", output), 0) << output;
  // The old files are no longer on the card, though their entries were live.
  EXPECT_EQ(output.find("existing"), std::string::npos) << output;
  EXPECT_NE(output.find("lost"), std::string::npos) << output;
  ASSERT_EQ(Run("recover -q '" + card + "' --to '" + work_.File("out") + "'", output), 0) << output;

  std::map<std::vector<uint8_t>, std::vector<std::string>> recovered;  // content -> names
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work_.File("out"))) {
    if (entry.is_regular_file()) {
      recovered[test::ReadFileBytes(entry.path().string())].push_back(entry.path().filename().string());
    }
  }
  std::ifstream manifest(test::FixturePath("phone-card.tsv"));
  std::string line;
  size_t files = 0;
  while (std::getline(manifest, line)) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string path = line.substr(0, tab);
    const std::string name = path.substr(path.rfind('/') + 1);
    const auto found = recovered.find(test::ReadFileBytes(test::FixturePath("phone-card-src/" + line.substr(tab + 1))));
    ASSERT_NE(found, recovered.end()) << path << " was not recovered byte-exact";
    EXPECT_EQ(found->second, std::vector<std::string>{name}) << path;
    ++files;
  }
  EXPECT_EQ(files, 7u);
}

}  // namespace
}  // namespace pictorix
