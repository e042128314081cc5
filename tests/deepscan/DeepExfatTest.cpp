// The deep scan of the exFAT card quick-formatted again: the old folders'
// entry sets are found in the sweep and their files come back by name,
// under their folders, byte-exact.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "deepscan/CProfessionalRecovery.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// Every file under `folder` (null: the top level), by its path.
void Collect(CProfessionalRecovery& engine, const FoundFileRecord* folder, int level, const std::string& path,
             std::map<std::string, FoundFileRecord>& out) {
  RecordList children;
  ASSERT_EQ(engine.ListChildren(folder, level, children), kSuccess);
  for (const FoundFileRecord& child : children) {
    if (child.sourceKind != kSourceDeepExfat) continue;
    const std::string name = path + RecordName(child);
    if (child.isDirectory != 0) {
      Collect(engine, &child, level + 1, name + "/", out);
    } else {
      out.emplace(name, child);
    }
  }
}

TEST(DeepExfat, QuickFormattedCardGivesBackTheOldFoldersAndNames) {
  if (!std::filesystem::exists(test::FixturePath("exfat-reformatted.img"))) {
    GTEST_SKIP() << "exfat-reformatted.img was not built (it needs root, loop devices and exfat-fuse)";
  }
  test::TempDir dir;
  const std::string image = dir.File("card.img");
  std::filesystem::copy_file(test::FixturePath("exfat-reformatted.img"), image);
  CProfessionalRecovery engine;
  ASSERT_EQ(engine.OpenImage(image, 1001), kSuccess);
  ASSERT_EQ(engine.Scan(""), kSuccess);

  std::map<std::string, FoundFileRecord> files;
  Collect(engine, nullptr, 0, "", files);
  // The root's cluster is cleared by the format: the top folders keep their
  // files and subfolders under lost folders named by their cluster.
  const std::map<std::string, std::string> expected = {
      {"Ölberg Straße.txt", "oelberg.txt"},
      {"sub/nested.txt", "nested.txt"},
      {"写真 一番.jpg", "kanji.jpg"},
      {"live photo.jpg", "live.txt"},
  };
  for (const auto& [tail, source] : expected) {
    const FoundFileRecord* found = nullptr;
    for (const auto& [path, record] : files) {
      if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
          path.rfind("LostFolder", 0) == 0) {
        found = &record;
      }
    }
    ASSERT_NE(found, nullptr) << tail << " not listed";
    const std::string out = dir.File("out-" + source);
    ASSERT_EQ(engine.Recover(*found, out, 0), kSuccess) << tail;
    EXPECT_EQ(test::ReadFileBytes(out), test::ReadFileBytes(test::FixturePath("exfat-src/" + source))) << tail;
  }
}

}  // namespace
}  // namespace pictorix
