// pictorix-cli end to end on the FAT fixture images: the scan lists the
// deleted files, the recovery writes them (with their folders) whose hashes
// equal the originals, and failures are one line with a non-zero exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::FixturePath;
using test::RunCommand;
using test::TempDir;

class PictorixCliTest : public ::testing::Test {
 protected:
  // Runs the program with a private data folder; stdout and stderr together.
  int Run(const std::string& arguments, std::string& output) {
    // XDG_DATA_HOME points at home_, so each test starts with no scan logs and leaves none for
    // other tests.
    return RunCommand("XDG_DATA_HOME='" + home_.Path() + "' '" PICTORIX_CLI_PATH "' " + arguments, &output);
  }
  // Single quotes keep spaces in fixture and temporary paths together as one shell word.
  static std::string Quote(const std::string& text) { return "'" + text + "'"; }
  static std::string Sha256(const std::string& path) {
    std::string output;
    // On failure, returns a text that no digest can equal, so a missing recovered file fails the
    // comparison instead of matching another missing file.
    if (RunCommand("sha256sum " + Quote(path), &output) != 0) return "missing " + path;
    return output.substr(0, 64);
  }

  TempDir home_;
};

struct ManifestEntry {
  std::string kind, path, source;
};

// Reads up to three tab-separated fields per line, leaving absent ones empty. Every line is kept,
// so callers filter by kind.
std::vector<ManifestEntry> Manifest() {
  std::vector<ManifestEntry> entries;
  std::ifstream in(FixturePath("fat-manifest.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ManifestEntry entry;
    std::getline(fields, entry.kind, '\t');
    std::getline(fields, entry.path, '\t');
    std::getline(fields, entry.source, '\t');
    entries.push_back(entry);
  }
  return entries;
}

TEST_F(PictorixCliTest, ScanListsDeletedFilesAndNotLiveOnes) {
  std::string output;
  ASSERT_EQ(Run("scan --quick " + Quote(FixturePath("fat16.img")), output), 0) << output;
  EXPECT_NE(output.find("(quick scan)"), std::string::npos) << output;
  EXPECT_NE(output.find("Scanning"), std::string::npos) << output;
  EXPECT_NE(output.find("!hoto.jpg  1320 bytes"), std::string::npos) << output;
  EXPECT_NE(output.find("Long Name Photo 2024.jpg"), std::string::npos) << output;
  // Two leading spaces mark a file listed one folder deeper.
  EXPECT_NE(output.find("  !ested.txt"), std::string::npos) << output;  // nested one level deeper
  EXPECT_NE(output.find("intact"), std::string::npos) << output;
  // Live files must not appear in the listing at all.
  EXPECT_EQ(output.find("keep.txt"), std::string::npos) << output;
  EXPECT_EQ(output.find("inside.txt"), std::string::npos) << output;
}

TEST_F(PictorixCliTest, RecoverWritesEveryFoundFileWithItsFoldersAndHashes) {
  for (const char* image : {"fat12.img", "fat32.img"}) {
    SCOPED_TRACE(image);
    TempDir destination;
    std::string output;
    ASSERT_EQ(Run("recover -q --quick --layout folders " + Quote(FixturePath(image)) + " " +
                  Quote(destination.Path() + "/out"), output), 0)
        << output;
    for (const ManifestEntry& entry : Manifest()) {
      // Only entries of kind exact are compared by hash; the others are not expected back byte for
      // byte.
      if (entry.kind != "exact") continue;
      EXPECT_EQ(Sha256(destination.Path() + "/out/" + entry.path), Sha256(FixturePath("fat-src/" + entry.source)))
          << entry.path;
    }
    // keep.txt is a live file, so nothing of that name may be written.
    EXPECT_FALSE(std::filesystem::exists(destination.Path() + "/out/keep.txt"));
  }
}

TEST_F(PictorixCliTest, ScansABlockDevice) {
  PICTORIX_REQUIRE_ROOT();
  // Attaching needs root. An empty path means no loop device could be set up, and the test is
  // skipped rather than failed.
  test::LoopDevice loop(FixturePath("fat32.img"));
  if (loop.Path().empty()) GTEST_SKIP() << "cannot attach a loop device: " << loop.Error();
  std::string output;
  ASSERT_EQ(Run("scan -q --quick " + loop.Path(), output), 0) << output;
  EXPECT_NE(output.find("Deep Picture.jpg"), std::string::npos) << output;
}

TEST_F(PictorixCliTest, RecoverOnlyChosenExtensions) {
  TempDir destination;
  std::string output;
  // --ext JPG also selects the lower-case .jpg names, as the checks below show. It drops the .txt
  // files, and a folder holding no matching file, such as !ELDIR/!UB, is not created.
  ASSERT_EQ(Run("recover -q --quick --layout folders --ext JPG " + Quote(FixturePath("fat16.img")) + " " +
                Quote(destination.Path()), output), 0)
      << output;
  EXPECT_TRUE(std::filesystem::exists(destination.Path() + "/!hoto.jpg"));
  EXPECT_TRUE(std::filesystem::exists(destination.Path() + "/!ELDIR/Deep Picture.jpg"));
  EXPECT_FALSE(std::filesystem::exists(destination.Path() + "/LIVEDIR/!one.txt"));
  EXPECT_FALSE(std::filesystem::exists(destination.Path() + "/!ELDIR/!UB"));
}

TEST_F(PictorixCliTest, HostileNamesAreMadeSafeInsideTheDestination) {
  // The long name "Long Name Photo 2024.jpg" becomes "../../evil\x01/xto 2024.jpg".
  auto image = test::ReadFileBytes(FixturePath("fat16.img"));
  const std::u16string from = u"Long Name Pho";
  const std::u16string to = u"../../evil\x01/x";
  static constexpr size_t kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  bool patched = false;
  // Walks the image in 32-byte directory-entry steps and patches only the first entry that
  // matches. An attribute byte of 0x0F at offset 11 marks a FAT long-name entry.
  for (size_t entry = 0; entry + 32 <= image.size() && !patched; entry += 32) {
    if (image[entry + 11] != 0x0F) continue;
    bool same = true;
    for (size_t i = 0; i < 13 && same; ++i) {
      // Each character is two little-endian bytes at kOffsets[i]; the comparison stops at the
      // first mismatch.
      same = (image[entry + kOffsets[i]] | (image[entry + kOffsets[i] + 1] << 8)) == from[i];
    }
    for (size_t i = 0; i < 13 && same; ++i) {
      // Writes the low byte, then the high byte. Both strings are 13 characters, one long-name
      // entry's worth, so no other entry changes.
      image[entry + kOffsets[i]] = static_cast<uint8_t>(to[i]);
      image[entry + kOffsets[i] + 1] = static_cast<uint8_t>(to[i] >> 8);
    }
    // Set only after a full match and patch, which also ends the loop.
    patched = same;
  }
  ASSERT_TRUE(patched);
  TempDir folder;
  test::WriteFileBytes(folder.File("hostile.img"), image);
  const std::string destination = folder.Path() + "/a/b/out";
  std::string output;
  ASSERT_EQ(Run("recover -q --quick --layout folders " + Quote(folder.File("hostile.img")) + " " + Quote(destination),
                output), 0) << output;
  EXPECT_NE(output.find("name changed"), std::string::npos) << output;
  EXPECT_NE(output.find("evil?/x"), std::string::npos) << output;  // printed without the control character
  // Slashes and the control character each become an underscore, and the file lands directly in
  // the destination. "../../evil\x01/xto 2024.jpg" is saved as ".._.._evil__xto 2024.jpg" with
  // long.jpg's content.
  EXPECT_EQ(Sha256(destination + "/.._.._evil__xto 2024.jpg"), Sha256(FixturePath("fat-src/long.jpg")));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
    const std::string where = entry.path().string();
    if (where == folder.File("hostile.img") || where == folder.Path() + "/a" || where == folder.Path() + "/a/b") {
      continue;
    }
    // Apart from the image and the destination's parents a and a/b, every path must start with the
    // destination, so nothing was written above it.
    EXPECT_EQ(where.rfind(destination, 0), 0u) << where;
  }
}

