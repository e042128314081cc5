// Carving a raw image without a file system, the way the deep scan does it:
// real files written by ImageMagick, ffmpeg and python's writers, laid at
// sector boundaries between runs of random bytes and of zeros, are found at
// their sectors, named after them, sized by their length rules and written
// back out.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "CarveEngineSupport.h"
#include "CarveTestSupport.h"
#include "carve/CFileTypeRecovery.h"
#include "engine/ScanHistory.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

enum class Expect {
  kExact,       // the rule knows the end: the carved file is the original
  kToBoundary,  // read on (no structure gives the end): the original, then zeros and random bytes up to the next file
  kNotCarved,   // recognised but without a length rule: only ends the file before it
};

struct Laid {
  const char* fixture;    // path under the fixture folder
  const char* extension;  // extension of the carved file
  Expect expect;
};

// In the order they lie on the image.
const Laid kLaid[] = {
    {"media/jfif.jpg", "jpg", Expect::kExact},
    {"media/exif.jpg", "jpg", Expect::kExact},  // an Exif thumbnail with its own FF D9 inside
    {"carve/camera.jpg", "jpg", Expect::kExact},  // thumbnail end aligned by padding; real end blocks later
    {"carve/camera-small.jpg", "jpg", Expect::kExact},  // the same within one block
    {"carve/progressive.jpg", "jpg", Expect::kExact},
    {"media/picture.png", "png", Expect::kExact},
    {"media/picture.gif", "gif", Expect::kExact},
    {"media/picture.bmp", "bmp", Expect::kExact},
    {"media/picture.ico", "ico", Expect::kExact},
    {"media/picture.psd", "psd", Expect::kExact},
    {"media/picture-intel.tif", "tif", Expect::kExact},
    {"media/picture-motorola.tif", "tif", Expect::kExact},
    {"media/video.avi", "avi", Expect::kExact},
    {"media/sound.wav", "wav", Expect::kExact},
    {"carve/gpac.mp4", "mp4", Expect::kExact},
    {"media/video.mp4", "mp4", Expect::kExact},
    {"media/document.pdf", "pdf", Expect::kExact},
    {"media/video.mov", "mov", Expect::kExact},
    {"media/video.3gp", "3gp", Expect::kExact},
    {"carve/tagged.mp3", "mp3", Expect::kExact},
    {"media/sound.mp3", "mp3", Expect::kExact},
    {"media/music.mid", "mid", Expect::kExact},
    {"media/video.ts", "ts", Expect::kExact},  // the packets stop at the zero slack
    {"media/video.wmv", "wmv", Expect::kExact},
    {"media/video.asf", "wmv", Expect::kExact},
    {"media/sound.wma", "wmv", Expect::kExact},
    {"media/video.swf", "swf", Expect::kExact},
    {"media/video.mpg", "mpeg", Expect::kExact},
    {"media/archive.zip", "zip", Expect::kExact},
    {"media/video.vob", "mpeg", Expect::kExact},
    {"media/video.rm", "rmvb", Expect::kToBoundary},
    {"media/video.mkv", "mkv", Expect::kExact},
    {"media/video.flv", "flv", Expect::kExact},
    {"media/video.mxf", "mxf", Expect::kExact},
    {"media/sound.mmf", "mmf", Expect::kExact},
    {"media/sound.mp2", "mp2", Expect::kExact},
    {"media/word.doc", "doc", Expect::kExact},  // by its sector allocation table
    {"media/other.ole", "fla", Expect::kExact},  // a compound file of no known application
    {"media/archive.gz", "gz", Expect::kNotCarved},
    {"media/jfif.jpg", "jpg", Expect::kExact},
};

struct LaidFile {
  const Laid* laid;
  uint64_t sector;
  std::vector<uint8_t> bytes;
};

