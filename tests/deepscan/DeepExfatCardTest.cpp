// The deep exFAT engine on a card built byte by byte without a boot region:
// the geometry is worked out from the entry sets, folders and files come
// back by name and byte-exact, a set that crosses the end of the sweep's
// 64 KiB read is found, and with the engine's memory bounds set far below
// the number of sets none is lost.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "deepscan/CProfessionalRecovery.h"
#include "exfat/CProfessionalExfatRecovery.h"
#include "platform/Status.h"
#include "support/ExfatCardBuilder.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

constexpr uint64_t kHeapOffset = 2040;
constexpr uint32_t kPerCluster = 8;
constexpr size_t kSweepRead = 65536;

// Which file (path under the lost top folder) holds which bytes.
struct Card {
  std::string image;
  std::map<std::string, std::vector<uint8_t>> files;
  size_t crossingSet = 0;  // byte offset of the set that crosses a read's end
};

std::vector<uint8_t> Content(const std::string& name, size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(name[i % name.size()] + i / 97);
  return bytes;
}

std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Folder "Alpha" (clusters 2 and 3, 60 files: its sets run from the first
// cluster into the second, across sector 2048, the end of a 64 KiB read),
// "Beta" (cluster 30, 20 files) and a file, all in the cluster of a folder
// whose own set is gone (cluster 200).
Card BuildCard(const test::TempDir& dir) {
  Card card;
  test::ExfatCardBuilder builder(8192, kHeapOffset, kPerCluster);
  uint32_t dataCluster = 50;
  const auto filesOf = [&](const std::string& folder, const std::string& stem, size_t count) {
    std::vector<test::ExfatTestEntry> entries;
    for (size_t i = 0; i < count; ++i) {
      const std::string name = stem + (i < 10 ? " 0" : " ") + std::to_string(i) + ".txt";
      const std::vector<uint8_t> data = Content(name, 700 + i);
      builder.WriteData(dataCluster, data);
      entries.push_back({Utf16(name), dataCluster++, data.size(), false, true});
      card.files["LostFolder200/" + folder + name] = data;
    }
    return entries;
  };
  builder.WriteFolder(2, filesOf("Alpha/", "alpha", 60));
  card.crossingSet = builder.SetOffset(42);
  builder.WriteFolder(30, filesOf("Beta/", "beta", 20));
  const std::vector<uint8_t> note = Content("top note", 500);
  builder.WriteData(190, note);
  card.files["LostFolder200/top note.txt"] = note;
  builder.WriteFolder(200, {{u"Alpha", 2, 8192, true, true},
                            {u"Beta", 30, 4096, true, false},
                            {u"top note.txt", 190, note.size(), false, true}});
  card.image = dir.File("card.img");
  builder.Save(card.image);
  return card;
}

template <typename Engine>
void Collect(Engine& engine, const FoundFileRecord* folder, int level, const std::string& path,
             std::map<std::string, FoundFileRecord>& out) {
  RecordList children;
  ASSERT_EQ(engine.ListChildren(folder, level, children), kSuccess);
  for (const FoundFileRecord& child : children) {
    if (child.sourceKind != kSourceDeepExfat) continue;
    const std::string name = path + RecordName(child);
    if (child.isDirectory != 0) {
      Collect(engine, &child, level + 1, name + "/", out);
    } else {
      EXPECT_TRUE(out.emplace(name, child).second) << name << " listed twice";
    }
  }
}

template <typename Engine>
void ExpectEveryFileBack(Engine& engine, const Card& card, const test::TempDir& dir) {
  std::map<std::string, FoundFileRecord> listed;
  Collect(engine, nullptr, 0, "", listed);
  EXPECT_EQ(listed.size(), card.files.size());
  for (const auto& [path, bytes] : card.files) {
    const auto found = listed.find(path);
    ASSERT_NE(found, listed.end()) << path << " not listed";
    const std::string out = dir.File("out/" + std::to_string(found->second.recordNumber));
    ASSERT_EQ(engine.Recover(found->second, out, 0), kSuccess) << path;
    EXPECT_EQ(test::ReadFileBytes(out), bytes) << path;
  }
}

TEST(DeepExfatCard, WithoutABootRegionFoldersAndFilesComeBackByName) {
  test::TempDir dir;
  const Card card = BuildCard(dir);
  // The set crosses the end of the sweep's read at 1 MiB.
  ASSERT_LT(card.crossingSet, size_t{16} * kSweepRead);
  ASSERT_GT(card.crossingSet + 96, size_t{16} * kSweepRead);
  CProfessionalRecovery engine;
  ASSERT_EQ(engine.OpenImage(card.image, 1001), kSuccess);
  EXPECT_EQ(engine.QuickEngine(), nullptr);
  ASSERT_EQ(engine.Scan(""), kSuccess);
  ExpectEveryFileBack(engine, card, dir);
}

// Stops the sweep once `percent` of it is done.
struct StopAt {
  uint64_t percent = 0;
  bool stopped = false;
};
int CancelAt(void* context, int, int share, int, uint64_t done, uint64_t total, uint64_t, int) {
  auto* stop = static_cast<StopAt*>(context);
  if (share != CProfessionalRecovery::kSweepShare || total == 0 || done * 100 < total * stop->percent) return 0;
  stop->stopped = true;
  return kUserCancel;
}

// Cancelled after the folders' own sets and before the set of the folder
// that holds them (sector 3624 of 8192): continued, the scan places the
// sets found before the cancel under the folders found after it.
TEST(DeepExfatCard, ACancelledScanContinuesToTheSameFolders) {
  test::TempDir dir;
  const Card card = BuildCard(dir);
  {
    CProfessionalRecovery engine;
    ASSERT_EQ(engine.OpenImage(card.image, 1001), kSuccess);
    StopAt stop{35};
    engine.SetCallbacks(CancelAt, nullptr, &stop, 100);
    ASSERT_EQ(engine.Scan(""), kUserCancel);
    ASSERT_TRUE(stop.stopped);
    // What was found before the cancel is listed: Alpha's and Beta's files.
    std::map<std::string, FoundFileRecord> listed;
    Collect(engine, nullptr, 0, "", listed);
    EXPECT_EQ(listed.size(), 80u);
  }
  CProfessionalRecovery engine;
  ASSERT_EQ(engine.OpenImage(card.image, 1001), kSuccess);
  ASSERT_TRUE(engine.HasResumeEntry());
  ASSERT_EQ(engine.Scan(""), kSuccess);
  ExpectEveryFileBack(engine, card, dir);
}

// The engine alone, offered sectors as the sweep offers them, with room in
// memory for one folder and ten file keys: every file is still listed.
TEST(DeepExfatCard, SetsBeyondTheMemoryBoundsAreNotLost) {
  test::TempDir dir;
  const Card card = BuildCard(dir);
  CProfessionalExfatRecovery engine;
  ASSERT_EQ(engine.OpenImage(card.image, 1001), kSuccess);
  EXPECT_FALSE(engine.HasGeometry());
  engine.SetMemoryBounds({1, 10});
  ASSERT_EQ(engine.BeginLog(""), kSuccess);
  const std::vector<uint8_t> bytes = test::ReadFileBytes(card.image);
  for (size_t read = 0; read < bytes.size(); read += kSweepRead) {
    const size_t end = std::min(bytes.size(), read + kSweepRead);
    for (size_t at = read; at < end; at += 512) {
      if (CProfessionalExfatRecovery::MayHoldEntrySet(bytes.data() + at, 512)) {
        engine.TakeSector(bytes.data() + at, end - at, at / 512);
      }
    }
  }
  EXPECT_EQ(engine.FoundSetCount(), card.files.size() + 2);
  ASSERT_EQ(engine.FinishScan(), kSuccess);
  ASSERT_TRUE(engine.HasGeometry());
  EXPECT_EQ(engine.Geometry().clusterHeapOffset, kHeapOffset);
  EXPECT_EQ(engine.Geometry().sectorsPerCluster, kPerCluster);
  // One folder and one lost folder fit in memory: Alpha and the lost top
  // folder; Beta's files are listed at the top.
  std::map<std::string, std::vector<uint8_t>> expected;
  for (const auto& [path, data] : card.files) {
    const std::string beta = "LostFolder200/Beta/";
    expected[path.rfind(beta, 0) == 0 ? path.substr(beta.size()) : path] = data;
  }
  ExpectEveryFileBack(engine, Card{card.image, expected, 0}, dir);
}

}  // namespace
}  // namespace pictorix
