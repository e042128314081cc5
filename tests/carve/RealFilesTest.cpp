// Files written by ImageMagick, ffmpeg and python's writers, recognised from
// their first sector the way a scan meets them.
#include <gtest/gtest.h>

#include <string>

#include "CarveTestSupport.h"
#include "carve/FileTypeDetection.h"
#include "carve/SignatureTable.h"

namespace pictorix {
namespace {

using enum TypeCode;

// One real media fixture, the type its first sector must give, and an extension it must fit. That
// extension is not always the one the detected row carries, such as "jpeg" for exif.jpg or "vob"
// for video.vob, so other rows of the same type are exercised too.
struct MediaCase {
  const char* file;
  TypeCode detected;       // what DetectFileType reports for the first sector
  const char* extension;   // the extension the file would carry on a file system
};

const MediaCase kMedia[] = {
    {"jfif.jpg", kJpeg, "jpg"},
    {"exif.jpg", kJpeg, "jpeg"},
    {"picture.png", kPng, "png"},
    {"picture.gif", kGif, "gif"},
    {"picture.bmp", kBmp, "bmp"},
    {"picture-intel.tif", kTiff, "tif"},
    {"picture-motorola.tif", kTiff, "tiff"},
    {"picture.psd", kPsd, "psd"},
    {"picture.ico", kIco, "ico"},
    {"video.mp4", kMp4, "mp4"},
    {"video.mov", kMov, "mov"},
    {"video.3gp", k3gp, "3gp"},
    {"video.avi", kAvi, "avi"},
    {"video.mkv", kMkv, "mkv"},
    {"video.flv", kFlv, "flv"},
    {"video.mpg", kMpeg, "mpg"},
    {"video.vob", kMpeg, "vob"},
    {"video.ts", kTs, "ts"},
    {"video.wmv", kAsf, "wmv"},
    {"video.asf", kAsf, "asf"},
    {"video.rm", kRealMedia, "rm"},
    {"video.swf", kSwf, "swf"},
    {"video.mxf", kMxf, "mxf"},
    {"sound.wav", kWav, "wav"},
    {"sound.mp3", kMp3, "mp3"},
    {"sound.wma", kAsf, "wma"},
    {"sound.mmf", kMmf, "mmf"},
    {"sound.mp2", kMp2, "mp2"},
    {"music.mid", kMidi, "mid"},
    {"document.docx", kWordPackage, "docx"},
    {"sheet.xlsx", kExcelPackage, "xlsx"},
    {"slides.pptx", kPowerPointPackage, "pptx"},
    {"archive.zip", kZip, "zip"},
    // A compound file that shows its office application is that document;
    // any other is a Flash source to DetectFileType (its test comes first).
    {"word.doc", kDoc, "doc"},
    {"word-by-class.doc", kDoc, "doc"},
    {"excel.xls", kXls, "xls"},
    {"excel-by-name.xls", kXls, "xls"},
    {"slides.ppt", kPpt, "ppt"},
    {"other.ole", kFla, "ole"},
    {"document.pdf", kPdf, "pdf"},
    {"archive.gz", kGzip, "gz"},
    {"data.db", kSqlite, "db"},
};

class RealFiles : public testing::TestWithParam<MediaCase> {};

// Both detection paths must agree on the type. The source over the padded bytes lets tests that
// look past the first sector read on.
TEST_P(RealFiles, FirstSectorIsRecognisedAndFitsItsExtension) {
  const MediaCase& media = GetParam();
  const std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes(media.file));
  auto source = test::SourceOver(bytes);
  CarveState state = test::StateAt(source.get());
  EXPECT_EQ(DetectFileType(state, bytes.data(), 512), media.detected);
  EXPECT_EQ(DetectFileTypeRowByRow(state, bytes.data(), 512), media.detected);
  EXPECT_TRUE(MatchesExtension(state, bytes.data(), 512, media.extension, source.get(), 512, 0));
}

// Test names may hold only letters, digits and underscores, so "picture-intel.tif" becomes
// "picture_intel_tif".
INSTANTIATE_TEST_SUITE_P(Media, RealFiles, testing::ValuesIn(kMedia),
                         [](const testing::TestParamInfo<MediaCase>& info) {
                           std::string name = info.param.file;
                           for (char& c : name) {
                             if (c == '.' || c == '-') c = '_';
                           }
                           return name;
                         });

// Every JPEG row's extension fits, ignoring case as "JPG" shows, even with no source. The name the
// type is given is still that of its first row, "jpg".
TEST(RealFiles, JpegIsNamedJpgWhicheverRowMatches) {
  const std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes("jfif.jpg"));
  CarveState state;
  // The whole padded file is passed as the length here, not just one sector.
  const TypeCode type = DetectFileType(state, bytes.data(), bytes.size());
  ASSERT_EQ(type, kJpeg);
  EXPECT_STREQ(ExtensionOfType(type), "jpg");
  for (const char* extension : {"jpg", "jpeg", "jpe", "jfif", "JPG"}) {
    EXPECT_TRUE(MatchesExtension(state, bytes.data(), 512, extension, nullptr, 512, 0)) << extension;
  }
}

