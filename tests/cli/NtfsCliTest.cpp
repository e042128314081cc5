// pictorix-cli on NTFS images end to end: every deleted file whose clusters
// were not reused comes back byte-exact under its folder path.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

TEST(NtfsCli, RecoversTheDeletedFilesOfAnNtfsImage) {
  // Each image is recovered into a fresh TempDir that is also the data folder, so no scan log from
  // the first image carries over to the second.
  for (const std::string image : {"ntfs/ntfs-s512-c4096", "ntfs/ntfs-s4096-c4096"}) {
    test::TempDir dir;
    std::string output;
    const std::string command = "XDG_DATA_HOME='" + dir.Path() + "' '" PICTORIX_CLI_PATH "' recover -q --quick --layout folders '" +
                                test::FixturePath(image + ".img") + "' '" + dir.File("out") + "'";
    ASSERT_EQ(test::RunCommand(command, &output), 0) << output;

    std::ifstream manifest(test::FixturePath(image + ".manifest"));
    std::string line;
    int checked = 0;
    while (std::getline(manifest, line)) {
      std::istringstream fields(line);
      std::string kind, path, size, hash, flags;
      std::getline(fields, kind, '\t');
      std::getline(fields, path, '\t');
      std::getline(fields, size, '\t');
      std::getline(fields, hash, '\t');
      std::getline(fields, flags, '\t');
      // Manifest rows are tab-separated kind, path, size, hash and flags. Only deleted files
      // flagged exact are expected back byte for byte, so every other row is skipped.
      if (kind != "deleted" || flags.find("exact") == std::string::npos) continue;
      std::string sum;
      ASSERT_EQ(test::RunCommand("sha256sum '" + dir.File("out/" + path) + "'", &sum), 0) << image << " " << path;
      EXPECT_EQ(sum.substr(0, 64), hash) << image << " " << path;
      ++checked;
    }
    // A floor of ten stops a missing or empty manifest from passing with zero checks, because a
    // failed ifstream just ends the loop.
    EXPECT_GE(checked, 10) << image;
  }
}

}  // namespace
}  // namespace pictorix