class RawImageCarving : public testing::Test {
 protected:
  void SetUp() override {
    test::RawImage image(512, 20240615);
    image.AddRandom(3);
    int gap = 0;
    for (const Laid& laid : kLaid) {
      LaidFile file{&laid, 0, test::ReadFileBytes(test::FixturePath(laid.fixture))};
      file.sector = image.AddFile(file.bytes);
      files_.push_back(std::move(file));
      // Alternate the gaps so that files meet zeros, random bytes and both.
      switch (gap++ % 3) {
        case 0: image.AddZeros(2); break;
        case 1: image.AddRandom(3); break;
        default: image.AddZeros(1); image.AddRandom(2); break;
      }
    }
    imagePath_ = dir_.File("card.img");
    test::WriteFileBytes(imagePath_, image.Bytes());
    ScanHistory::Instance().BeginJob();
    ASSERT_EQ(engine_.OpenImage(imagePath_, u'C'), kSuccess);
    ASSERT_EQ(source_.OpenImageFile(imagePath_), kSuccess);
  }

  // The size the carved file should have.
  uint64_t ExpectedSize(size_t index) const {
    const LaidFile& file = files_[index];
    if (file.laid->expect == Expect::kExact) return file.bytes.size();
    return (files_[index + 1].sector - file.sector) * 512;
  }

  test::TempDir dir_;
  std::string imagePath_;
  std::vector<LaidFile> files_;
  CFileTypeRecovery engine_;
  SectorSource source_;
};

TEST_F(RawImageCarving, EveryFileIsFoundAtItsSectorSizedAndRecovered) {
  const test::WalkResult walk = test::WalkImage(engine_, source_);
  ASSERT_EQ(walk.status, kSuccess);

  RecordList records;
  ASSERT_EQ(engine_.ListChildren(nullptr, 0, records), kSuccess);
  std::map<std::string, FoundFileRecord> byName;
  for (const FoundFileRecord& record : records) byName[RecordName(record)] = record;
  EXPECT_EQ(walk.found, records.size());
  EXPECT_EQ(engine_.GetRecordCount(), records.size());

  size_t carved = 0;
  for (size_t i = 0; i < files_.size(); ++i) {
    const LaidFile& file = files_[i];
    const std::string name = test::CarvedName(file.sector, file.laid->extension);
    SCOPED_TRACE(std::string(file.laid->fixture) + " at " + name);
    if (file.laid->expect == Expect::kNotCarved) {
      EXPECT_EQ(byName.count(name), 0u);
      continue;
    }
    ++carved;
    auto found = byName.find(name);
    ASSERT_NE(found, byName.end());
    const FoundFileRecord& record = found->second;
    EXPECT_EQ(uint64_t{record.entrySector}, file.sector);
    EXPECT_EQ(int32_t{record.sourceKind}, kSourceCarved);
    EXPECT_EQ(uint16_t{record.driveLetter}, u'C');
    EXPECT_EQ(int32_t{record.clusterSize}, -1);
    EXPECT_EQ(int32_t{record.intact}, 1);
    EXPECT_EQ(uint64_t{record.size}, ExpectedSize(i));

    const std::string destination = dir_.File("out/" + name);
    ASSERT_EQ(engine_.Recover(record, destination, 1), kSuccess);
    const std::vector<uint8_t> recovered = test::ReadFileBytes(destination);
    ASSERT_EQ(recovered.size(), uint64_t{record.size});
    ASSERT_GE(recovered.size(), file.bytes.size());
    EXPECT_TRUE(std::equal(file.bytes.begin(), file.bytes.end(), recovered.begin())) << "content differs";
  }
  // Nothing else was carved: not from the random runs, nor from inside files.
  EXPECT_EQ(records.size(), carved);
}

TEST_F(RawImageCarving, TheScanSkipsWholeFilesExceptThoseSizedByTheirHeader) {
  const test::WalkResult walk = test::WalkImage(engine_, source_);
  ASSERT_EQ(walk.status, kSuccess);
  // Each hit is where a laid file starts; the walk's next hit lies at or after
  // the end of a file that is read on, so none of its inner sectors was
  // offered again.
  std::vector<uint64_t> expected;
  for (const LaidFile& file : files_) {
    if (file.laid->expect != Expect::kNotCarved) expected.push_back(file.sector);
  }
  EXPECT_EQ(walk.hits, expected);
}

}  // namespace
}  // namespace pictorix