// Several pairs run the same test for both extensions: doc and xls rows both use
// TestCompoundDocument, and docx and xlsx both use TestOfficeOpenXml. The fit therefore depends on
// which type the test reports, not merely on whether it passes.
TEST(RealFiles, ContentThatContradictsTheExtensionDoesNotFit) {
  struct Mismatch {
    const char* file;
    const char* extension;
  };
  const Mismatch mismatches[] = {
      {"jfif.jpg", "png"},       {"picture.png", "jpg"},   {"word.doc", "xls"},     {"excel.xls", "doc"},
      {"other.ole", "doc"},      {"slides.ppt", "doc"},    {"document.docx", "xlsx"}, {"sheet.xlsx", "docx"},
      {"archive.zip", "docx"},   {"video.mp4", "mov"},     {"video.mov", "mp4"},    {"sound.wav", "avi"},
      {"picture.bmp", "gif"},    {"video.3gp", "mp4"},
  };
  for (const Mismatch& m : mismatches) {
    const std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes(m.file));
    auto source = test::SourceOver(bytes);
    CarveState state;
    EXPECT_FALSE(MatchesExtension(state, bytes.data(), 512, m.extension, source.get(), 512, 0))
        << m.file << " as " << m.extension;
  }
}

// An extension with no row, including an empty one with null data and length zero, has nothing to
// contradict it and so always fits.
TEST(RealFiles, UnknownExtensionsAlwaysFit) {
  CarveState state;
  const uint8_t noise[4] = {1, 2, 3, 4};
  EXPECT_TRUE(MatchesExtension(state, noise, sizeof noise, "jxl", nullptr, 512, 0));
  EXPECT_TRUE(MatchesExtension(state, nullptr, 0, "", nullptr, 512, 0));
}

// MatchesExtension points the state at its arguments: the reader, a sector size of 512, and start
// and current sectors of 0. It also clears the tsContinuation flag that an earlier call left set.
TEST(RealFiles, MatchesExtensionSetsTheStateTheTestsRead) {
  CarveState state;
  state.tsContinuation = true;
  const std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes("video.ts"));
  auto source = test::SourceOver(bytes);
  EXPECT_TRUE(MatchesExtension(state, bytes.data(), 512, "ts", source.get(), 512, 0));
  EXPECT_EQ(state.reader, source.get());
  EXPECT_EQ(state.sectorSize, 512u);
  EXPECT_EQ(state.startSector, 0u);
  EXPECT_EQ(state.currentSector, 0u);
  EXPECT_FALSE(state.tsContinuation);
}

// The overloads without a state argument work on SharedCarveState, which must be one object, as
// the last line checks.
TEST(RealFiles, SharedStateOverloads) {
  const std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes("picture.png"));
  EXPECT_EQ(DetectFileType(bytes.data(), bytes.size()), kPng);
  // The content check keeps a state of its own: the carver's reader stays.
  SectorSource* const before = SharedCarveState().reader;
  auto source = test::SourceOver(bytes);
  EXPECT_TRUE(MatchesExtension(bytes.data(), 512, "png", source.get(), 512, 0));
  EXPECT_EQ(SharedCarveState().reader, before);
  EXPECT_EQ(&SharedCarveState(), &SharedCarveState());
}

}  // namespace
}  // namespace pictorix
