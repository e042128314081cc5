// The length rules on small byte images: end markers, sizes from headers,
// boundaries, limits, the progress callback, and damaged or hostile headers.
#include "carve/LengthRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "CarveTestSupport.h"
#include "carve/BlockScan.h"
#include "carve/SignatureTable.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

using namespace std::string_view_literals;

constexpr uint64_t kMiB = 1024 * 1024;

void Put(std::vector<uint8_t>& bytes, size_t at, std::string_view data) {
  if (bytes.size() < at + data.size()) bytes.resize(at + data.size(), 0);
  std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
  WriteLe32(bytes.data() + at, value);
}

void PutBe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A target of `totalBytes` that begins with `bytes`, and a carving state on
// it with the hit at sector 0.
struct Target {
  Target(std::vector<uint8_t> content, uint64_t totalBytes) : bytes(content) {
    source = test::SparseSource(std::move(content), totalBytes, &reads);
    state = test::StateAt(source.get());
  }
  uint64_t Run(LengthRule rule) {
    std::vector<uint8_t> hit(bytes.begin(), bytes.begin() + 512);
    return rule(state, hit.data(), hit.size());
  }
  std::vector<uint8_t> bytes;
  int reads = 0;
  std::unique_ptr<SectorSource> source;
  CarveState state;
};

std::vector<uint8_t> Sectors(size_t count) { return std::vector<uint8_t>(count * 512, 0); }

// A PDF header: a recognised file start that ends a carved file.
void PutBoundary(std::vector<uint8_t>& bytes, size_t sector) { Put(bytes, sector * 512, "%PDF-1.4\n"sv); }

// SOI, a JFIF APP0 segment, a scan header and a little entropy-coded data.
std::string_view kJpegHead =
    "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
    "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00"
    "\x12\x34\xFF\x00\x56\xFF\xD0\x78"sv;

TEST(JpegLength, EndsInTheHitSectorWithoutReadingOn) {
  std::vector<uint8_t> bytes = Sectors(4);
  Put(bytes, 0, kJpegHead);
  Put(bytes, kJpegHead.size(), "\xFF\xD9"sv);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthJpeg), kJpegHead.size() + 2);
  EXPECT_EQ(target.reads, 0);
}

TEST(JpegLength, AnEndMarkerInsideASegmentIsNotTheEnd) {
  // An APP1 segment that holds a thumbnail: its FF D9 is followed by zeros up
  // to the sector's end, yet it lies inside the segment.
  std::vector<uint8_t> bytes = Sectors(8);
  Put(bytes, 0, "\xFF\xD8\xFF\xE1\x04\x00" "Exif\x00\x00"sv);
  Put(bytes, 300, "\xFF\xD8\xFF\xDB\x00\x04\x00\x00\xFF\xD9"sv);  // the thumbnail, zeros after it
  Put(bytes, 4 + 0x400, "\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x11\x22"sv);
  Put(bytes, 1500, "\x33\xFF\xD9"sv);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthJpeg), 1503u);
}

TEST(JpegLength, TheEndOfImageEndsItWhateverFollows) {
  // Neither aligned nor followed by zeros: the bytes of an older file follow.
  std::vector<uint8_t> bytes = Sectors(8);
  Put(bytes, 0, kJpegHead);
  Put(bytes, kJpegHead.size(), "\xFF\xD9\x77\xFF\xD9\xFF\xD8\xFF\xE0"sv);
  for (size_t i = kJpegHead.size() + 9; i < 6 * 512; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthJpeg), kJpegHead.size() + 2);
}

// A picture of kJpegHead with an APP2 "MPF" segment that announces further pictures.
std::string MultiPictureHead() {
  std::string head(kJpegHead.substr(0, 2));
  head += "\xFF\xE2\x00\x08MPF\x00\x00\x00"sv;
  head += kJpegHead.substr(2);
  return head;
}

TEST(JpegLength, AFollowingPictureOfAMultiPictureFileIsKept) {
  std::vector<uint8_t> bytes = Sectors(8);
  const std::string first = MultiPictureHead();
  Put(bytes, 0, first);
  Put(bytes, first.size(), "\xFF\xD9"sv);
  Put(bytes, first.size() + 2, kJpegHead);  // a second picture right after the first
  for (size_t i = first.size() + 2 + kJpegHead.size(); i < 1200; ++i) bytes[i] = 0x11;  // its data
  Put(bytes, 1200, "\xFF\xD9"sv);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthJpeg), 1202u);
  // Without the announcement the first picture ends at its own end.
  Put(bytes, 0, kJpegHead);
  Put(bytes, kJpegHead.size(), "\xFF\xD9"sv);
  Put(bytes, kJpegHead.size() + 2, kJpegHead);
  Target single(bytes, bytes.size());
  EXPECT_EQ(single.Run(LengthJpeg), kJpegHead.size() + 2);
}

