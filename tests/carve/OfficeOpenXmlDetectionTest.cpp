/*
 * Checks TestOfficeOpenXml, which tells a Word, Excel or PowerPoint package from a plain zip by
 * the names of the members it stores. ZipBytes builds archives by hand, writing local headers,
 * central headers and end records at chosen offsets into a filled buffer. Classify hands the first
 * sector of those bytes, or of real packages padded to whole sectors, to the test, with a sector
 * source over the same bytes for anything further on. The cases fix which names decide, how far
 * the walk reads and in what windows, how an end record limits the search, and how a missing or
 * failing read ends it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CarveTestSupport.h"
#include "carve/FileTypeDetection.h"
#include "carve/TypeTests.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

using enum TypeCode;

// A zip built header by header: local headers with stored data, central
// headers and the end record at chosen places.
class ZipBytes {
 public:
  // The filler is spaces rather than zeros, so bytes between the written headers hold no zip
  // signature of their own.
  explicit ZipBytes(size_t size) : bytes_(size, 0x20) {}

  // A local header keeps its name length at 26 and the name at 30, as in the zip format.
  ZipBytes& Local(size_t at, const std::string& name) { return Header(at, 0x04034B50, 26, 30, name); }
  // A central directory header keeps its name length at 28 and the name at 46.
  ZipBytes& Central(size_t at, const std::string& name) { return Header(at, 0x02014B50, 28, 46, name); }
  // Only the four signature bytes are written; the tests rely on that signature alone to mark
  // where a window's search stops.
  ZipBytes& End(size_t at) {
    WriteLe32(bytes_.data() + at, 0x06054B50);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  // The fixed part, nameAt bytes from `at`, is zeroed first, so no filler remains in its fields;
  // then the signature, the name length and the name go in. The caller must keep at + nameAt +
  // name.size() inside the buffer, since nothing checks it.
  ZipBytes& Header(size_t at, uint32_t signature, size_t nameLengthAt, size_t nameAt, const std::string& name) {
    std::memset(bytes_.data() + at, 0, nameAt);
    WriteLe32(bytes_.data() + at, signature);
    WriteLe16(bytes_.data() + at + nameLengthAt, static_cast<uint16_t>(name.size()));
    std::memcpy(bytes_.data() + at + nameAt, name.data(), name.size());
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

// Only the first `length` bytes are passed directly, 512 by default, which is one sector; anything
// later must be read through `source`. `length` must not exceed bytes.size().
TypeCode Classify(const std::vector<uint8_t>& bytes, SectorSource* source, size_t length = 512) {
  CarveState state = test::StateAt(source);
  std::vector<uint8_t> first(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
  return TestOfficeOpenXml(state, first.data(), first.size());
}

TypeCode Classify(const std::vector<uint8_t>& bytes) {
  auto source = test::SourceOver(bytes);
  return Classify(bytes, source.get());
}

// A zip holding no office member names yields kNoMatch here, which leaves it to the plain zip row.
TEST(OfficeOpenXml, PackagesWrittenByZipfile) {
  EXPECT_EQ(Classify(test::PaddedToSectors(test::MediaBytes("document.docx"))), kWordPackage);
  EXPECT_EQ(Classify(test::PaddedToSectors(test::MediaBytes("sheet.xlsx"))), kExcelPackage);
  EXPECT_EQ(Classify(test::PaddedToSectors(test::MediaBytes("slides.pptx"))), kPowerPointPackage);
  EXPECT_EQ(Classify(test::PaddedToSectors(test::MediaBytes("archive.zip"))), kNoMatch);
}

// Per the table, the folder before the slash decides, ignoring case as "WORD/x" shows; a bare
// "word", "ppt" or "xl" without a slash does not, while "xl/" alone is enough, and "docProps"
// decides nothing.
TEST(OfficeOpenXml, MemberNamesDecide) {
  const std::pair<std::string, TypeCode> names[] = {
      {"word/document.xml", kWordPackage}, {"WORD/x", kWordPackage},    {"word", kNoMatch},
      {"ppt/slides/slide1.xml", kPowerPointPackage}, {"ppt", kNoMatch}, {"xl/workbook.xml", kExcelPackage},
      {"xl/", kExcelPackage},              {"xl", kNoMatch},            {"docProps/app.xml", kNoMatch},
  };
  for (const auto& [name, type] : names) {
    // The named member at 700 lies beyond the first 512 bytes, so it is found only through the
    // source.
    EXPECT_EQ(Classify(ZipBytes(4096).Local(0, "[Content_Types].xml").Local(700, name).Bytes()), type) << name;
  }
  // Central directory headers carry their name at 46.
  EXPECT_EQ(Classify(ZipBytes(4096).Local(0, "[Content_Types].xml").Central(900, "ppt/presentation.xml").Bytes()),
            kPowerPointPackage);
  // The first named member wins.
  EXPECT_EQ(Classify(ZipBytes(4096).Local(0, "xl/a.xml").Local(200, "word/b.xml").Bytes()), kExcelPackage);
}

// An end record at 600 comes before the member at 700 in the same window and stops the search
// there; at 900 it comes too late to matter. In the last case the member at 2100 lies past 2048,
// in the second window.
TEST(OfficeOpenXml, TheEndRecordBoundsTheSearchOfItsWindow) {
  EXPECT_EQ(Classify(ZipBytes(4096).Local(0, "[Content_Types].xml").End(600).Local(700, "word/d.xml").Bytes()), kNoMatch);
  EXPECT_EQ(Classify(ZipBytes(4096).Local(0, "[Content_Types].xml").Local(700, "word/d.xml").End(900).Bytes()),
            kWordPackage);
  // An end record in the first window does not bound the next one.
  EXPECT_EQ(Classify(ZipBytes(4096).Local(0, "[Content_Types].xml").End(600).Local(2100, "word/d.xml").Bytes()),
            kWordPackage);
}

// A header at 19 * 512 + 100 = 9828 lies inside the first twenty sectors (10240 bytes) and is
// found; at 20 * 512 + 100 = 10340 it lies past them and is not.
TEST(OfficeOpenXml, TheWalkCoversTwentySectors) {
  const std::vector<uint8_t> inside =
      ZipBytes(30 * 512).Local(0, "[Content_Types].xml").Local(19 * 512 + 100, "word/d.xml").Bytes();
  EXPECT_EQ(Classify(inside), kWordPackage);
  const std::vector<uint8_t> beyond =
      ZipBytes(30 * 512).Local(0, "[Content_Types].xml").Local(20 * 512 + 100, "word/d.xml").Bytes();
  EXPECT_EQ(Classify(beyond), kNoMatch);
}

TEST(OfficeOpenXml, ASignatureAcrossAWindowEdgeIsFound) {
  // Windows are 4 sectors (2048 bytes); this header starts 2 bytes before
  // the edge.
  EXPECT_EQ(Classify(ZipBytes(8192).Local(0, "[Content_Types].xml").Local(2046, "xl/workbook.xml").Bytes()),
            kExcelPackage);
}

TEST(OfficeOpenXml, ContentTypesNameWithoutZipSignature) {
  // Bytes 0..3 are not a local header, but the content-types name lies at 31.
  std::vector<uint8_t> bytes = ZipBytes(4096).Central(1000, "ppt/p.xml").Bytes();
  std::memcpy(bytes.data() + 31, "[Content_Types].xml", 19);
  EXPECT_EQ(Classify(bytes), kPowerPointPackage);
  auto source = test::SourceOver(bytes);
  EXPECT_EQ(Classify(bytes, source.get(), 49), kNoMatch);  // the name needs 50 bytes
  EXPECT_EQ(Classify(bytes, source.get(), 50), kPowerPointPackage);
  // Changing the name's first character makes it miss, so the name has to match exactly at 31.
  bytes[31] = '(';
  EXPECT_EQ(Classify(bytes), kNoMatch);
}

// The deciding member at 2500 lies in the second window, so with no source, or with one whose
// reads fail from 2048 on, it is never seen. A member at 300 is decided inside the first window,
// before any read can fail.
TEST(OfficeOpenXml, FailedReadsEndTheWalk) {
  const std::vector<uint8_t> bytes =
      ZipBytes(8192).Local(0, "[Content_Types].xml").Local(2500, "word/document.xml").Bytes();
  EXPECT_EQ(Classify(bytes, nullptr), kNoMatch);
  auto secondWindowFails = test::FailingSourceOver(bytes, 2048);
  EXPECT_EQ(Classify(bytes, secondWindowFails.get()), kNoMatch);
  const std::vector<uint8_t> early =
      ZipBytes(8192).Local(0, "[Content_Types].xml").Local(300, "word/document.xml").Bytes();
  auto failsLater = test::FailingSourceOver(early, 2048);
  EXPECT_EQ(Classify(early, failsLater.get()), kWordPackage);
}

// 3 * 512 = 1536 bytes is less than one 2048-byte window.
TEST(OfficeOpenXml, APackageAtTheEndOfTheTargetIsRead) {
  // Three sectors in all: the first window is cut to what the target holds.
  const std::vector<uint8_t> bytes = ZipBytes(3 * 512).Local(0, "[Content_Types].xml").Local(900, "xl/x").Bytes();
  EXPECT_EQ(Classify(bytes), kExcelPackage);
}

// The package rows come before the zip row in the table, so a package is reported as its own type
// and only a zip with no office members as kZip.
TEST(OfficeOpenXml, DetectFileTypeReportsPackagesBeforePlainZips) {
  for (const auto& [file, type] : {std::pair{"document.docx", kWordPackage}, std::pair{"sheet.xlsx", kExcelPackage},
                                   std::pair{"slides.pptx", kPowerPointPackage}, std::pair{"archive.zip", kZip}}) {
    const std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes(file));
    auto source = test::SourceOver(bytes);
    CarveState state = test::StateAt(source.get());
    EXPECT_EQ(DetectFileType(state, bytes.data(), 512), type) << file;
  }
}

}  // namespace
}  // namespace pictorix
