// MP4, QuickTime and 3GPP files written by ffmpeg, carved from raw images the
// way the deep scan does it: each is sized exactly by its boxes whatever
// follows it (random bytes and zeros, another file's header at the very next
// sector, stale bytes after its end in its last sector, another video of the
// same family), even when sectors of its media data look like other files,
// and the scan skips it in one step.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "CarveEngineSupport.h"
#include "CarveTestSupport.h"
#include "carve/CFileTypeRecovery.h"
#include "engine/ScanHistory.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

struct Video {
  const char* fixture;    // path under the fixture folder
  const char* extension;  // extension of the carved file
};

const Video kVideos[] = {
    {"mp4/plain.mp4", "mp4"},     {"mp4/faststart.mp4", "mp4"}, {"mp4/fragmented.mp4", "mp4"},
    {"mp4/largesize.mp4", "mp4"}, {"mp4/video.mov", "mov"},     {"mp4/video.3gp", "3gp"},
    {"media/video.mp4", "mp4"},   {"media/video.mov", "mov"},   {"media/video.3gp", "3gp"},
    {"carve/gpac.mp4", "mp4"},
};

enum class Follower {
  kRandomAndZeros,      // random sectors and zero sectors, then a picture
  kPictureRightAfter,   // a picture at the next sector
  kStaleSlack,          // random bytes after the end in the last sector, then a picture
  kSameFamily,          // another video of the family at the next sector
  kSameFamilyAppended,  // another video of the family right after the last byte, then a picture
  kLookalikeSectors,    // as kRandomAndZeros, with media data sectors that start like other files
};

const Follower kFollowers[] = {Follower::kRandomAndZeros, Follower::kPictureRightAfter,  Follower::kStaleSlack,
                               Follower::kSameFamily,     Follower::kSameFamilyAppended, Follower::kLookalikeSectors};

uint32_t Be32At(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

// The largest media data box: [start of its body, end).
std::pair<size_t, size_t> LargestMediaData(const std::vector<uint8_t>& file) {
  std::pair<size_t, size_t> best{0, 0};
  size_t at = 0;
  while (at + 16 <= file.size()) {
    uint64_t size = Be32At(file, at);
    size_t header = 8;
    if (size == 1) {
      size = uint64_t{Be32At(file, at + 8)} << 32 | Be32At(file, at + 12);
      header = 16;
    }
    if (size < header || size > file.size() - at) break;
    if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   file.begin() + static_cast<std::ptrdiff_t>(at + 8), "mdat") &&
        size - header > best.second - best.first) {
      best = {at + header, at + size};
    }
    at += size;
  }
  return best;
}

// Writes the start of a JPEG, a PDF and an NTFS file record at sector starts
// inside the media data: each would end a file that is read on.
std::vector<uint8_t> WithLookalikeSectors(std::vector<uint8_t> file) {
  const auto [first, end] = LargestMediaData(file);
  const std::string heads[] = {std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), "%PDF-1.4\n",
                               std::string("FILE0\x00\x03\x00", 8)};
  size_t sector = (first + 511) / 512;
  for (const std::string& head : heads) {
    if ((sector + 1) * 512 > end) break;
    std::copy(head.begin(), head.end(), file.begin() + static_cast<std::ptrdiff_t>(sector * 512));
    sector += 7;
  }
  return file;
}

std::string CaseName(const testing::TestParamInfo<std::tuple<Video, Follower>>& info) {
  std::string name = std::get<0>(info.param).fixture;
  for (char& c : name) {
    if (c == '/' || c == '.' || c == '-') c = '_';
  }
  const char* followers[] = {"RandomAndZeros", "PictureRightAfter",  "StaleSlack",
                             "SameFamily",     "SameFamilyAppended", "LookalikeSectors"};
  return name + "_" + followers[static_cast<int>(std::get<1>(info.param))];
}

class IsoMediaCarving : public testing::TestWithParam<std::tuple<Video, Follower>> {
 protected:
  void SetUp() override { ScanHistory::Instance().BeginJob(); }

  test::TempDir dir_;
  CFileTypeRecovery engine_;
  SectorSource source_;
};