TEST(JpegLength, BrokenStructureEndsAtTheLastWholeSegment) {
  // The APP1 length leads into bytes that are no marker; aligned FF D9 later
  // on belong to whatever overwrote the picture.
  std::vector<uint8_t> bytes = Sectors(400);
  Put(bytes, 0, "\xFF\xD8\xFF\xE1\x00\x20" "Exif\x00\x00"sv);
  Put(bytes, 36, "\x55\x55"sv);
  Put(bytes, 600, "\xFF\xD9\x77"sv);
  Put(bytes, 2000, "\xFF\xD9"sv);
  Put(bytes, 140 * 512 + 98, "\xFF\xD9"sv);
  PutBoundary(bytes, 300);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthJpeg), 36u);
}

TEST(JpegLength, CutOffScanDataEndsAtTheSectorThatOverwroteIt) {
  std::vector<uint8_t> bytes = Sectors(40);
  Put(bytes, 0, kJpegHead);
  for (size_t i = kJpegHead.size(); i < 20 * 512; ++i) bytes[i] = static_cast<uint8_t>(i % 251 == 0xFF ? 0 : i % 251);
  PutBoundary(bytes, 20);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthJpeg), 20u * 512);
  // Zeros in place of the rest of the data end it the same way.
  std::fill(bytes.begin() + 20 * 512, bytes.end(), 0);
  Target wiped(bytes, bytes.size());
  EXPECT_EQ(wiped.Run(LengthJpeg), 20u * 512);
}

// A GIF without colour tables whose one image has `dataBytes` of LZW data in
// sub-blocks of 255 bytes (filled with 0x5A), then the trailer.
std::vector<uint8_t> Gif(size_t dataBytes) {
  std::vector<uint8_t> bytes;
  Put(bytes, 0, "GIF89a\x10\x00\x10\x00\x00\x00\x00" "\x2C\x00\x00\x00\x00\x10\x00\x10\x00\x00\x02"sv);
  while (dataBytes > 0) {
    const size_t count = std::min<size_t>(dataBytes, 255);
    bytes.push_back(static_cast<uint8_t>(count));
    bytes.insert(bytes.end(), count, 0x5A);
    dataBytes -= count;
  }
  bytes.push_back(0x00);
  bytes.push_back(0x3B);
  return bytes;
}

TEST(PictureLength, GifTrailerAfterAnotherFilesHeaderInTheSameBlockStillEndsIt) {
  std::vector<uint8_t> bytes = Gif(1000);
  const size_t end = bytes.size();
  Put(bytes, 512, "%PDF"sv);  // inside the data of the second sub-block
  bytes.resize(8 * 512, 0x01);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthGif), end);
}

TEST(PictureLength, GifTrailerEndsItWhateverFollows) {
  std::vector<uint8_t> bytes = Gif(40);
  const size_t end = bytes.size();
  Put(bytes, end, "\x01\x00\x3B"sv);  // neither aligned nor followed by zeros
  bytes.resize(4 * 512, 0);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthGif), end);
}

TEST(PictureLength, PngEndMarkerAcrossTwoBlocksIsFound) {
  std::vector<uint8_t> bytes = Sectors(300);
  Put(bytes, 0, "\x89PNG\r\n\x1A\n"sv);
  for (size_t i = 16; i < 66044; ++i) bytes[i] = 0x5A;
  const size_t markerAt = 512 + 65536 - 4;  // the first block ends in the middle of the marker
  Put(bytes, markerAt, "IEND\xAE\x42\x60\x82"sv);
  PutBoundary(bytes, 250);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthPng), markerAt + 8);
}

