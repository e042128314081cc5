// Byte-level cases of the tests that look only at the sector they are given.
#include "carve/SignatureTable.h"
#include "carve/TypeTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

using enum TypeCode;
using namespace std::string_view_literals;

// `length` bytes: the given bytes first, zeros after.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> head, size_t length = 512) {
  // Starts from `length` zero bytes and copies at most `length` bytes of the head, so a head
  // longer than the buffer is cut rather than written past the end. For example, Bytes({0x1A,
  // 0x45, 0xDF, 0xA3}, 15) gives four set bytes followed by eleven zeros.
  std::vector<uint8_t> bytes(length, 0);
  std::copy(head.begin(), head.begin() + std::min(head.size(), length), bytes.begin());
  return bytes;
}

// Copies with memcpy and the view's own size, so zeros inside a "..."sv literal survive: "SQLite
// format 3\0"sv puts sixteen bytes. A plain literal would end its view at the first zero, and the
// MIDI header would then shrink to "MThd".
std::vector<uint8_t> Text(std::string_view head, size_t length = 512) {
  std::vector<uint8_t> bytes(length, 0);
  std::memcpy(bytes.data(), head.data(), std::min(head.size(), length));
  return bytes;
}

// Takes the buffer by value and returns the changed copy, so a shared base such as `pack` or `mxf`
// stays intact for the other cases. It does no bounds check, so offset plus value size must stay
// within the buffer.
std::vector<uint8_t> Put(std::vector<uint8_t> bytes, size_t offset, std::initializer_list<uint8_t> value) {
  std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

// Like Put but for text; only value.size() bytes are written, so "\x28" puts the single byte 0x28.
std::vector<uint8_t> PutText(std::vector<uint8_t> bytes, size_t offset, std::string_view value) {
  std::memcpy(bytes.data() + offset, value.data(), value.size());
  return bytes;
}

// One row of the table: `what` labels a failing expectation, `test` is the type test called on
// `bytes`, and `expected` is the code it must return.
struct Case {
  const char* what;
  TypeTest test;
  std::vector<uint8_t> bytes;
  TypeCode expected;
};

// Lays the directory out in a full 512-byte buffer and only then resizes, so a short `length` cuts
// into entries already written. Entries are 16 bytes from offset 6 and hold the size at +8 and the
// offset at +12, both little-endian. One entry ends at 22 and two end at 38, which is why those
// are the first-image offsets. In the wrap case, 0xFFFFFFFF + 38 overflows 32 bits to 37, the
// second offset given. With length 37, two entries needing 38 bytes lose their last byte.
std::vector<uint8_t> Icon(std::initializer_list<std::pair<uint32_t, uint32_t>> images, size_t length = 512) {
  std::vector<uint8_t> bytes(512, 0);
  bytes[2] = 1;
  WriteLe16(bytes.data() + 4, static_cast<uint16_t>(images.size()));
  size_t entry = 6;
  for (const auto& [size, offset] : images) {
    bytes[entry] = 16;
    bytes[entry + 1] = 16;
    WriteLe32(bytes.data() + entry + 8, size);
    WriteLe32(bytes.data() + entry + 12, offset);
    entry += 16;
  }
  bytes.resize(length);
  return bytes;
}

// Stores the header offset at byte 60. The signature and the 16-bit word at offset+22 are written
// only when offset+24 fits in `length`. The sum is done in 64 bits so 0xFFFFFFF0 + 24 cannot wrap
// into range. For example, 488 + 24 = 512 fits exactly, while 489 leaves the header unwritten and
// the case expects no match.
std::vector<uint8_t> Executable(uint32_t headerOffset, uint16_t characteristics, size_t length = 512) {
  std::vector<uint8_t> bytes = Text("MZ", length);
  WriteLe32(bytes.data() + 60, headerOffset);
  if (uint64_t{headerOffset} + 24 <= length) {
    std::memcpy(bytes.data() + headerOffset, "PE\0\0", 4);
    WriteLe16(bytes.data() + headerOffset + 22, characteristics);
  }
  return bytes;
}

// Puts the table count big-endian in bytes 4–5, high byte first, and fixed bytes at 6, 8 and 10.
// It then sets the byte one past the start of the area after a 16-byte-per-table directory that
// begins at 12. For two tables that byte is 45, and it is skipped when 44 + 4 exceeds `length`, as
// in the 47-byte case.
std::vector<uint8_t> Font(uint16_t tables, size_t length = 512) {
  std::vector<uint8_t> bytes = Bytes({0x00, 0x01, 0x00, 0x00}, length);
  bytes[4] = static_cast<uint8_t>(tables >> 8);
  bytes[5] = static_cast<uint8_t>(tables);
  bytes[6] = 0x10;
  bytes[8] = 0x01;
  bytes[10] = 0x20;
  if (12 + 16 * size_t{tables} + 4 <= length) bytes[12 + 16 * size_t{tables} + 1] = 0x01;
  return bytes;
}

// Copied to offset 4 of each M2tsPacket, right after the timecode, so buffer index 13 is element 9
// of this array.
const uint8_t kAvchdPat[] = {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0xC1, 0x00};

// Fills the rest with 0xFF and writes the timecode big-endian into bytes 0–3; for example,
// 0x12345678 becomes 12 34 56 78.
std::vector<uint8_t> M2tsPacket(uint32_t timecode) {
  std::vector<uint8_t> bytes(512, 0xFF);
  bytes[0] = static_cast<uint8_t>(timecode >> 24);
  bytes[1] = static_cast<uint8_t>(timecode >> 16);
  bytes[2] = static_cast<uint8_t>(timecode >> 8);
  bytes[3] = static_cast<uint8_t>(timecode);
  std::copy(std::begin(kAvchdPat), std::end(kAvchdPat), bytes.begin() + 4);
  return bytes;
}

// Bases used by several rows are built once here, and each variant changes one byte or the length.
// The rows sit on both sides of a limit: a system header at 28 ends at byte 32 and matches, while
// one at 29 ends at 33 and does not.
std::vector<Case> Cases() {
  const auto asf = Bytes({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C});
  const auto mxf = Bytes({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00});
  // A two-letter start with 0x28 at byte 14. The rows derived from it change byte 14 to 124, byte
  // 8 to 1, or the first two letters, or cut it to 39 bytes.
  auto bmp = PutText(Text("BM"), 14, "\x28");
  // Reused with the system-header start code placed at 14, 28 or 29.
  const auto pack = Bytes({0x00, 0x00, 0x01, 0xBA});
  return {
      {"program stream with system header", TestMpeg, Put(pack, 14, {0, 0, 1, 0xBB}), kMpeg},
      {"system header ending at byte 32", TestMpeg, Put(pack, 28, {0, 0, 1, 0xBB}), kMpeg},
      {"system header past byte 32", TestMpeg, Put(pack, 29, {0, 0, 1, 0xBB}), kNoMatch},
      {"system header in a 16-byte buffer", TestMpeg, Put(Bytes({0, 0, 1, 0xBA}, 16), 12, {0, 0, 1, 0xBB}), kMpeg},
      {"sequence header with group", TestMpeg, Put(Bytes({0, 0, 1, 0xB3}), 12, {0, 0, 1, 0xB8}), kMpeg},
      {"sequence header without group", TestMpeg, Put(Bytes({0, 0, 1, 0xB3}), 12, {0, 0, 1, 0xBB}), kNoMatch},
      {"pack in 15 bytes", TestMpeg, Put(Bytes({0, 0, 1, 0xBA}, 15), 4, {0, 0, 1, 0xBB}), kNoMatch},
      {"ftyp isom", TestMp4, PutText(Text(""), 4, "ftypisom"), kMp4},
      {"ftyp mp42", TestMp4, PutText(Text(""), 4, "ftypmp42"), kMp4},
      {"ftyp mp41", TestMp4, PutText(Text(""), 4, "ftypmp41"), kNoMatch},
      {"ftyp isom in 31 bytes", TestMp4, PutText(Text("", 31), 4, "ftypisom"), kNoMatch},
      {"RealMedia", TestRealMedia, Text(".RMF", 4), kRealMedia},
      {"ASF header", TestAsf, asf, kAsf},
      {"ASF header in 23 bytes", TestAsf, std::vector<uint8_t>(asf.begin(), asf.begin() + 23), kNoMatch},
      {"compressed SWF 6", TestSwf, Text("CWS\x06", 8), kSwf},
      {"compressed SWF 15", TestSwf, Text("CWS\x0F", 8), kSwf},
      {"compressed SWF 5", TestSwf, Text("CWS\x05", 8), kNoMatch},
      {"compressed SWF 16", TestSwf, Text("CWS\x10", 8), kNoMatch},
      {"uncompressed SWF 5", TestSwf, Text("FWS\x05", 8), kSwf},
      {"uncompressed SWF 6", TestSwf, Text("FWS\x06", 8), kNoMatch},
      {"AVI", TestAvi, Text("RIFF\x10\x00\x00\x00" "AVI LIST"sv, 16), kAvi},
      {"AVI without LIST", TestAvi, Text("RIFF\x10\x00\x00\x00" "AVI JUNK"sv, 16), kNoMatch},
      {"FLV", TestFlv, Bytes({'F', 'L', 'V', 1, 5, 0, 0, 0, 9}, 16), kFlv},
      {"FLV version 2", TestFlv, Bytes({'F', 'L', 'V', 2, 5, 0, 0, 0, 9}, 16), kNoMatch},
      {"FLV header size 10", TestFlv, Bytes({'F', 'L', 'V', 1, 5, 0, 0, 0, 10}, 16), kNoMatch},
      {"3GP", TestMp4, PutText(Text(""), 4, "ftyp3gp4"), kNoMatch},
      {"3GP", Test3gp, PutText(Text(""), 4, "ftyp3gp4"), k3gp},
      {"3GPP2", Test3gp, PutText(Text(""), 4, "ftyp3g2a"), kNoMatch},
      {"Matroska", TestMkv, Bytes({0x1A, 0x45, 0xDF, 0xA3}, 16), kMkv},
      {"Matroska in 15 bytes", TestMkv, Bytes({0x1A, 0x45, 0xDF, 0xA3}, 15), kNoMatch},
      {"MXF header partition", TestMxf, mxf, kMxf},
      {"MXF open header partition", TestMxf, Put(mxf, 14, {0x01}), kNoMatch},
      {"QuickTime moov", TestMov, Text("moov", 16), kMov},
      {"QuickTime ftyp", TestMov, PutText(Text("", 16), 4, "ftypqt  "), kMov},
      {"QuickTime ftyp in 15 bytes", TestMov, PutText(Text("", 15), 4, "ftypqt  "), kNoMatch},
      {"ID3v2.4", TestMp3, Bytes({'I', 'D', '3', 4, 0, 0x80, 0, 0, 0x02, 0x01}, 10), kMp3},
      {"ID3 version FF", TestMp3, Bytes({'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 0}, 10), kNoMatch},
      {"ID3 undefined flag", TestMp3, Bytes({'I', 'D', '3', 3, 0, 0x10, 0, 0, 0, 0}, 10), kNoMatch},
      {"ID3 size not synchsafe", TestMp3, Bytes({'I', 'D', '3', 3, 0, 0, 0, 0x80, 0, 0}, 10), kNoMatch},
      {"MIDI", TestMidi, Text("MThd\0\0\0\x06\0\x01\0\x02\0\x60MTrk"sv, 18), kMidi},
      {"MIDI with a longer header", TestMidi, Text("MThd\0\0\0\x07\0\x01\0\x02\0\x60MTrk"sv, 18), kNoMatch},
      {"MIDI in 17 bytes", TestMidi, Text("MThd\0\0\0\x06\0\x01\0\x02\0\x60MTrk"sv, 17), kNoMatch},
      {"Monkey's Audio", TestApe, Text("MAC ", 4), kApe},
      {"WAVE", TestWav, Text("RIFF\x10\x00\x00\x00WAVEfmt "sv, 16), kWav},
      {"WAVE without fmt", TestWav, Text("RIFF\x10\x00\x00\x00WAVEdata"sv, 16), kNoMatch},
      {"MPEG Layer II frame", TestMp2, Bytes({0xFF, 0xFD, 0xE4, 0x00}, 4), kMp2},
      {"MPEG Layer II frame marked original", TestMp2, Bytes({0xFF, 0xFD, 0xE4, 0x04}, 4), kNoMatch},
      {"SMAF", TestMmf, Text("MMMD", 4), kMmf},
      {"compound file as Flash source", TestFla, Bytes({0xD0, 0xCF, 0x11, 0xE0}, 16), kFla},
      {"compound file in 15 bytes", TestFla, Bytes({0xD0, 0xCF, 0x11, 0xE0}, 15), kNoMatch},
      {"GIF89a", TestGif, Text("GIF89a", 8), kGif},
      {"GIF87a", TestGif, Text("GIF87a", 8), kGif},
      {"GIF with an upper-case letter", TestGif, Text("GIF89A", 8), kNoMatch},
      {"GIF without digits", TestGif, Text("GIFx9a", 8), kNoMatch},
      {"bitmap", TestBmp, bmp, kBmp},
      {"OS/2 bitmap array", TestBmp, PutText(bmp, 0, "BA"), kBmp},
      {"bitmap with a V5 header", TestBmp, Put(bmp, 14, {124}), kNoMatch},
      {"bitmap with reserved bytes", TestBmp, Put(bmp, 8, {1}), kNoMatch},
      {"bitmap in 39 bytes", TestBmp, std::vector<uint8_t>(bmp.begin(), bmp.begin() + 39), kNoMatch},
      {"JFIF", TestJpeg, PutText(Bytes({0xFF, 0xD8, 0xFF, 0xE0}, 16), 6, "JFIF"), kJpeg},
      {"Exif", TestJpeg, PutText(Bytes({0xFF, 0xD8, 0xFF, 0xE1}, 16), 6, "Exif"), kJpeg},
      {"JFIF in an APP1", TestJpeg, PutText(Bytes({0xFF, 0xD8, 0xFF, 0xE1}, 16), 6, "JFIF"), kNoMatch},
      {"JPEG without application segment", TestJpeg, Bytes({0xFF, 0xD8, 0xFF, 0xDB}, 16), kNoMatch},
      {"PNG", TestPng, Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 8), kPng},
      {"PNG with converted line ends", TestPng, Bytes({0x89, 'P', 'N', 'G', 0x0A, 0x1A, 0x0A, 0}, 8), kNoMatch},
      {"Photoshop", TestPsd, Text("8BPS", 40), kPsd},
      {"Photoshop in 39 bytes", TestPsd, Text("8BPS", 39), kNoMatch},
      {"TIFF Motorola", TestTiff, Bytes({'M', 'M', 0, 0x2A}, 4), kTiff},
      {"TIFF Intel", TestTiff, Bytes({'I', 'I', 0x2A, 0}, 4), kTiff},
      {"BigTIFF", TestTiff, Bytes({'I', 'I', 0x2B, 0}, 4), kNoMatch},
      {"icon", TestIco, Icon({{1000, 22}}), kIco},
      {"icon with two images back to back", TestIco, Icon({{1000, 38}, {500, 1038}}), kIco},
      {"icon with a gap", TestIco, Icon({{1000, 38}, {500, 1040}}), kNoMatch},
      {"icon with a misplaced first image", TestIco, Icon({{1000, 23}}), kNoMatch},
      {"icon with a reserved byte", TestIco, Put(Icon({{1000, 22}}), 9, {1}), kNoMatch},
      {"icon without images", TestIco, Icon({}), kNoMatch},
      {"cursor", TestIco, Put(Icon({{1000, 22}}), 2, {2}), kNoMatch},
      {"icon directory longer than the buffer", TestIco, Icon({{1000, 38}, {500, 1038}}, 37), kNoMatch},
      {"icon whose sizes wrap around", TestIco, Icon({{0xFFFFFFFF, 38}, {500, 37}}), kNoMatch},
      {"PDF", TestPdf, Text("%PDF-", 5), kPdf},
      {"gzip", TestGzip, Bytes({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 3}, 16), kGzip},
      {"gzip with a name, fastest", TestGzip, Bytes({0x1F, 0x8B, 8, 8, 0, 0, 0, 0, 4, 0xFF}, 16), kGzip},
      {"gzip with a comment", TestGzip, Bytes({0x1F, 0x8B, 8, 0x10, 0, 0, 0, 0, 2, 3}, 16), kNoMatch},
      {"gzip with default level", TestGzip, Bytes({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3}, 16), kNoMatch},
      {"gzip from an unknown system 14", TestGzip, Bytes({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 14}, 16), kNoMatch},
      {"7z", Test7z, Bytes({'7', 'z', 0xBC, 0xAF, 0x27}, 5), k7z},
      {"zip", TestZip, Bytes({'P', 'K', 3, 4}, 48), kZip},
      {"zip in 47 bytes", TestZip, Bytes({'P', 'K', 3, 4}, 47), kNoMatch},
      {"RAR", TestRar, Bytes({'R', 'a', 'r', '!', 0x1A, 7, 0}, 7), kRar},
      {"RAR 5", TestRar, Bytes({'R', 'a', 'r', '!', 0x1A, 7, 1}, 8), kNoMatch},
      {"cabinet", TestCab, Text("MSCF", 36), kCab},
      {"program", TestPortableExecutable, Executable(0x80, 0x0102), kExe},
      {"library", TestPortableExecutable, Executable(0x80, 0x2102), kDll},
      {"driver", TestPortableExecutable, Executable(0x80, 0x1002), kSys},
      {"driver marked as library", TestPortableExecutable, Executable(0x80, 0x3002), kSys},
      {"object file", TestPortableExecutable, Executable(0x80, 0x0100), kNoMatch},
      {"header at 488", TestPortableExecutable, Executable(488, 0x0102), kExe},
      {"header at 489", TestPortableExecutable, Executable(489, 0x0102), kNoMatch},
      {"header far away", TestPortableExecutable, Executable(0xFFFFFFF0, 0x0102), kNoMatch},
      {"program in 511 bytes", TestPortableExecutable, Executable(0x80, 0x0102, 511), kNoMatch},
      {"Ghost image", TestGho, Bytes({0xFE, 0xEF, 0, 0}, 4), kGho},
      {"SQLite", TestSqlite, Text("SQLite format 3\0"sv, 16), kSqlite},
      {"SQLite without its zero", TestSqlite, Text("SQLite format 3 ", 16), kNoMatch},
      {"Outlook Express folder", TestDbx, Bytes({0xCF, 0xAD, 0x12, 0xFE}, 16), kDbx},
      {"Outlook data file", TestPst, PutText(Text("!BDN", 16), 8, "SM"), kPst},
      {"Outlook data file without SM", TestPst, PutText(Text("!BDN", 16), 8, "SO"), kNoMatch},
      {"TrueType font", TestTtf, Font(2), kTtf},
      {"TrueType font without tables", TestTtf, Font(0), kNoMatch},
      {"TrueType table directory longer than the buffer", TestTtf, Font(2, 47), kNoMatch},
      {"TrueType with a zero word", TestTtf, Put(Font(2), 8, {0}), kNoMatch},
  };
}

// A single default state serves every row, so these tests must not rely on state changed by an
// earlier row.
TEST(TypeTests, ByteCases) {
  CarveState state;
  for (const Case& c : Cases()) {
    // An exact-size heap copy: the sanitizer reports a read past the end.
    std::vector<uint8_t> copy = c.bytes;
    // Passes the copy's size rather than 512, so rows shorter than a sector test the length checks
    // of each type test.
    EXPECT_EQ(c.test(state, copy.data(), copy.size()), c.expected) << c.what;
  }
}

// TestMts reads state.inMts, so the same two packets are checked once with it cleared and once
// with it set.
TEST(TypeTests, M2tsPatTableStartsANewStreamUnlessItContinuesOne) {
  CarveState state;
  const std::vector<uint8_t> zeroTimecode = M2tsPacket(0);
  const std::vector<uint8_t> runningTimecode = M2tsPacket(0x12345678);
  // With no stream in progress, the timecode does not matter: both the zero and the running packet
  // match.
  state.inMts = false;
  EXPECT_EQ(TestMts(state, zeroTimecode.data(), zeroTimecode.size()), kMts);
  EXPECT_EQ(TestMts(state, runningTimecode.data(), runningTimecode.size()), kMts);
  // Right after an MTS hit only a zero timecode starts a new file.
  state.inMts = true;
  EXPECT_EQ(TestMts(state, zeroTimecode.data(), zeroTimecode.size()), kMts);
  EXPECT_EQ(TestMts(state, runningTimecode.data(), runningTimecode.size()), kNoMatch);
  // A program association table of another transport stream id.
  std::vector<uint8_t> otherId = zeroTimecode;
  // Element 9 of the table changes while the timecode stays zero and inMts is cleared. The
  // no-match therefore comes from the table bytes alone.
  otherId[13] = 1;
  state.inMts = false;
  EXPECT_EQ(TestMts(state, otherId.data(), otherId.size()), kNoMatch);
}

}  // namespace
}  // namespace pictorix
