// Carved files end exactly where their own structure ends, whatever follows
// them on the medium: random bytes in the same sector, the stale tail of an
// older file in the rest of the cluster, or zeros. Real files from
// ImageMagick and ffmpeg are laid into a raw image with 32 KiB clusters; the
// length rule of the type that the first sector shows sizes each one. A file
// cut off (the rest of its cluster overwritten) ends at its last whole part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "CarveTestSupport.h"
#include "carve/FileTypeDetection.h"
#include "carve/SignatureTable.h"

namespace pictorix {
namespace {

constexpr uint64_t kSectorBytes = 512;
constexpr uint64_t kClusterBytes = 32 * 1024;

struct EndCase {
  const char* fixture;  // path under the fixture folder
  const char* stale;    // the older file whose tail lies after it in the cluster
};

const EndCase kCases[] = {
    {"ends/baseline.jpg", "ends/progressive.jpg"},
    {"ends/progressive.jpg", "ends/baseline.jpg"},
    {"ends/restart.jpg", "ends/baseline.jpg"},
    {"carve/camera.jpg", "ends/restart.jpg"},          // Exif thumbnail in APP1
    {"carve/camera-small.jpg", "ends/baseline.jpg"},   // the same within one read
    {"carve/progressive.jpg", "carve/camera.jpg"},     // progressive with an Exif thumbnail
    {"media/exif.jpg", "ends/baseline.jpg"},
    {"ends/picture.png", "media/picture.png"},
    {"ends/animated.gif", "media/picture.gif"},
    {"ends/picture.bmp", "ends/baseline.jpg"},
    {"ends/intel.tif", "ends/motorola.tif"},
    {"ends/motorola.tif", "ends/intel.tif"},
    {"ends/tiled.tif", "ends/intel.tif"},
    {"ends/sound.mp3", "carve/tagged.mp3"},            // the stale tail ends with an ID3v1 tag
    {"carve/tagged.mp3", "ends/sound.mp3"},
    {"media/sound.mp2", "ends/sound.mp3"},             // layer II frames
    {"ends/video.mpg", "ends/video.vob"},
    {"ends/video.vob", "ends/video.mpg"},
    {"media/video.mpg", "ends/video.mpg"},
    {"ends/video.mkv", "ends/video.webm"},
    {"ends/video.webm", "ends/video.mkv"},
    {"ends/live.mkv", "ends/video.mkv"},               // segment of unknown size
    {"ends/video.flv", "media/video.flv"},
    {"ends/video.wmv", "media/video.wmv"},
    {"media/sound.wma", "ends/video.wmv"},
    {"ends/video.swf", "ends/video.flv"},
    {"media/video.mxf", "ends/video.mpg"},
    {"media/picture.psd", "ends/picture.png"},
    {"media/sound.mmf", "ends/sound.mp3"},
};

enum class Follower { kRandom, kStaleTail, kZeros };

std::string FollowerName(Follower follower) {
  switch (follower) {
    case Follower::kRandom: return "Random";
    case Follower::kStaleTail: return "StaleTail";
    case Follower::kZeros: return "Zeros";
  }
  return "";
}

using test::RandomBytes;

// The bytes after the file up to the end of its cluster.
std::vector<uint8_t> FollowingBytes(Follower follower, size_t count, const std::vector<uint8_t>& stale) {
  switch (follower) {
    case Follower::kRandom: return RandomBytes(count, 99);
    case Follower::kZeros: return std::vector<uint8_t>(count, 0);
    case Follower::kStaleTail: {
      // The older file's bytes at the same place of its own last cluster.
      std::vector<uint8_t> tail(count, 0);
      const size_t staleInCluster = stale.size() % kClusterBytes;
      const size_t from = stale.size() - staleInCluster;
      const size_t skip = kClusterBytes - count;
      for (size_t i = 0; i < count && skip + i < staleInCluster; ++i) tail[i] = stale[from + skip + i];
      return tail;
    }
  }
  return {};
}

// A raw image: a cluster of random bytes, the file from the next cluster on,
// `follower` up to the end of the file's last cluster, then clusters of
// random bytes. The file's first sector is returned through `sector`.
std::vector<uint8_t> LayImage(const std::vector<uint8_t>& file, Follower follower,
                              const std::vector<uint8_t>& stale, uint64_t& sector) {
  std::vector<uint8_t> image = RandomBytes(kClusterBytes, 1);
  sector = image.size() / kSectorBytes;
  image.insert(image.end(), file.begin(), file.end());
  const size_t rest = (kClusterBytes - file.size() % kClusterBytes) % kClusterBytes;
  const std::vector<uint8_t> after = FollowingBytes(follower, rest, stale);
  image.insert(image.end(), after.begin(), after.end());
  const std::vector<uint8_t> tail = RandomBytes(4 * kClusterBytes, 2);
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

// What the carver makes of the file that starts at `sector`: the length its
// row's rule gives.
uint64_t CarvedLength(const std::vector<uint8_t>& image, uint64_t sector) {
  auto source = test::SourceOver(image);
  CarveState state = test::StateAt(source.get(), sector);
  state.totalSectors = source->TotalSectors();
  const uint8_t* hit = image.data() + sector * kSectorBytes;
  const TypeCode type = DetectFileType(state, hit, kSectorBytes);
  const SignatureRow* row = FirstRowOfType(type);
  if (row == nullptr || row->lengthRule == nullptr) return 0;
  state.currentSector = sector;
  return row->lengthRule(state, hit, kSectorBytes);
}

class ExactEnd : public testing::TestWithParam<std::tuple<EndCase, Follower>> {};

TEST_P(ExactEnd, CarvedByteExact) {
  const auto& [testCase, follower] = GetParam();
  const std::vector<uint8_t> file = test::ReadFileBytes(test::FixturePath(testCase.fixture));
  const std::vector<uint8_t> stale = test::ReadFileBytes(test::FixturePath(testCase.stale));
  ASSERT_GT(file.size(), kSectorBytes);
  uint64_t sector = 0;
  const std::vector<uint8_t> image = LayImage(file, follower, stale, sector);
  const uint64_t length = CarvedLength(image, sector);
  ASSERT_EQ(length, file.size());
  const auto begin = image.begin() + static_cast<std::ptrdiff_t>(sector * kSectorBytes);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), begin));
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, ExactEnd,
    testing::Combine(testing::ValuesIn(kCases), testing::Values(Follower::kRandom, Follower::kStaleTail, Follower::kZeros)),
    [](const testing::TestParamInfo<std::tuple<EndCase, Follower>>& info) {
      std::string name = std::get<0>(info.param).fixture;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name + "_" + FollowerName(std::get<1>(info.param));
    });