TEST_F(PictorixCliTest, FailuresAreOneClearLineAndNonZeroExit) {
  TempDir folder;
  const std::string notFat = folder.File("zeros.img");
  // 64 KiB of zero bytes, in which no file system can be recognised.
  std::ofstream(notFat) << std::string(65536, '\0');
  const std::string locked = folder.File("locked.img");
  std::filesystem::copy_file(FixturePath("fat12.img"), locked);
  // With no permissions at all, opening the file fails for an ordinary user.
  std::filesystem::permissions(locked, std::filesystem::perms::none);

  struct Case {
    std::string arguments;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"scan " + Quote(folder.File("missing.img")), "cannot find the file"},
      {"scan --quick " + Quote(notFat), "holds no FAT, exFAT or NTFS file system"},
      {"scan " + Quote(folder.Path()), "is a folder"},
      {"recover --quick " + Quote(notFat) + " " + Quote(folder.File("out")), "holds no FAT, exFAT or NTFS file system"},
  };
  // Root ignores file permissions, so this case is added only when the test is not running as
  // root.
  if (!test::IsRoot()) cases.push_back({"scan " + Quote(locked), "Access is denied"});
  for (const Case& c : cases) {
    std::string output;
    EXPECT_NE(Run(c.arguments + " 2>&1", output), 0) << c.arguments;
    EXPECT_NE(output.find(c.expected), std::string::npos) << output;
    // Exactly one newline: each failure must be a single line.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  }
  std::string output;
  // Running with no arguments at all must also end with a non-zero exit code.
  EXPECT_NE(Run("", output), 0);
}

}  // namespace
}  // namespace pictorix
