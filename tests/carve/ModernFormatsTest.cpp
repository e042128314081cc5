// The photos, recordings and documents of today's phones, cameras and office
// suites, made by their real tools: each is found at its first sector with
// the extension a user expects, and carved byte-exact whether random bytes
// or zeros follow it, with the rest of the medium random.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "CarveTestSupport.h"
#include "carve/FileTypeDetection.h"
#include "carve/SignatureTable.h"

namespace pictorix {
namespace {

constexpr uint64_t kSectorBytes = 512;
constexpr uint64_t kClusterBytes = 32 * 1024;

struct ModernCase {
  const char* fixture;    // under the fixture folder's "modern"
  const char* extension;  // what the carved file is named
};

const ModernCase kCases[] = {
    {"photo.heic", "heic"}, {"photo.avif", "avif"}, {"photo.webp", "webp"},  {"sound.m4a", "m4a"},
    {"sound.flac", "flac"}, {"sound.opus", "opus"}, {"sound.ogg", "ogg"},    {"clip.webm", "webm"},
    {"clip.m4v", "m4v"},    {"clip-hevc.mp4", "mp4"},
    {"report.pdf", "pdf"},  {"updated.pdf", "pdf"},  // a second revision after the first "%%EOF"
    {"archive.zip", "zip"}, {"letter.docx", "docx"}, {"sheet.xlsx", "xlsx"}, {"slides.pptx", "pptx"},
    // Camera raw files, each told apart from a plain TIFF.
    {"photo.cr2", "cr2"},   {"photo.nef", "nef"},   {"photo.arw", "arw"},    {"photo.dng", "dng"},
    {"photo.orf", "orf"},   {"photo.rw2", "rw2"},   {"photo.pef", "pef"},    {"photo.raf", "raf"},
    {"photo.cr3", "cr3"},
    {"speech.amr", "amr"},  {"speech-wb.amr", "amr"}, {"clip.m2ts", "mts"},
    // Compound documents of the office suites before Open XML.
    {"../media/word.doc", "doc"}, {"../media/excel.xls", "xls"}, {"../media/slides.ppt", "ppt"},
};

// A cluster of random bytes, the file, `zeros` or random bytes up to the
// end of its cluster, then four clusters of random bytes.
std::vector<uint8_t> LayBetweenNoise(const std::vector<uint8_t>& file, bool zeros) {
  std::vector<uint8_t> image = test::RandomBytes(kClusterBytes, 5);
  image.insert(image.end(), file.begin(), file.end());
  const size_t rest = (kClusterBytes - file.size() % kClusterBytes) % kClusterBytes;
  const std::vector<uint8_t> after = zeros ? std::vector<uint8_t>(rest, 0) : test::RandomBytes(rest, 6);
  image.insert(image.end(), after.begin(), after.end());
  const std::vector<uint8_t> tail = test::RandomBytes(4 * kClusterBytes, 7);
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

class ModernFormat : public testing::TestWithParam<std::tuple<ModernCase, bool>> {};

TEST_P(ModernFormat, FoundAtItsSectorAndCarvedByteExact) {
  const auto& [testCase, zeros] = GetParam();
  const std::vector<uint8_t> file = test::ReadFileBytes(test::FixturePath(std::string("modern/") + testCase.fixture));
  ASSERT_GT(file.size(), kSectorBytes);
  const std::vector<uint8_t> image = LayBetweenNoise(file, zeros);
  const uint64_t sector = kClusterBytes / kSectorBytes;

  auto source = test::SourceOver(image);
  CarveState state = test::StateAt(source.get(), sector);
  state.totalSectors = source->TotalSectors();
  const uint8_t* hit = image.data() + sector * kSectorBytes;
  const TypeCode type = DetectFileType(state, hit, kSectorBytes);
  ASSERT_STREQ(ExtensionOfType(type), testCase.extension);
  EXPECT_EQ(DetectFileTypeRowByRow(state, hit, kSectorBytes), type);
  const SignatureRow* row = FirstRowOfType(type);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->lengthRule, nullptr);
  state.currentSector = sector;
  const uint64_t length = row->lengthRule(state, hit, kSectorBytes);
  ASSERT_EQ(length, file.size());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), image.begin() + static_cast<std::ptrdiff_t>(sector * kSectorBytes)));
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, ModernFormat, testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<ModernCase, bool>>& info) {
      std::string name = std::get<0>(info.param).fixture;
      std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
      return name + (std::get<1>(info.param) ? "_Zeros" : "_Random");
    });

// A file found by name is checked against its extension: every row that
// carries the extension counts, and a camera raw file is also a TIFF.
TEST(ModernFormatNames, FilesFitTheirExtensionsAndNoOther) {
  struct Fit {
    const char* fixture;
    const char* extension;
    bool fits;
  };
  const Fit fits[] = {
      {"clip-hevc.mp4", "mp4", true},  {"clip.m4v", "m4v", true},   {"photo.cr2", "cr2", true},
      {"photo.cr2", "tif", true},      {"photo.nef", "nef", true},  {"photo.nef", "nrw", true},
      {"photo.arw", "arw", true},      {"photo.dng", "dng", true},  {"photo.orf", "orf", true},
      {"photo.rw2", "rw2", true},      {"photo.pef", "pef", true},  {"photo.raf", "raf", true},
      {"photo.cr3", "cr3", true},      {"speech.amr", "amr", true}, {"clip.m2ts", "m2ts", true},
      {"clip.m2ts", "mts", true},      {"photo.nef", "cr2", false}, {"photo.cr2", "arw", false},
      {"photo.raf", "tif", false},     {"photo.cr3", "mp4", false}, {"speech.amr", "mp3", false},
  };
  for (const Fit& fit : fits) {
    const std::vector<uint8_t> bytes = test::ReadFileBytes(test::FixturePath(std::string("modern/") + fit.fixture));
    auto source = test::SourceOver(bytes);
    CarveState state;
    EXPECT_EQ(MatchesExtension(state, bytes.data(), kSectorBytes, fit.extension, source.get(), kSectorBytes, 0), fit.fits)
        << fit.fixture << " as " << fit.extension;
  }
}

// Panasonic may leave its raw data's byte count at zero: the structure then
// cannot give the end, and the file is read on to the next boundary instead
// of being cut after its directories.
TEST(ModernFormatNames, RawDataWithoutACountIsReadOn) {
  std::vector<uint8_t> file = test::ReadFileBytes(test::FixturePath("modern/photo.rw2"));
  ASSERT_GT(file.size(), 4096u);
  // Zero the StripByteCounts value (tag 279) of the first directory.
  const size_t first = file[4] | (file[5] << 8);
  const size_t count = file[first] | (file[first + 1] << 8);
  bool zeroed = false;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* entry = file.data() + first + 2 + 12 * i;
    if ((entry[0] | (entry[1] << 8)) == 279) {
      std::fill(entry + 8, entry + 12, 0);
      zeroed = true;
    }
  }
  ASSERT_TRUE(zeroed);
  std::vector<uint8_t> image = LayBetweenNoise(file, true);
  const uint64_t sector = kClusterBytes / kSectorBytes;
  auto source = test::SourceOver(image);
  CarveState state = test::StateAt(source.get(), sector);
  state.totalSectors = source->TotalSectors();
  const uint8_t* hit = image.data() + sector * kSectorBytes;
  ASSERT_EQ(DetectFileType(state, hit, kSectorBytes), TypeCode::kRw2);
  const uint64_t length = FirstRowOfType(TypeCode::kRw2)->lengthRule(state, hit, kSectorBytes);
  EXPECT_GE(length, file.size());
}

}  // namespace
}  // namespace pictorix
