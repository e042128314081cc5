// The deep scan of the exFAT card quick-formatted again: the old folders'
// entry sets are found in the sweep and their files come back by name,
// under their folders, byte-exact.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "deepscan/CProfessionalRecovery.h"
#include "engine/ScanHistory.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

// Every file under `folder` (null: the top level), by its path; only the
// deep exFAT engine's unless `everyEngine`.
void Collect(CProfessionalRecovery& engine, const FoundFileRecord* folder, int level, const std::string& path,
             std::multimap<std::string, FoundFileRecord>& out, bool everyEngine = false) {
  RecordList children;
  ASSERT_EQ(engine.ListChildren(folder, level, children), kSuccess);
  for (const FoundFileRecord& child : children) {
    if (!everyEngine && child.sourceKind != kSourceDeepExfat) continue;
    const std::string name = path + RecordName(child);
    if (child.isDirectory != 0) {
      Collect(engine, &child, level + 1, name + "/", out, everyEngine);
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

  std::multimap<std::string, FoundFileRecord> files;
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

// On a card that was not formatted the quick engine lists the deleted
// files; the sets the sweep finds again in free clusters (a removed
// folder's) are the same files and folders: each is listed once.
TEST(DeepExfat, FilesTheQuickScanListsAreListedOnce) {
  if (!std::filesystem::exists(test::FixturePath("exfat-card.img"))) {
    GTEST_SKIP() << "exfat-card.img was not built (it needs root, loop devices and exfat-fuse)";
  }
  test::TempDir dir;
  const std::string image = dir.File("card.img");
  std::filesystem::copy_file(test::FixturePath("exfat-card.img"), image);
  CProfessionalRecovery engine;
  ASSERT_EQ(engine.OpenImage(image, 1001), kSuccess);
  ASSERT_EQ(engine.Scan(""), kSuccess);
  std::multimap<std::string, FoundFileRecord> files;
  Collect(engine, nullptr, 0, "", files, true);
  std::ifstream manifest(test::FixturePath("exfat-manifest.tsv"));
  std::string kind, path, source;
  int checked = 0;
  while (manifest >> std::ws && std::getline(manifest, kind, '\t') && std::getline(manifest, path, '\t') &&
         std::getline(manifest, source)) {
    if (kind != "exact") continue;
    // By name: a copy under a lost folder is a second listing too.
    const std::string name = path.substr(path.rfind('/') + 1);
    size_t listed = 0;
    for (const auto& [listedPath, record] : files) {
      listed += listedPath == name || (listedPath.size() > name.size() &&
                                       listedPath.compare(listedPath.size() - name.size() - 1, std::string::npos,
                                                          "/" + name) == 0);
    }
    EXPECT_EQ(listed, 1u) << path;
    EXPECT_EQ(files.count(path), 1u) << path;
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

// What the deep exFAT engine lists: every file by its path, with its size
// and the sector of its entry set.
using Listing = std::map<std::string, std::pair<uint64_t, uint64_t>>;

Listing ListingOf(CProfessionalRecovery& engine) {
  std::multimap<std::string, FoundFileRecord> files;
  Collect(engine, nullptr, 0, "", files);
  Listing listing;
  for (const auto& [path, record] : files) listing[path] = {uint64_t{record.size}, uint64_t{record.entrySector}};
  return listing;
}

bool ReformattedFixtureBuilt() { return std::filesystem::exists(test::FixturePath("exfat-reformatted.img")); }

std::string CopyOfReformatted(const test::TempDir& dir, const std::string& name) {
  std::filesystem::copy_file(test::FixturePath("exfat-reformatted.img"), dir.File(name));
  return dir.File(name);
}

Listing UninterruptedListing(const test::TempDir& dir) {
  CProfessionalRecovery engine;
  EXPECT_EQ(engine.OpenImage(CopyOfReformatted(dir, "reference.img"), 1001), kSuccess);
  EXPECT_EQ(engine.Scan(""), kSuccess);
  return ListingOf(engine);
}

int DieHalfWay(void*, int, int share, int, uint64_t done, uint64_t total, uint64_t, int) {
  if (share == CProfessionalRecovery::kSweepShare && total > 0 && done * 2 >= total) ::kill(::getpid(), SIGKILL);
  return 0;
}

// Killed half way (no end of the scan, nothing written but the
// checkpoints): continued, the scan lists the sets it had found before it
// died, in their folders, as an uninterrupted scan does.
TEST(DeepExfat, AScanKilledHalfWayContinuesToTheSameFoldersAndFiles) {
  if (!ReformattedFixtureBuilt()) GTEST_SKIP() << "exfat-reformatted.img was not built (it needs root, loop devices and exfat-fuse)";
  test::TempDir dir;
  const Listing reference = UninterruptedListing(dir);
  ASSERT_GE(reference.size(), 4u);
  const std::string image = CopyOfReformatted(dir, "card.img");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CProfessionalRecovery engine;
    engine.OpenImage(image, 1001);
    engine.SetCheckpointInterval(0);  // a checkpoint after every read
    engine.SetCallbacks(DieHalfWay, nullptr, nullptr, 100);
    engine.Scan("");
    std::_Exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ScanHistory::Instance().Load();  // the child wrote the history
  CProfessionalRecovery engine;
  ASSERT_EQ(engine.OpenImage(image, 1001), kSuccess);
  ASSERT_TRUE(engine.HasResumeEntry());
  EXPECT_FALSE(engine.EarlierScanFinished());
  ASSERT_EQ(engine.Scan(""), kSuccess);
  EXPECT_EQ(ListingOf(engine), reference);
  // Opened again, the finished scan's results are the same.
  CProfessionalRecovery again;
  ASSERT_EQ(again.OpenImage(image, 1001), kSuccess);
  ASSERT_TRUE(again.EarlierScanFinished());
  ASSERT_EQ(again.LoadResults(), kSuccess);
  EXPECT_EQ(ListingOf(again), reference);
}

// The card formatted again and then its boot regions (main and backup)
// zeroed: the cluster size and heap are worked out from the entry sets, and
// the same folders and files come back, byte-exact.
TEST(DeepExfat, WithoutItsBootRegionsTheReformattedCardGivesTheSameFolders) {
  if (!ReformattedFixtureBuilt()) GTEST_SKIP() << "exfat-reformatted.img was not built (it needs root, loop devices and exfat-fuse)";
  test::TempDir dir;
  const Listing reference = UninterruptedListing(dir);
  const std::string image = CopyOfReformatted(dir, "card.img");
  std::vector<uint8_t> bytes = test::ReadFileBytes(image);
  std::fill(bytes.begin(), bytes.begin() + 24 * 512, uint8_t{0});
  test::WriteFileBytes(image, bytes);
  CProfessionalRecovery engine;
  ASSERT_EQ(engine.OpenImage(image, 1001), kSuccess);
  EXPECT_EQ(engine.QuickEngine(), nullptr);
  ASSERT_EQ(engine.Scan(""), kSuccess);
  EXPECT_EQ(ListingOf(engine), reference);
  std::multimap<std::string, FoundFileRecord> files;
  Collect(engine, nullptr, 0, "", files);
  const std::map<std::string, std::string> sources = {
      {"Ölberg Straße.txt", "oelberg.txt"},
      {"nested.txt", "nested.txt"},
      {"写真 一番.jpg", "kanji.jpg"},
      {"live photo.jpg", "live.txt"},
  };
  for (const auto& [path, record] : files) {
    const std::string name = RecordName(record);
    if (sources.count(name) == 0) continue;
    const std::string out = dir.File("out/" + std::to_string(record.recordNumber));
    ASSERT_EQ(engine.Recover(record, out, 0), kSuccess) << path;
    EXPECT_EQ(test::ReadFileBytes(out), test::ReadFileBytes(test::FixturePath("exfat-src/" + sources.at(name)))) << path;
  }
}

}  // namespace
}  // namespace pictorix