// An MPEG-2 pack header with the clock `clock` (90 kHz) and no stuffing.
std::string MpegPack(uint64_t clock) {
  std::string pack("\x00\x00\x01\xBA"sv);
  pack += static_cast<char>(0x44 | ((clock >> 27) & 0x38) | ((clock >> 28) & 3));
  pack += static_cast<char>(clock >> 20);
  pack += static_cast<char>(((clock >> 12) & 0xF8) | 4 | ((clock >> 13) & 3));
  pack += static_cast<char>(clock >> 5);
  pack += static_cast<char>(((clock << 3) & 0xF8) | 4);
  pack += "\x01\x01\x89\xC3\xF8"sv;
  return pack;
}

// Sectors that each hold one pack and a padding packet up to the sector's end.
std::vector<uint8_t> ProgramStream(size_t packs, uint64_t firstClock = 1000) {
  std::vector<uint8_t> bytes = Sectors(packs);
  for (size_t i = 0; i < packs; ++i) {
    Put(bytes, i * 512, MpegPack(firstClock + 3000 * i));
    Put(bytes, i * 512 + 14, "\x00\x00\x01\xBE\x01\xEC"sv);  // 492 bytes of padding
  }
  return bytes;
}

TEST(MpegLength, ProgramStreamKeepsGoingAcrossItsPacksAndEndsAtItsEndCode) {
  std::vector<uint8_t> bytes = ProgramStream(4);
  Put(bytes, 4 * 512, "\x00\x00\x01\xB9\x55"sv);  // not aligned: an older file follows
  bytes.resize(12 * 512, 0x42);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthMpeg), 4u * 512 + 4);
}

TEST(MpegLength, ProgramStreamWithoutEndCodeEndsAfterItsLastPack) {
  // A pack of another recording follows: its clock is far away.
  std::vector<uint8_t> bytes = ProgramStream(4);
  const std::vector<uint8_t> older = ProgramStream(3, 900000);
  bytes.insert(bytes.end(), older.begin(), older.end());
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthMpeg), 4u * 512);
}

TEST(MpegLength, VideoSequenceEndsAtTheSequenceEndCode) {
  std::vector<uint8_t> bytes = Sectors(12);
  Put(bytes, 0, "\x00\x00\x01\xB3\x04\x00\x30\x13\xFF\xFF\xE0\x18\x00\x00\x01\xB8"sv);
  Put(bytes, 3 * 512 + 100, "\x00\x00\x01\xB9"sv);  // a program end code does not end a video sequence
  Put(bytes, 5 * 512 + 20, "\x00\x00\x01\xB7"sv);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthMpeg), 5u * 512 + 24);
}

TEST(Mp2Length, FramesAreWalkedToTheLastWholeOne) {
  // Layer II frames of 1152 bytes (384 kbit/s at 48 kHz), then older bytes
  // in the same sector.
  std::vector<uint8_t> bytes = Sectors(24);
  for (size_t at = 0; at < 9 * 1152; at += 1152) Put(bytes, at, "\xFF\xFD\xE4\x00\x88\x66"sv);
  Put(bytes, 9 * 1152, "older bytes of another file"sv);
  PutBoundary(bytes, 22);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthMp2), 9u * 1152);
}

TEST(HeaderLength, BmpSizeIsCappedAndBoundedByTheTarget) {
  std::vector<uint8_t> bytes = Sectors(2);
  Put(bytes, 0, "BM"sv);
  PutLe32(bytes, 2, 0x9000000);
  PutLe32(bytes, 14, 40);
  CarveState unbounded;
  EXPECT_EQ(LengthBmp(unbounded, bytes.data(), 512), 0x8000000u);
  Target small(bytes, kMiB);
  EXPECT_EQ(small.Run(LengthBmp), kMiB);
  EXPECT_EQ(LengthBmp(unbounded, bytes.data(), 5), 0u);
}

TEST(HeaderLength, BmpSizeFieldIsCheckedAgainstThePixelArray) {
  // 10 x 4 pixels of 24 bits: rows of 32 bytes after a 54-byte header.
  std::vector<uint8_t> bytes = Sectors(1);
  Put(bytes, 0, "BM"sv);
  PutLe32(bytes, 10, 54);
  PutLe32(bytes, 14, 40);
  PutLe32(bytes, 18, 10);
  PutLe32(bytes, 22, static_cast<uint32_t>(-4));  // top-down rows
  bytes[28] = 24;
  const uint64_t pixelsEnd = 54 + 4 * 32;
  CarveState state;
  PutLe32(bytes, 2, pixelsEnd);
  EXPECT_EQ(LengthBmp(state, bytes.data(), 512), pixelsEnd);
  PutLe32(bytes, 2, pixelsEnd + 2);  // a writer's padding
  EXPECT_EQ(LengthBmp(state, bytes.data(), 512), pixelsEnd + 2);
  PutLe32(bytes, 2, 5000000);  // damaged: would take in what follows
  EXPECT_EQ(LengthBmp(state, bytes.data(), 512), pixelsEnd);
  PutLe32(bytes, 2, 20);  // too small for the header and pixels
  EXPECT_EQ(LengthBmp(state, bytes.data(), 512), pixelsEnd);
}