TEST_P(IsoMediaCarving, IsCarvedByteExactAndSkippedWhole) {
  const auto& [video, follower] = GetParam();
  std::vector<uint8_t> file = test::ReadFileBytes(test::FixturePath(video.fixture));
  ASSERT_GT(file.size(), 1024u);
  if (follower == Follower::kLookalikeSectors) file = WithLookalikeSectors(std::move(file));
  const std::vector<uint8_t> picture = test::MediaBytes("jfif.jpg");

  test::RawImage image(512, 4242);
  image.AddRandom(3);
  std::vector<uint8_t> laid = file;
  if (follower == Follower::kStaleSlack) {
    std::mt19937 random(17);
    while (laid.size() % 512 != 0) laid.push_back(static_cast<uint8_t>(random() | 1));
  }
  if (follower == Follower::kSameFamilyAppended) {
    // Not at a sector start, so not found itself; its "ftyp" ends the first video.
    const std::vector<uint8_t> other = test::ReadFileBytes(test::FixturePath("mp4/video.3gp"));
    laid.insert(laid.end(), other.begin(), other.end());
  }
  const uint64_t videoSector = image.AddFile(laid);
  std::vector<uint8_t> next = picture;
  std::string nextExtension = "jpg";
  switch (follower) {
    case Follower::kRandomAndZeros:
    case Follower::kLookalikeSectors:
      image.AddRandom(5);
      image.AddZeros(3);
      break;
    case Follower::kStaleSlack:
      image.AddRandom(2);
      break;
    case Follower::kSameFamily:
      next = test::ReadFileBytes(test::FixturePath("mp4/video.3gp"));
      nextExtension = "3gp";
      break;
    case Follower::kPictureRightAfter:
    case Follower::kSameFamilyAppended:
      break;
  }
  const uint64_t nextSector = image.AddFile(next);
  image.AddZeros(2);
  const std::string path = dir_.File("video.img");
  test::WriteFileBytes(path, image.Bytes());
  ASSERT_EQ(engine_.OpenImage(path, u'V'), kSuccess);
  ASSERT_EQ(source_.OpenImageFile(path), kSuccess);

  const test::WalkResult walk = test::WalkImage(engine_, source_);
  ASSERT_EQ(walk.status, kSuccess);
  // Nothing inside the video was offered to the carver again.
  EXPECT_EQ(walk.hits, (std::vector<uint64_t>{videoSector, nextSector}));

  RecordList records;
  ASSERT_EQ(engine_.ListChildren(nullptr, 0, records), kSuccess);
  ASSERT_EQ(records.size(), 2u);
  std::map<std::string, FoundFileRecord> byName;
  for (const FoundFileRecord& record : records) byName[RecordName(record)] = record;
  ASSERT_EQ(byName.count(test::CarvedName(videoSector, video.extension)), 1u);
  ASSERT_EQ(byName.count(test::CarvedName(nextSector, nextExtension)), 1u);
  const FoundFileRecord& carved = byName[test::CarvedName(videoSector, video.extension)];
  EXPECT_EQ(uint64_t{carved.size}, file.size());
  EXPECT_EQ(uint64_t{byName[test::CarvedName(nextSector, nextExtension)].size}, next.size());

  const std::string destination = dir_.File("out/" + RecordName(carved));
  ASSERT_EQ(engine_.Recover(carved, destination, 1), kSuccess);
  EXPECT_TRUE(test::ReadFileBytes(destination) == file) << "content differs";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IsoMediaCarving,
                         testing::Combine(testing::ValuesIn(kVideos), testing::ValuesIn(kFollowers)), CaseName);

int CancelOnSecondReport(void* context, int, int, int, uint64_t, uint64_t, uint64_t, int) {
  return ++*static_cast<int*>(context) >= 2 ? kUserCancel : 0;
}

TEST(IsoMediaCarvingCancel, ACancelDuringTheWalkLeavesNoRecord) {
  ScanHistory::Instance().BeginJob();
  test::TempDir dir;
  test::RawImage image(512, 5);
  const std::vector<uint8_t> file = test::ReadFileBytes(test::FixturePath("mp4/fragmented.mp4"));
  image.AddFile(file);
  image.AddZeros(4);
  const std::string path = dir.File("fragments.img");
  test::WriteFileBytes(path, image.Bytes());
  CFileTypeRecovery engine;
  ASSERT_EQ(engine.OpenImage(path, u'F'), kSuccess);
  SectorSource source;
  ASSERT_EQ(source.OpenImageFile(path), kSuccess);
  std::vector<uint8_t> first(file.begin(), file.begin() + 512);

  // The callback lives in the shared carving state: never leave it to later tests.
  struct ClearCallbacks {
    CFileTypeRecovery& engine;
    ~ClearCallbacks() { engine.SetCallbacks(nullptr, nullptr, nullptr, 90); }
  } clear{engine};
  int reports = 0;
  engine.SetCallbacks(CancelOnSecondReport, nullptr, &reports, 90);
  uint64_t skip = 1, found = 0;
  EXPECT_EQ(
      engine.CarveHit(first.data(), 512, CarveHitContext{0, &source, 512, 0, source.TotalSectors(), -1}, skip, found),
      kUserCancel);
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(skip, 1u);
  EXPECT_EQ(engine.GetRecordCount(), 0u);

  // Without the cancel the walk reports as it reads and sizes the file exactly.
  engine.SetCallbacks(CancelOnSecondReport, nullptr, &reports, 90);
  reports = -1000000;
  EXPECT_EQ(
      engine.CarveHit(first.data(), 512, CarveHitContext{0, &source, 512, 0, source.TotalSectors(), -1}, skip, found),
      kSuccess);
  EXPECT_GT(reports, -1000000 + 5);
  EXPECT_EQ(skip, (file.size() + 511) / 512);
  RecordList records;
  ASSERT_EQ(engine.ListChildren(nullptr, 0, records), kSuccess);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(uint64_t{records[0].size}, file.size());
}

}  // namespace
}  // namespace pictorix
