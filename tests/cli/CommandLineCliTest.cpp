// What a user expects of pictorix-cli's command line: every wrong argument
// is refused with the value named, nothing is overwritten unasked, quick
// scans are kept like deep ones, the same file reached through a link is the
// same target, and output suits both people (progress off a terminal in
// plain lines) and programs (JSON that never breaks on a damaged name).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/ContentHash.h"
#include "engine/ScanLogCheck.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::FixturePath;
using test::TempDir;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// "2023-11-14T22:13:20" followed by its zone: "Z" or an offset "+01:00".
bool IsIsoTime(const std::string& text) {
  const std::string shape = "dddd-dd-ddTdd:dd:dd";
  const std::string zone = text.size() > shape.size() ? text.substr(shape.size()) : "";
  const bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':';
  if (text.size() < shape.size() || !(zone == "Z" || offset)) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return false;
  }
  return true;
}

class CommandLineCli : public ::testing::Test {
 protected:
  // Runs the program with a private data folder; stdout and stderr together.
  int Run(const std::string& arguments, std::string& output, const std::string& home = "") {
    return test::RunCommand("XDG_DATA_HOME=" + Quote(home.empty() ? home_.Path() : home) + " '" PICTORIX_CLI_PATH
                            "' " + arguments + " </dev/null 2>&1",
                            &output);
  }
  std::string Card() {
    const std::string card = work_.File("card.img");
    if (!std::filesystem::exists(card)) std::filesystem::copy_file(FixturePath("fat16.img"), card);
    return card;
  }

  TempDir home_;
  TempDir work_;
};

TEST_F(CommandLineCli, WrongArgumentsAreRefusedWithTheValueNamed) {
  const std::string card = Quote(Card());
  const std::string file = work_.File("a-file.txt");
  std::ofstream(file) << "text";
  std::filesystem::create_directory(work_.File("scanlog-is-a-file"));
  std::ofstream(work_.File("scanlog-is-a-file/data")) << "not a folder";
  struct Case {
    std::string arguments;
    std::vector<std::string> expected;  // all of these in the output
    std::string home = "";              // another data folder
  };
  const std::vector<Case> cases = {
      {"bogus " + card, {"unknown command 'bogus'"}},
      {"scan --bogus " + card, {"--bogus"}},
      {"recover " + card + " " + Quote(work_.File("dirA")) + " " + Quote(work_.File("dirB")), {"dirB"}},
      {"recover " + card + " " + Quote(work_.File("dirA")) + " --to " + Quote(work_.File("dirB")),
       {"destination", "--to"}},
      {"scan --resume --restart " + card, {"--resume", "--restart"}},
      {"recover --resume --restart " + card + " --to " + Quote(work_.File("dirA")), {"--resume", "--restart"}},
      {"search " + card + " --types 'j*g'", {"'j*g' is not a file type"}},
      {"search " + card + " --category bogus", {"unknown category 'bogus'", "others"}},
      {"recover " + card + " --to " + Quote(work_.File("dirA")) + " --category photo,bogus",
       {"unknown category 'bogus'"}},
      {"scan " + card + " --start -5", {"'-5' is not a sector number"}},
      {"image " + card + " " + Quote(work_.File("x.img")) + " --sectors -1", {"'-1' is not a sector number"}},
      {"scan " + card + " --start 99999999", {"--start 99999999 lies past the end", "sectors of 512 bytes"}},
      {"scan " + card + " --start 10 --sectors 99999999", {"runs past the end"}},
      {"recover -q --quick " + card + " --to " + Quote(file), {"is a file", "must be a folder"}},
      {"image -q " + card + " " + Quote(file), {"exists", "--force"}},
      {"scan -q --quick " + card, {"cannot keep scan logs in '" + work_.File("scanlog-is-a-file/data")},
       work_.File("scanlog-is-a-file/data")},
      {"scan -q --quick " + Quote(FixturePath("detection/ext4.img")), {"ext2/3/4", "cannot come back", "deep scan"}},
      {"ls " + card, {"no scan of", "pictorix-cli scan"}},
      {"ls " + card + " --start 2 --sectors 100", {"no scan of", "--start 2 --sectors 100"}},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(Run(c.arguments, output, c.home), 1) << c.arguments << "\n" << output;
    for (const std::string& expected : c.expected) {
      EXPECT_NE(output.find(expected), std::string::npos) << c.arguments << "\n" << output;
    }
    EXPECT_EQ(output.find("Error "), std::string::npos) << output;
  }
  std::ifstream kept(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "text");  // the image was not written over it
}