TEST(HeaderLength, SwfIsSizedByItsHeaderUnlessCompressed) {
  CarveState state;
  std::vector<uint8_t> bytes = Sectors(1);
  Put(bytes, 0, "CWS\x0A"sv);
  PutLe32(bytes, 4, 123456);
  EXPECT_EQ(LengthSwf(state, bytes.data(), 512), 512u);
  Put(bytes, 0, "FWS\x05"sv);
  EXPECT_EQ(LengthSwf(state, bytes.data(), 512), 123456u);
  PutLe32(bytes, 4, 0x20000000);
  EXPECT_EQ(LengthSwf(state, bytes.data(), 512), 0x10000000u);
}

// An ASF header object that holds one file-properties object.
std::vector<uint8_t> AsfHeader(uint64_t fileSize, uint32_t flags) {
  std::vector<uint8_t> bytes = Sectors(1);
  Put(bytes, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv);
  WriteLe64(bytes.data() + 16, 30 + 104);
  WriteLe32(bytes.data() + 24, 1);
  Put(bytes, 30, "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65"sv);
  WriteLe64(bytes.data() + 30 + 16, 104);
  WriteLe64(bytes.data() + 30 + 40, fileSize);
  WriteLe32(bytes.data() + 30 + 88, flags);
  return bytes;
}

TEST(HeaderLength, AsfSizeFromFileProperties) {
  CarveState state;
  std::vector<uint8_t> bytes = AsfHeader(987654, 2);
  EXPECT_EQ(LengthAsf(state, bytes.data(), 512), 987654u);
  // A broadcast stream does not know its size.
  bytes = AsfHeader(987654, 3);
  EXPECT_EQ(LengthAsf(state, bytes.data(), 512), 512u);
  // Without the File Properties object in the sector.
  bytes = AsfHeader(987654, 2);
  bytes[30] = 0;
  EXPECT_EQ(LengthAsf(state, bytes.data(), 512), 512u);
  // The object cut off by the buffer's end.
  bytes = AsfHeader(987654, 2);
  EXPECT_EQ(LengthAsf(state, bytes.data(), 100), 512u);
  // A claim of a terabyte: bounded by the limit, and by the target's end.
  bytes = AsfHeader(uint64_t{1} << 40, 2);
  EXPECT_EQ(LengthAsf(state, bytes.data(), 512), kLimit6GiB);
  Target target(bytes, 64 * 1024);
  EXPECT_EQ(target.Run(LengthAsf), 64u * 1024);
}

TEST(HeaderLength, BroadcastAsfIsWalkedByItsObjects) {
  // The header (134 bytes), a data object and a simple index object, then
  // the bytes of an older file.
  std::vector<uint8_t> bytes = AsfHeader(0, 3);
  const size_t dataAt = 134;
  const size_t dataBytes = 3000;
  Put(bytes, dataAt, "\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv);
  bytes.resize(dataAt + dataBytes, 0x5A);
  WriteLe64(bytes.data() + dataAt + 16, dataBytes);
  const size_t indexAt = dataAt + dataBytes;
  Put(bytes, indexAt, "\x90\x08\x00\x33\xB1\xE5\xCF\x11\x89\xF4\x00\xA0\xC9\x03\x49\xCB"sv);
  bytes.resize(indexAt + 100, 0x11);
  WriteLe64(bytes.data() + indexAt + 16, 100);
  const size_t end = bytes.size();
  bytes.resize(16 * 512, 0x77);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthAsf), end);
  // A live broadcast whose data object states no size keeps one sector.
  WriteLe64(bytes.data() + dataAt + 16, 0);
  Target live(bytes, bytes.size());
  EXPECT_EQ(live.Run(LengthAsf), 512u);
}

