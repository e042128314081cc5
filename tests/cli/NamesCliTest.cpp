// pictorix-cli shows names and times as the file system had them: deleted
// NTFS files say so in JSON, with times in ISO 8601 with their offset, and
// FAT camera names keep their case, so the help's own "ls card.img
// DCIM/100CANON" form finds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/TestSupport.h"

namespace pictorix {
namespace {

class NamesCli : public ::testing::Test {
 protected:
  int Run(const std::string& arguments, std::string& output) const {
    const std::string command = "TZ='CET-1CEST,M3.5.0,M10.5.0/3' XDG_DATA_HOME='" + home_.Path() + "' '" +
                                PICTORIX_CLI_PATH "' " + arguments;
    return test::RunCommand(command, &output);
  }
  std::string Copy(const std::string& fixture) const {
    const std::string path = work_.File(fixture);
    std::filesystem::copy_file(test::FixturePath(fixture), path);
    return path;
  }
  test::TempDir home_;
  test::TempDir work_;
};

nlohmann::json ItemNamed(const nlohmann::json& items, const std::string& name) {
  for (const auto& item : items) {
    if (item["name"] == name) return item;
  }
  return nullptr;
}

TEST_F(NamesCli, NtfsDeletedFilesSayDeletedWithIsoTimes) {
  const std::string image = Copy("names-ntfs.img");
  std::string output;
  ASSERT_EQ(Run("scan -q '" + image + "'", output), 0) << output;
  ASSERT_EQ(Run("ls --json '" + image + "'", output), 0) << output;
  const nlohmann::json listing = nlohmann::json::parse(output);
  const nlohmann::json item = ItemNamed(listing["records"], "IMG_3001.JPG");
  ASSERT_FALSE(item.is_null()) << output;
  EXPECT_EQ(item["deleted"], true);
  EXPECT_EQ(item["source"], "quick-ntfs");
  // 2018-07-01 12:34:56 UTC from $STANDARD_INFORMATION, shown in the local zone.
  EXPECT_EQ(item["modified"], "2018-07-01T14:34:56+02:00");
  EXPECT_EQ(item["created"], "2017-07-01T14:34:56+02:00");

  ASSERT_EQ(Run("ls '" + image + "'", output), 0) << output;
  EXPECT_NE(output.find("modified 2018-07-01 14:34:56 CEST"), std::string::npos) << output;
}

TEST_F(NamesCli, FatCameraNamesKeepTheirCase) {
  const std::string image = Copy("names-fat32.img");
  std::string output;
  ASSERT_EQ(Run("scan -q '" + image + "'", output), 0) << output;
  ASSERT_EQ(Run("ls --json '" + image + "' DCIM/100CANON", output), 0) << output;
  const nlohmann::json listing = nlohmann::json::parse(output);
  const nlohmann::json item = ItemNamed(listing["records"], "!MG_1002.JPG");
  ASSERT_FALSE(item.is_null()) << output;
  EXPECT_EQ(item["folder"], "DCIM/100CANON/");
  EXPECT_EQ(item["modified"], "2019-05-04T10:20:30+02:00");  // the card's wall clock, in its zone
}

}  // namespace
}  // namespace pictorix
