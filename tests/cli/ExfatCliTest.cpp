// pictorix-cli on the exFAT card image: the quick scan lists the deleted
// files under their folders and full names and no live file; the recovery
// writes them with their folders, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::FixturePath;
using test::ReadFileBytes;
using test::RunCommand;
using test::TempDir;

// Each test gets its own data folder through home_. The whole fixture is skipped when the exFAT
// image was not built.
class ExfatCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // When the image is missing, the skip message is the first line of exfat-card.skip. If that
    // file is missing or empty, a default message is used.
    if (std::filesystem::exists(FixturePath("exfat-card.img"))) return;
    std::ifstream in(FixturePath("exfat-card.skip"));
    std::string reason;
    std::getline(in, reason);
    GTEST_SKIP() << (reason.empty() ? "exfat-card.img was not built" : reason);
  }
  int Run(const std::string& arguments, std::string& output) {
    return RunCommand("XDG_DATA_HOME='" + home_.Path() + "' '" PICTORIX_CLI_PATH "' " + arguments, &output);
  }
  // Single quotes keep spaces in fixture paths from splitting a shell argument.
  static std::string Quote(const std::string& text) { return "'" + text + "'"; }

  TempDir home_;
};

TEST_F(ExfatCliTest, ScanListsDeletedFilesWithTheirNamesAndNoLiveOnes) {
  std::string output;
  ASSERT_EQ(Run("scan --quick " + Quote(FixturePath("exfat-card.img")), output), 0) << output;
  // The expected names include accented and non-Latin characters, and a deleted folder, which the
  // listing shows with a trailing slash.
  for (const char* name : {"Café été 2024.jpg", "写真 一番.jpg", "Old Trip/", "Ölberg Straße.txt", "nested.txt",
                           "frag.bin"}) {
    EXPECT_NE(output.find(name), std::string::npos) << name << "\n" << output;
  }
  // These names belong to live files, and a quick scan of deleted files must not list them.
  for (const char* name : {"keep.txt", "live photo.jpg", "spacer1.bin"}) {
    EXPECT_EQ(output.find(name), std::string::npos) << name << "\n" << output;
  }
}

TEST_F(ExfatCliTest, RecoverWritesEveryDeletedFileUnderItsPath) {
  TempDir destination;
  std::string output;
  // With the folders layout, each file is written under its path on the card inside "out".
  ASSERT_EQ(Run("recover -q --quick --layout folders " + Quote(FixturePath("exfat-card.img")) + " " +
                Quote(destination.Path() + "/out"), output), 0)
      << output;
  std::ifstream in(FixturePath("exfat-manifest.tsv"));
  std::string line;
  int compared = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, path, source;
    std::getline(fields, kind, '\t');
    std::getline(fields, path, '\t');
    std::getline(fields, source, '\t');
    // Manifest rows are kind, path and source, split by tabs. Only rows of kind "exact" are
    // compared byte for byte.
    if (kind != "exact") continue;
    EXPECT_EQ(ReadFileBytes(destination.Path() + "/out/" + path), ReadFileBytes(FixturePath("exfat-src/" + source)))
        << path;
    ++compared;
  }
  // Five exact rows must be compared, so a shortened manifest cannot pass unnoticed.
  EXPECT_EQ(compared, 5);
  // Live files must not be written by the recovery.
  EXPECT_FALSE(std::filesystem::exists(destination.Path() + "/out/keep.txt"));
  EXPECT_FALSE(std::filesystem::exists(destination.Path() + "/out/Photos 2024/live photo.jpg"));
}

}  // namespace
}  // namespace pictorix