TEST(HeaderLength, RiffSizeDoesNotWrapAndIsBoundedByTheTarget) {
  std::vector<uint8_t> bytes = Sectors(16);
  Put(bytes, 0, "RIFF\xFF\xFF\xFF\xFF" "WAVEfmt "sv);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthRiff), bytes.size());
  CarveState unbounded;
  EXPECT_EQ(LengthRiff(unbounded, bytes.data(), 512), 0xFFFFFFFFull + 8);
  Put(bytes, 4, "\x00\x10\x00\x00"sv);
  EXPECT_EQ(LengthRiff(unbounded, bytes.data(), 512), 0x1008u);
}

TEST(HeaderLength, RiffWithoutASizeIsReadOnToTheBoundary) {
  std::vector<uint8_t> bytes = Sectors(10);
  Put(bytes, 0, "RIFF\x00\x00\x00\x00" "AVI LIST"sv);
  PutBoundary(bytes, 5);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthRiff), 5u * 512);
}

TEST(HeaderLength, AviGoesOnThroughItsAvixChunks) {
  std::vector<uint8_t> bytes = Sectors(12);
  Put(bytes, 0, "RIFF"sv);
  PutLe32(bytes, 4, 1000 - 8);
  Put(bytes, 8, "AVI LIST"sv);
  Put(bytes, 1000, "RIFF"sv);
  PutLe32(bytes, 1004, 2000 - 8);
  Put(bytes, 1008, "AVIX"sv);
  Put(bytes, 3000, "RIFF"sv);  // not an AVIX chunk: another file
  PutLe32(bytes, 3004, 100);
  Put(bytes, 3008, "WAVE"sv);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthRiff), 3000u);
  // An AVIX chunk that claims more than the target holds.
  PutLe32(bytes, 1004, 0xFFFFFF00);
  Target claim(bytes, bytes.size());
  EXPECT_EQ(claim.Run(LengthRiff), bytes.size());
}

std::vector<uint8_t> IconWithImages(size_t count, uint32_t imageSize) {
  std::vector<uint8_t> bytes(6 + 16 * count, 0);
  bytes[2] = 1;
  bytes[4] = static_cast<uint8_t>(count);
  bytes[5] = static_cast<uint8_t>(count >> 8);
  uint32_t offset = static_cast<uint32_t>(6 + 16 * count);
  for (size_t i = 0; i < count; ++i) {
    PutLe32(bytes, 6 + 16 * i + 8, imageSize);
    PutLe32(bytes, 6 + 16 * i + 12, offset);
    offset += imageSize;
  }
  return bytes;
}

TEST(HeaderLength, IconEndsAfterItsLastImage) {
  std::vector<uint8_t> bytes = IconWithImages(2, 1000);
  bytes.resize(4096, 0);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthIco), 6u + 32 + 2000);
}

TEST(HeaderLength, IconDirectoryPastTheHitSectorIsReadFromTheTarget) {
  std::vector<uint8_t> bytes = IconWithImages(40, 100);  // 646 directory bytes
  bytes.resize(8192, 0);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthIco), 646u + 4000);
  // A directory larger than one block, or than the whole target: one sector.
  std::vector<uint8_t> huge = IconWithImages(5000, 10);
  Target hugeTarget(huge, 128 * 1024);
  EXPECT_EQ(hugeTarget.Run(LengthIco), 512u);
  Target cut(bytes, 512);
  EXPECT_EQ(cut.Run(LengthIco), 512u);
}

TEST(HeaderLength, IconThatPointsFarAwayIsBoundedByTheTarget) {
  std::vector<uint8_t> bytes = IconWithImages(1, 0xFFFFFFF0);
  PutLe32(bytes, 6 + 12, 0xFFFFFFF0);
  bytes.resize(1024, 0);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthIco), 1024u);
  CarveState unbounded;
  EXPECT_EQ(LengthIco(unbounded, bytes.data(), 512), 2 * uint64_t{0xFFFFFFF0});
  // No image count, or too few bytes.
  bytes[4] = 0;
  EXPECT_EQ(LengthIco(unbounded, bytes.data(), 512), 512u);
  EXPECT_EQ(LengthIco(unbounded, bytes.data(), 4), 0u);
}

TEST(ScanLength, ReachingTheLimitGivesExactlyTheLimit) {
  std::vector<uint8_t> bytes = Sectors(1);
  Put(bytes, 0, "8BPS"sv);
  Target target(bytes, 130 * kMiB);
  EXPECT_EQ(target.Run(LengthScan128MiB), 128 * kMiB);
  EXPECT_EQ(target.state.doneSectors, 128 * kMiB / 512 - 1);
  EXPECT_EQ(target.state.currentSector, 128 * kMiB / 512 - 1);
}