TEST_F(CommandLineCli, VersionAndForcedImage) {
  std::string output;
  ASSERT_EQ(Run("--version", output), 0) << output;
  EXPECT_EQ(output.rfind("pictorix-cli 0.", 0), 0u) << output;

  const std::string copy = work_.File("copy.img");
  std::ofstream(copy) << "old";
  ASSERT_EQ(Run("image -q --force " + Quote(Card()) + " " + Quote(copy), output), 0) << output;
  EXPECT_EQ(test::ReadFileBytes(copy), test::ReadFileBytes(Card()));
}

TEST_F(CommandLineCli, ExtVolumesSayWhatTheDeepScanCanDo) {
  std::string output;
  ASSERT_EQ(Run("scan -q " + Quote(FixturePath("detection/ext4.img")), output), 0) << output;
  EXPECT_NE(output.find("names and folders of its deleted files cannot come back"), std::string::npos) << output;
}

TEST_F(CommandLineCli, QuickScansAreKeptAndLinksReachTheSameTarget) {
  const std::string card = Card();
  const std::string link = work_.File("link.img");
  std::filesystem::create_symlink(card, link);
  std::string scanned;
  ASSERT_EQ(Run("scan -q --quick " + Quote(card), scanned), 0) << scanned;

  std::string output;
  ASSERT_EQ(Run("ls " + Quote(link), output), 0) << output;  // the scan of the file the link names
  EXPECT_EQ(output, scanned);
  EXPECT_NE(output.find("(quick scan)"), std::string::npos) << output;

  // Folder names found on FAT match whatever their case; a missing folder is said.
  ASSERT_EQ(Run("ls " + Quote(card) + " LIVEDIR", output), 0) << output;
  EXPECT_NE(output.find("!one.txt"), std::string::npos) << output;
  EXPECT_EQ(Run("ls " + Quote(card) + " nosuch", output), 1) << output;
  EXPECT_NE(output.find("no folder 'nosuch'"), std::string::npos) << output;

  ASSERT_EQ(Run("search " + Quote(card) + " --category photo", output), 0) << output;
  EXPECT_NE(output.find("Long Name Photo 2024.jpg"), std::string::npos) << output;

  // "others" is a category like the folder of that name.
  ASSERT_EQ(Run("recover -q --quick " + Quote(card) + " --to " + Quote(work_.File("out")) + " --category others",
                output), 0) << output;
  EXPECT_TRUE(std::filesystem::exists(work_.File("out/others/!ole1.bin"))) << output;
  EXPECT_FALSE(std::filesystem::exists(work_.File("out/photo"))) << output;
  EXPECT_EQ(output.find("Scanning"), std::string::npos) << output;  // the kept quick scan was used
}

