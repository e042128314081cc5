// pictorix-cli's diagnostics: every command takes --verbose, which names
// the faults passed over on the way, and a failure is followed by a detail
// line that says where it happened.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::FixturePath;
using test::RunCommand;
using test::TempDir;

class DiagnosticsCliTest : public ::testing::Test {
 protected:
  // Runs `prefix` then the program with a private data folder; stdout and
  // stderr together.
  int Run(const std::string& arguments, std::string& output, const std::string& prefix = "") {
    return RunCommand("XDG_DATA_HOME='" + home_.Path() + "' bash -c \"" + prefix + "exec '" PICTORIX_CLI_PATH "' " +
                          arguments + "\" 2>&1",
                      &output);
  }
  TempDir home_;
};

TEST_F(DiagnosticsCliTest, EveryCommandTakesVerbose) {
  for (const char* command : {"scan", "ls", "search", "recover", "disks", "image", "scans", "forget"}) {
    std::string output;
    EXPECT_EQ(Run(std::string(command) + " --help", output), 0) << command;
    EXPECT_NE(output.find("--verbose"), std::string::npos) << command << ":\n" << output;
  }
}

// Files that may not grow past a limit: writing them fails part way.
std::string SizeLimit(int kibibytes) { return "trap '' XFSZ; ulimit -f " + std::to_string(kibibytes) + "; "; }

TEST_F(DiagnosticsCliTest, VerboseNamesWhatIsPassedOverAndQuietDoesNot) {
  TempDir work;
  const std::string image = work.File("card.img");
  ASSERT_EQ(RunCommand("cp '" + FixturePath("fat16.img") + "' '" + image + "'"), 0);
  // The scan's log cannot be written whole.
  std::string quiet;
  EXPECT_NE(Run("scan --quick -q --restart '" + image + "'", quiet, SizeLimit(2)), 0) << quiet;
  EXPECT_EQ(quiet.find("pictorix: ["), std::string::npos) << quiet;
  std::string verbose;
  EXPECT_NE(Run("scan --quick -q --restart --verbose '" + image + "'", verbose, SizeLimit(2)), 0) << verbose;
  EXPECT_NE(verbose.find("pictorix: [scan log] writing the scan log '"), std::string::npos) << verbose;
}

TEST_F(DiagnosticsCliTest, AFailureIsFollowedByItsDetail) {
  TempDir work;
  std::string output;
  EXPECT_EQ(Run("image -q '" + FixturePath("fat16.img") + "' '" + work.File("copy.img") + "'", output, SizeLimit(64)),
            1)
      << output;
  EXPECT_NE(output.find("the image could not be written: The file size exceeds the limit allowed and cannot be "
                        "saved.\n  detail: writing 65536 bytes at byte 65536 of the image"),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace pictorix