TEST(ScanLength, ReadsStopAtTheEndOfTheTarget) {
  std::vector<uint8_t> bytes = Sectors(1);
  Put(bytes, 0, "8BPS"sv);
  // 100 sectors: the first block would reach past the end and is cut to fit.
  Target target(bytes, 100 * 512);
  EXPECT_EQ(target.Run(LengthScan128MiB), 100u * 512);
  // A hit in the very last sector reads nothing more.
  Target last(bytes, 512);
  EXPECT_EQ(last.Run(LengthScan6GiB), 512u);
  EXPECT_EQ(last.Run(LengthJpeg), 512u);
  EXPECT_EQ(last.reads, 0);
}

TEST(ScanLength, AFailedReadEndsTheScan) {
  std::vector<uint8_t> bytes = Sectors(300);
  Put(bytes, 0, "8BPS"sv);
  auto source = test::FailingSourceOver(bytes, 200 * 512, 201 * 512);
  CarveState state = test::StateAt(source.get());
  // Block 1 (sectors 1..128) arrives; block 2 touches the bad sector and
  // fails there: the sectors before it still arrive, the scan ends at it.
  EXPECT_EQ(LengthScan128MiB(state, bytes.data(), 512), 200u * 512);
}

struct ProgressLog {
  std::vector<std::vector<uint64_t>> calls;
  size_t cancelAt = SIZE_MAX;
};

int RecordProgress(void* context, int progress, int share, int secondsLeft, uint64_t done, uint64_t total,
                   uint64_t found, int reserved) {
  auto* log = static_cast<ProgressLog*>(context);
  log->calls.push_back({static_cast<uint64_t>(progress), static_cast<uint64_t>(share),
                        static_cast<uint64_t>(secondsLeft), done, total, found, static_cast<uint64_t>(reserved)});
  return log->calls.size() == log->cancelAt ? kUserCancel : 0;
}

TEST(ScanLength, ReportsProgressAfterEveryBlockAndStopsWhenAsked) {
  std::vector<uint8_t> bytes = Sectors(1);
  Put(bytes, 0, "8BPS"sv);
  Target target(bytes, 4 * kMiB);
  ProgressLog log;
  log.cancelAt = 3;
  target.state.scanCallback = RecordProgress;
  target.state.callbackContext = &log;
  target.state.progressShare = 90;
  target.state.progressExtra = 77;
  target.state.doneSectors = 100;
  target.state.totalSectors = 1000;
  target.state.foundCount = 5;
  // Two blocks were taken when the third report was answered with a cancel.
  EXPECT_EQ(target.Run(LengthScan128MiB), 512u + 2 * 65536);
  EXPECT_EQ(target.state.callbackResult, kUserCancel);
  ASSERT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(log.calls[0], (std::vector<uint64_t>{10 + 228 * 100 / 1000, 90, 77, 228, 1000, 5, 0}));
  EXPECT_EQ(log.calls[2][3], 100u + 3 * 128);
}

// An FLV of `tags` video tags of 1000 data bytes each.
std::vector<uint8_t> Flv(size_t tags) {
  std::vector<uint8_t> bytes;
  Put(bytes, 0, "FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00"sv);
  for (size_t i = 0; i < tags; ++i) {
    const size_t at = bytes.size();
    Put(bytes, at, "\x09\x00\x03\xE8\x00\x00\x00\x00\x00\x00\x00"sv);
    bytes.resize(at + 11 + 1000, 0x33);
    PutBe32(bytes, at + 1011, 1011);
  }
  return bytes;
}

TEST(FlvLength, StructureWalkReportsProgressAndStopsWhenAsked) {
  std::vector<uint8_t> bytes = Flv(300);  // about 300 KB: several reads
  const size_t end = bytes.size();
  bytes.resize(end + 4096, 0x77);
  Target whole(bytes, bytes.size());
  EXPECT_EQ(whole.Run(LengthFlv), end);

  Target target(bytes, bytes.size());
  ProgressLog log;
  log.cancelAt = 2;
  target.state.scanCallback = RecordProgress;
  target.state.callbackContext = &log;
  target.state.totalSectors = 1000;
  const uint64_t length = target.Run(LengthFlv);
  EXPECT_EQ(target.state.callbackResult, kUserCancel);
  EXPECT_EQ(log.calls.size(), 2u);
  EXPECT_LT(length, end);
}

