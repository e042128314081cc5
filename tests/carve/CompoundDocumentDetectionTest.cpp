/*
 * Checks how TestCompoundDocument turns a compound-file header into Word, Excel, PowerPoint or a
 * generic compound file by reading further sectors through the state's source. It also checks what
 * happens when those reads fail or the header is cut short. The tests hand the detector only the
 * first bytes at a sector and leave the rest to the source, so the answer depends on what the
 * source can serve.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "CarveTestSupport.h"
#include "carve/FileTypeDetection.h"
#include "carve/TypeTests.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

using enum TypeCode;

// Copies `length` bytes from `bytes` starting at sector * 512 as the detector's first buffer. The
// state's source should hold the same data, since later sectors are read from it.
TypeCode TestFile(const std::vector<uint8_t>& bytes, SectorSource* source, uint64_t sector = 0,
                  size_t length = 512) {
  CarveState state = test::StateAt(source, sector);
  std::vector<uint8_t> first(bytes.begin() + static_cast<std::ptrdiff_t>(sector * 512),
                             bytes.begin() + static_cast<std::ptrdiff_t>(sector * 512 + length));
  return TestCompoundDocument(state, first.data(), first.size());
}

TEST(CompoundDocument, TheApplicationIsReadFromTheFollowingSectors) {
  const std::pair<const char*, TypeCode> files[] = {
      {"word.doc", kDoc},           // Word's file information block after the header
      {"excel.xls", kXls},          // a BIFF8 BOF record after the header
      {"slides.ppt", kPpt},         // the root storage's class
      {"word-by-class.doc", kDoc},  // the root storage's class
      {"excel-by-name.xls", kXls},  // a stream named "Workbook"
      {"other.ole", kCompoundFile},
  };
  for (const auto& [file, type] : files) {
    const std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes(file));
    auto source = test::SourceOver(bytes);
    EXPECT_EQ(TestFile(bytes, source.get()), type) << file;
  }
}

TEST(CompoundDocument, OffsetsCountFromTheHeaderSector) {
  // The same document three sectors into the target.
  std::vector<uint8_t> bytes(3 * 512, 0xAB);
  const std::vector<uint8_t> document = test::PaddedToSectors(test::MediaBytes("word-by-class.doc"));
  bytes.insert(bytes.end(), document.begin(), document.end());
  auto source = test::SourceOver(bytes);
  EXPECT_EQ(TestFile(bytes, source.get(), 3), kDoc);
}

TEST(CompoundDocument, StreamNamesAreComparedIgnoringCase) {
  std::vector<uint8_t> bytes = test::PaddedToSectors(test::MediaBytes("excel-by-name.xls"));
  // The directory start at byte 48 counts sectors after the 512-byte header, hence the + 1.
  // Directory entries are 128 bytes long, so the second entry begins at 128.
  const uint32_t directory = ReadLe32(bytes.data() + 48);
  uint8_t* name = bytes.data() + (directory + 1) * 512 + 128;  // second entry
  ASSERT_EQ(name[0], 'W');
  // Names are UTF-16LE, so raising the low byte of each of the first eight characters turns
  // "Workbook" into "WORKBOOK".
  for (size_t i = 0; i < 8; ++i) name[2 * i] = static_cast<uint8_t>(std::toupper(name[2 * i]));
  auto source = test::SourceOver(bytes);
  EXPECT_EQ(TestFile(bytes, source.get()), kXls);
}

TEST(CompoundDocument, FailedReadsLeaveAGenericCompoundFile) {
  const std::vector<uint8_t> byClass = test::PaddedToSectors(test::MediaBytes("word-by-class.doc"));
  // With no source, no sector beyond the given bytes can be read.
  EXPECT_EQ(TestFile(byClass, nullptr), kCompoundFile);
  // With the default end, every read at or past byte 512 fails, so only the header sector is
  // available.
  auto nextSectorFails = test::FailingSourceOver(byClass, 512);
  EXPECT_EQ(TestFile(byClass, nextSectorFails.get()), kCompoundFile);
  const uint32_t directory = ReadLe32(byClass.data() + 48);
  auto directoryFails = test::FailingSourceOver(byClass, (directory + 1) * 512);
  EXPECT_EQ(TestFile(byClass, directoryFails.get()), kCompoundFile);

  // A directory start that points past the target.
  std::vector<uint8_t> farDirectory = byClass;
  ASSERT_GE(farDirectory.size(), 512u);
  // A directory start this large lies far past the end of the target, so reading it cannot
  // succeed.
  WriteLe32(&farDirectory.at(48), 0xFFFFFFF0);
  auto source = test::SourceOver(farDirectory);
  EXPECT_EQ(TestFile(farDirectory, source.get()), kCompoundFile);
}

TEST(CompoundDocument, ShortHeaders) {
  const std::vector<uint8_t> word = test::PaddedToSectors(test::MediaBytes("word.doc"));
  const std::vector<uint8_t> byClass = test::PaddedToSectors(test::MediaBytes("word-by-class.doc"));
  auto wordSource = test::SourceOver(word);
  auto classSource = test::SourceOver(byClass);
  // Seven bytes are too few for any compound-file answer.
  EXPECT_EQ(TestFile(word, wordSource.get(), 0, 7), kNoMatch);
  // Eight bytes make a compound file; the next sector still tells Word.
  EXPECT_EQ(TestFile(word, wordSource.get(), 0, 8), kDoc);
  // The directory start lies at 48: without it the answer stays generic.
  EXPECT_EQ(TestFile(byClass, classSource.get(), 0, 51), kCompoundFile);
  EXPECT_EQ(TestFile(byClass, classSource.get(), 0, 52), kDoc);
}

TEST(CompoundDocument, FlashSourceTestNeedsOnlyTheFirstFourBytes) {
  std::vector<uint8_t> header(512, 0);
  const uint8_t start[] = {0xD0, 0xCF, 0x11, 0xE0, 0x00, 0x00, 0x00, 0x00};
  std::memcpy(header.data(), start, sizeof start);
  CarveState state;
  // With the four bytes after the start all zero, the flash test claims the header and the
  // document test does not.
  EXPECT_EQ(TestFla(state, header.data(), header.size()), kFla);
  EXPECT_EQ(TestCompoundDocument(state, header.data(), header.size()), kNoMatch);
  // Shorter than 16 bytes: only the document test can answer, and does.
  const std::vector<uint8_t> word = test::PaddedToSectors(test::MediaBytes("word.doc"));
  auto source = test::SourceOver(word);
  state = test::StateAt(source.get());
  std::vector<uint8_t> eight(word.begin(), word.begin() + 8);
  // Even with only eight bytes, DetectFileType reaches the document test, which reads the next
  // sector to tell Word.
  EXPECT_EQ(DetectFileType(state, eight.data(), eight.size()), kDoc);
}

}  // namespace
}  // namespace pictorix