TEST_F(CommandLineCli, ProgressOffATerminalIsPlainLines) {
  std::string output;
  ASSERT_EQ(Run("scan " + Quote(Card()), output), 0) << output;
  EXPECT_EQ(output.find('\r'), std::string::npos);
  const auto lines = std::count(output.begin(), output.end(), '\n');
  size_t progress = 0;
  for (size_t at = 0; (at = output.find("Scanning", at)) != std::string::npos; ++at) ++progress;
  EXPECT_GE(progress, 2u) << output;
  EXPECT_LE(progress, 22u) << output;  // one line every few percent
  EXPECT_GT(lines, 20);
  // The count the progress ends on is the count of the results.
  const size_t lastLine = output.rfind("Scanning");
  const std::string last = output.substr(lastLine, output.find('\n', lastLine) - lastLine);
  const size_t sectors = last.find("sectors  ");
  ASSERT_NE(sectors, std::string::npos) << last;
  const std::string count = last.substr(sectors + 9, last.find(" found") - sectors - 9);
  EXPECT_NE(output.find("\n" + count + " found: "), std::string::npos) << output;

  ASSERT_EQ(Run("scan --quiet " + Quote(Card()), output), 0) << output;
  EXPECT_EQ(output.find("Scanning"), std::string::npos) << output;
}

TEST_F(CommandLineCli, JsonNamesTheTargetAsGivenWithIsoTimesAndSurvivesDamagedNames) {
  const std::string card = Card();
  std::string output;
  ASSERT_EQ(Run("scan --quick --json " + Quote(card) + " 2>/dev/null", output), 0) << output;
  nlohmann::json json = nlohmann::json::parse(output);
  EXPECT_EQ(json["target"], card);
  EXPECT_EQ(json["complete"], true);
  bool sawDeleted = false;
  for (const auto& record : json["records"]) {
    if (record["isFolder"] == true) continue;
    const std::string modified = record["modified"];
    EXPECT_TRUE(IsIsoTime(modified)) << record;
    sawDeleted = sawDeleted || record["found"] == "deleted";
  }
  EXPECT_TRUE(sawDeleted);

  // A name in the kept scan log that is not UTF-8 (as a damaged medium can
  // give): the listing replaces the bad bytes. The log's check file is
  // sealed again, as if the scan had written that name itself.
  bool damaged = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.Path())) {
    if (!entry.is_regular_file() || entry.path().filename().string().rfind("Fast_", 0) != 0) continue;
    std::vector<uint8_t> bytes = test::ReadFileBytes(entry.path().string());
    const std::string name = "!hoto.jpg";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    if (at == bytes.end()) continue;
    at[0] = 0xFF;
    at[1] = 0xC3;
    test::WriteFileBytes(entry.path().string(), bytes);
    ScanLogCheck check;
    ASSERT_EQ(ReadScanLogCheck(entry.path().string(), check), kSuccess);
    ASSERT_LE(check.recordBytes, bytes.size());
    check.recordHash = ContentHash(kContentHashStart, bytes.data(), check.recordBytes);
    ASSERT_EQ(WriteScanLogCheck(entry.path().string(), check), kSuccess);
    damaged = true;
  }
  ASSERT_TRUE(damaged);
  ASSERT_EQ(Run("ls --json " + Quote(card) + " 2>/dev/null", output), 0) << output;
  json = nlohmann::json::parse(output);
  EXPECT_NE(output.find("\xEF\xBF\xBD"), std::string::npos) << output;  // U+FFFD in place of the bad bytes
}

// A file the user may not read is a permission matter, not a question of root.
TEST_F(CommandLineCli, AnUnreadableImageSaysItIsAboutPermission) {
  TempDir open;
  std::filesystem::permissions(open.Path(), std::filesystem::perms::all);
  std::filesystem::permissions(home_.Path(), std::filesystem::perms::all);
  const std::string locked = open.File("locked.img");
  std::filesystem::copy_file(FixturePath("fat12.img"), locked);
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
  std::string output;
  if (test::RunCommand("setpriv --help >/dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is missing";
  const std::string user = test::IsRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  test::RunCommand("XDG_DATA_HOME=" + Quote(home_.Path()) + " " + user + "'" PICTORIX_CLI_PATH "' scan " +
                       Quote(locked) + " 2>&1",
                   &output);
  EXPECT_NE(output.find("Access is denied"), std::string::npos) << output;
  EXPECT_NE(output.find("permissions"), std::string::npos) << output;
  EXPECT_EQ(output.find("root"), std::string::npos) << output;
}

}  // namespace
}  // namespace pictorix