std::vector<uint8_t> TransportStream(size_t packets, size_t totalBytes) {
  std::vector<uint8_t> bytes(totalBytes, 0);
  for (size_t i = 0; i < packets && i * 188 < totalBytes; ++i) {
    bytes[i * 188] = 0x47;
    if (i * 188 + 1 < totalBytes) bytes[i * 188 + 1] = 0x40;
  }
  return bytes;
}

TEST(TransportStreamLength, EndsAtTheFirstPacketWithoutSync) {
  std::vector<uint8_t> bytes = TransportStream(40, 64 * 512);
  Target target(bytes, bytes.size());
  target.state.startSector = 0;
  EXPECT_EQ(target.Run(LengthTransportStream), 40u * 188);
  ASSERT_EQ(target.state.carvedTsRanges.size(), 1u);
  EXPECT_EQ(target.state.carvedTsRanges[0].first, 0u);
  EXPECT_EQ(target.state.carvedTsRanges[0].last, (40u * 188 + 511) / 512 - 1);
}

TEST(TransportStreamLength, StreamInAShortImageEndsWithTheImage) {
  std::vector<uint8_t> bytes = TransportStream(100, 16 * 512);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthTransportStream), 16u * 512);
  // A stream in a target of one sector.
  Target single(TransportStream(3, 512), 512);
  EXPECT_EQ(single.Run(LengthTransportStream), 512u);
}

TEST(TransportStreamLength, ABoundaryBeforeTheSyncIsLostEndsIt) {
  std::vector<uint8_t> bytes = TransportStream(200, 64 * 512);
  PutBoundary(bytes, 30);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthTransportStream), 30u * 512);
}

std::vector<uint8_t> MidiFile(uint16_t tracks, const std::vector<uint32_t>& chunkLengths, size_t sectors) {
  std::vector<uint8_t> bytes = Sectors(sectors);
  Put(bytes, 0, "MThd\x00\x00\x00\x06\x00\x01"sv);
  bytes[10] = static_cast<uint8_t>(tracks >> 8);
  bytes[11] = static_cast<uint8_t>(tracks);
  bytes[13] = 0x60;
  size_t at = 14;
  for (uint32_t length : chunkLengths) {
    Put(bytes, at, "MTrk"sv);
    PutBe32(bytes, at + 4, length);
    for (size_t i = 0; i < length; ++i) bytes[at + 8 + i] = 0x90;
    at += 8 + length;
  }
  return bytes;
}

TEST(MidiLength, WellFormedFileEndsAfterItsTracks) {
  std::vector<uint8_t> bytes = MidiFile(2, {20, 10}, 4);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthMidi), 14u + 28 + 18);
  EXPECT_EQ(target.reads, 0);
  // Tracks that run past the hit sector.
  bytes = MidiFile(2, {600, 10}, 8);
  PutBoundary(bytes, 6);
  Target longer(bytes, bytes.size());
  EXPECT_EQ(longer.Run(LengthMidi), 14u + 608 + 18);
}

TEST(MidiLength, MissingTracksLeaveTheBoundary) {
  std::vector<uint8_t> bytes = MidiFile(3, {20, 10}, 8);
  PutBoundary(bytes, 4);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthMidi), 4u * 512);
  // A track length far beyond the limit.
  bytes = MidiFile(1, {}, 8);
  Put(bytes, 14, "MTrk\xFF\xFF\xFF\xF0"sv);
  Target huge(bytes, 16 * kMiB);
  EXPECT_EQ(huge.Run(LengthMidi), 8 * kMiB);
}

TEST(Mp3Length, EndsAfterAnAlignedId3v1Tag) {
  std::vector<uint8_t> bytes = Sectors(12);
  Put(bytes, 0, "ID3\x03\x00\x00\x00\x00\x00\x10"sv);
  for (size_t i = 16; i < 4 * 512; ++i) bytes[i] = 0x55;
  Put(bytes, 700, "TAG"sv);  // audio data that happens to read "TAG"
  Put(bytes, 4 * 512 - 128, "TAGTitle"sv);
  PutBoundary(bytes, 10);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthMp3), 4u * 512);
  // Without a tag the file runs to the boundary.
  bytes[4 * 512 - 128] = 'X';
  Target untagged(bytes, bytes.size());
  EXPECT_EQ(untagged.Run(LengthMp3), 10u * 512);
}

