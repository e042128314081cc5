// Damaged and hostile input: real headers cut short or followed by noise,
// headers whose sizes point far away, hits at the very end of a target. Every
// result stays inside the target and every scan ends.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CarveEngineSupport.h"
#include "CarveTestSupport.h"
#include "carve/CFileTypeRecovery.h"
#include "carve/FileTypeDetection.h"
#include "carve/SignatureTable.h"
#include "engine/ScanHistory.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

const char* const kCarvable[] = {
    "jfif.jpg",   "exif.jpg",  "picture.png", "picture.gif", "picture.bmp", "picture.ico", "picture.psd",
    "picture-intel.tif", "video.avi", "sound.wav", "video.mp4", "video.mov", "video.3gp", "sound.mp3",
    "music.mid",  "video.ts",  "video.wmv",   "video.swf",   "video.mpg",   "video.vob",   "video.rm",
    "video.mkv",  "video.flv", "video.mxf",   "sound.mmf",   "sound.mp2",   "word.doc",
};

TEST(HostileInput, AHitInTheLastSectorOfTheTargetStaysInsideIt) {
  for (const char* name : kCarvable) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> first = test::MediaBytes(name);
    first.resize(512, 0);
    // The target is that one sector, or the sector after a few others.
    for (uint64_t sectorsBefore : {0u, 3u}) {
      std::vector<uint8_t> bytes(sectorsBefore * 512, 0);
      bytes.insert(bytes.end(), first.begin(), first.end());
      auto source = test::SparseSource(bytes, bytes.size());
      CarveState state = test::StateAt(source.get(), sectorsBefore);
      const TypeCode type = DetectFileType(state, first.data(), 512);
      // A transport stream needs 4096 bytes of packets to be recognised at all.
      if (std::string(name) == "video.ts") {
        EXPECT_EQ(type, TypeCode::kNoMatch);
        continue;
      }
      const SignatureRow* row = FirstRowOfType(type);
      ASSERT_NE(row, nullptr);
      ASSERT_NE(row->lengthRule, nullptr);
      state.currentSector = sectorsBefore;
      EXPECT_LE(row->lengthRule(state, first.data(), 512), 512u);
    }
  }
}

TEST(HostileInput, RealHeadersFollowedByNoiseCarveInsideTheImage) {
  // Every carvable header, cut after a random number of bytes and followed by
  // noise, laid among noise and copies of other headers; the whole image is
  // walked as the deep scan does.
  std::mt19937 random(77);
  test::RawImage image(512, 78);
  for (int round = 0; round < 3; ++round) {
    for (const char* name : kCarvable) {
      std::vector<uint8_t> header = test::MediaBytes(name);
      const size_t keep = 16 + random() % 600;
      header.resize(std::min(header.size(), keep));
      while (header.size() % 512 != 0 || header.size() < 512) header.push_back(static_cast<uint8_t>(random()));
      image.AddFile(header);
      image.AddRandom(random() % 4);
      if (random() % 3 == 0) image.AddZeros(1);
    }
  }
  test::TempDir dir;
  const std::string path = dir.File("noise.img");
  test::WriteFileBytes(path, image.Bytes());
  ScanHistory::Instance().BeginJob();
  CFileTypeRecovery engine;
  ASSERT_EQ(engine.OpenImage(path, u'N'), kSuccess);
  SectorSource source;
  ASSERT_EQ(source.OpenImageFile(path), kSuccess);
  const test::WalkResult walk = test::WalkImage(engine, source);
  EXPECT_EQ(walk.status, kSuccess);
  EXPECT_GT(walk.found, 0u);

  RecordList records;
  ASSERT_EQ(engine.ListChildren(nullptr, 0, records), kSuccess);
  EXPECT_EQ(records.size(), walk.found);
  for (const FoundFileRecord& record : records) {
    const uint64_t end = uint64_t{record.entrySector} * 512 + uint64_t{record.size};
    EXPECT_LE(end, image.Bytes().size()) << RecordName(record);
  }
}

TEST(HostileInput, TransportStreamHeadersInAShortImage) {
  // A stream's first packets fill the image, which ends in the middle of the
  // stream's look-ahead.
  for (size_t sectors : {1u, 2u, 7u, 8u, 9u}) {
    SCOPED_TRACE(sectors);
    std::vector<uint8_t> bytes(sectors * 512, 0);
    for (size_t i = 0; i * 188 < bytes.size(); ++i) bytes[i * 188] = 0x47, bytes[i * 188 + 1] = 0x40;
    test::TempDir dir;
    const std::string path = dir.File("ts.img");
    test::WriteFileBytes(path, bytes);
    ScanHistory::Instance().BeginJob();
    CFileTypeRecovery engine;
    ASSERT_EQ(engine.OpenImage(path, u'T'), kSuccess);
    SectorSource source;
    ASSERT_EQ(source.OpenImageFile(path), kSuccess);
    const test::WalkResult walk = test::WalkImage(engine, source);
    EXPECT_EQ(walk.status, kSuccess);
    RecordList records;
    ASSERT_EQ(engine.ListChildren(nullptr, 0, records), kSuccess);
    // The type test needs 4096 bytes of packets: only images of 8 sectors or more hold a stream.
    EXPECT_EQ(records.size(), sectors >= 8 ? 1u : 0u);
    for (const FoundFileRecord& record : records) EXPECT_EQ(uint64_t{record.size}, bytes.size());
  }
}

}  // namespace
}  // namespace pictorix