// A file cut off at a sector boundary (the rest of its last cluster and what
// follows overwritten) ends at its last whole part: at most `maxLoss` bytes
// before the cut (the largest part the file holds). Formats whose last part
// has no end of its own (MP3 frames, MPEG packs) cannot tell a part cut off
// from a whole one: that part may reach `maxGain` bytes past the cut; so may
// the LZW sub-blocks of a GIF, which carry no check, where random bytes
// replaced them.
struct CutCase {
  const char* fixture;
  uint64_t maxLoss;
  uint64_t maxGain;
};

const CutCase kCutCases[] = {
    {"ends/baseline.jpg", 0, 0},  // the scan data counts up to the cut
    {"ends/progressive.jpg", 0, 0},
    {"ends/restart.jpg", 0, 0},
    {"carve/camera.jpg", 0, 0},
    {"ends/picture.png", 64 * 1024, 0},            // an IDAT chunk
    {"ends/animated.gif", 16 * 1024, 64 * 1024},  // one frame
    {"ends/intel.tif", UINT64_MAX, 0},            // its directory lies last: only the header is left
    {"ends/sound.mp3", 1024, 1024},               // a frame
    {"ends/video.mpg", 4096, 4096},               // a pack
    {"ends/video.vob", 4096, 4096},
    {"ends/video.mkv", 64 * 1024, 0},             // a block
    {"ends/video.webm", 64 * 1024, 0},
    {"ends/live.mkv", 64 * 1024, 0},
    {"ends/video.flv", 64 * 1024, 0},             // a tag
    {"modern/speech.amr", 64, 1024},              // a frame; frames carry no check
    {"modern/clip.m2ts", 192, 192},               // a packet; the one across the cut keeps its sync byte
    {"media/word.doc", UINT64_MAX, 0},            // its allocation table lies last: only the header is left
    {"media/video.mxf", 64 * 1024, 0},            // a packet
};

class CutOff : public testing::TestWithParam<std::tuple<CutCase, Follower>> {};

TEST_P(CutOff, EndsAtItsLastWholePart) {
  const auto& [testCase, follower] = GetParam();
  const std::vector<uint8_t> whole = test::ReadFileBytes(test::FixturePath(testCase.fixture));
  const size_t cut = whole.size() * 6 / 10 / kSectorBytes * kSectorBytes;
  ASSERT_GT(cut, kSectorBytes);
  const std::vector<uint8_t> file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
  uint64_t sector = 0;
  const std::vector<uint8_t> image = LayImage(file, follower, whole, sector);
  const uint64_t length = CarvedLength(image, sector);
  EXPECT_LE(length, cut + testCase.maxGain);
  EXPECT_GT(length, 0u);
  if (testCase.maxLoss != UINT64_MAX) {
    EXPECT_LE(cut - std::min<uint64_t>(length, cut), testCase.maxLoss);
  }
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, CutOff, testing::Combine(testing::ValuesIn(kCutCases), testing::Values(Follower::kRandom, Follower::kZeros)),
    [](const testing::TestParamInfo<std::tuple<CutCase, Follower>>& info) {
      std::string name = std::get<0>(info.param).fixture;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name + "_" + FollowerName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace pictorix