TEST(Mp4Length, EndsAfterTheWriterNoteWhenItIsTheLastBox) {
  constexpr std::string_view kNote = "IsoMedia File Produced with GPAC 0.5.2\0"sv;
  std::vector<uint8_t> bytes = Sectors(12);
  Put(bytes, 0, "\x00\x00\x00\x1C" "ftypisom"sv);
  const size_t box = 3 * 512 + 40;
  PutBe32(bytes, box, static_cast<uint32_t>(8 + kNote.size()));
  Put(bytes, box + 4, "free"sv);
  Put(bytes, box + 8, kNote);
  PutBoundary(bytes, 10);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthMp4), box + 8 + kNote.size());
  // The same box before the media data is not the end.
  Put(bytes, box + 8 + kNote.size(), "\x00\x01\x00\x00mdat\x11\x22"sv);
  Target middle(bytes, bytes.size());
  EXPECT_EQ(middle.Run(LengthMp4), 10u * 512);
}

TEST(ApeLength, EndsAfterTheTagFooter) {
  std::vector<uint8_t> bytes = Sectors(8);
  Put(bytes, 0, "MAC \x96\x0F"sv);
  Put(bytes, 512 + 100, "APETAGEX\xD0\x07"sv);
  Put(bytes, 512 + 300, "APETAGEX\xD0\x07"sv);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthApe), 512u + 300 + 32);
  // Only a footer: the block ends the file.
  bytes[512 + 100] = 'X';
  Target footerOnly(bytes, bytes.size());
  EXPECT_EQ(footerOnly.Run(LengthApe), 8u * 512);
}

TEST(RealMediaLength, EndsAfterTheEmptyIndexChunk) {
  std::vector<uint8_t> bytes = Sectors(8);
  Put(bytes, 0, ".RMF\x00\x00\x00\x12"sv);
  PutBoundary(bytes, 1);  // the index wins over a boundary in the same block
  Put(bytes, 2 * 512 + 50, "INDX\x00\x00\x00\x14\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00"sv);
  Target target(bytes, bytes.size());
  EXPECT_EQ(target.Run(LengthRealMedia), 2u * 512 + 70);
}

TEST(BlockScanHelpers, AlignedEndsAndMarkerSearch) {
  std::vector<uint8_t> bytes = Sectors(2);
  Put(bytes, 100, "\xFF\xD9"sv);
  ScanWindow window{bytes.data(), 0, 0, bytes.size(), 512};
  EXPECT_TRUE(IsAlignedEnd(window, 102));
  EXPECT_TRUE(IsAlignedEnd(window, 512));
  bytes[700] = 1;
  EXPECT_FALSE(IsAlignedEnd(window, 600));
  EXPECT_TRUE(IsAlignedEnd(window, 701));
  ScanWindow cut{bytes.data(), 0, 0, 600, 512};
  EXPECT_FALSE(IsAlignedEnd(cut, 550));  // the sector's rest is not in the window
  EXPECT_EQ(FindInWindow(window, 0, "\xFF\xD9"sv), 100u);
  EXPECT_EQ(FindInWindow(window, 101, "\xFF\xD9"sv), std::nullopt);
  EXPECT_EQ(FindInWindow(window, 2000, "\xFF\xD9"sv), std::nullopt);
  EXPECT_EQ(FindInWindow(window, 0, ""sv), std::nullopt);
}

TEST(LengthRules, NullOrShortBuffersGiveNothing) {
  CarveState state;
  for (LengthRule rule : {LengthJpeg, LengthGif, LengthPng, LengthBmp, LengthRiff, LengthSwf, LengthAsf, LengthIco,
                          LengthScan128MiB, LengthMp2, LengthRealMedia, LengthMp4, LengthMpeg, LengthMp3, LengthApe,
                          LengthMidi, LengthTransportStream}) {
    EXPECT_EQ(rule(state, nullptr, 0), 0u);
  }
  // A one-byte buffer without a reader cannot run past its sector.
  const uint8_t one = 0x47;
  EXPECT_LE(LengthTransportStream(state, &one, 1), 512u);
  EXPECT_LE(LengthJpeg(state, &one, 1), 512u);
  EXPECT_LE(LengthMidi(state, &one, 1), 512u);
}

}  // namespace
}  // namespace pictorix
