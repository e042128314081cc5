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

TEST_F(DiagnosticsCliTest, VerboseNamesWhatIsPassedOverAndQuietDoesNot) {
  TempDir work;
  const std::string image = work.File("card.img");
  ASSERT_EQ(RunCommand("cp '" + FixturePath("fat16.img") + "' '" + image + "'"), 0);
  // Scan logs that may not grow past 2 KiB: the log of the scan cannot be written.
  const std::string limit = "trap '' XFSZ; ulimit -f 2; ";
  std::string quiet;
  EXPECT_NE(Run("scan --quick -q --restart '" + image + "'", quiet, limit), 0) << quiet;
  EXPECT_EQ(quiet.find("pictorix: ["), std::string::npos) << quiet;
  // The failure's status text, then where it happened.
  EXPECT_NE(quiet.find("part of the scan log could not be read: The file size exceeds the limit"), std::string::npos)
      << quiet;
  EXPECT_NE(quiet.find("\n  detail: writing the scan log '"), std::string::npos) << quiet;

  std::string verbose;
  EXPECT_NE(Run("scan --quick -q --restart --verbose '" + image + "'", verbose, limit), 0) << verbose;
  EXPECT_NE(verbose.find("pictorix: [scan log] writing the scan log '"), std::string::npos) << verbose;
}

}  // namespace
}  // namespace pictorix
