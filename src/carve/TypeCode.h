#pragma once
// The file types that carving recognises. The numbers are stored with found
// files and scan logs, so they never change.
#include <cstdint>

namespace pictorix {

enum class TypeCode : int32_t {
  kDoc = 0,
  kWordPackage = 1,  // docx and the other Word Open XML packages
  kCompoundFile = 2,  // a compound document of no known application
  kXls = 3,
  kExcelPackage = 4,  // xlsx and the other Excel Open XML packages
  kPpt = 5,
  kPowerPointPackage = 6,  // pptx and the other PowerPoint Open XML packages
  kMso07 = 7,
  kPdf = 8,
  kGho = 9,
  kJpeg = 10,
  kMp2 = 11,
  kMp3 = 12,
  kMidi = 13,
  kMmf = 14,
  kMpeg = 15,
  k3gp = 16,
  kMov = 17,
  kMp4 = 18,
  kMkv = 19,
  kTs = 20,
  kWav = 21,
  kAvi = 22,
  kRealMedia = 23,
  kAsf = 24,
  kApe = 25,
  kSwf = 26,
  kFlv = 27,
  kPsd = 28,
  kBmp = 29,
  kPng = 30,
  kGif = 31,
  kTiff = 32,
  kCab = 33,
  k7z = 34,
  kZip = 35,
  kGzip = 36,
  kRar = 37,
  kPst = 38,
  kSqlite = 39,
  kDbx = 40,
  kExe = 41,
  kDll = 42,
  kSys = 43,
  kFla = 44,
  kTtf = 45,
  kIco = 46,
  kMts = 47,
  kMxf = 48,
  kNoMatch = 49,  // no type; also the code of the table's terminator row
  // Formats of today's phones, cameras and recorders.
  kHeic = 50,  // HEIF pictures (HEVC-coded)
  kAvif = 51,  // HEIF pictures (AV1-coded)
  kWebp = 52,
  kM4a = 53,  // MPEG-4 audio
  kM4v = 54,  // MPEG-4 video of the M4V brands
  kFlac = 55,
  kOgg = 56,  // Ogg Vorbis and other Ogg streams
  kOpus = 57,  // Ogg Opus
  kWebm = 58,
  // Camera raw files, told apart from plain TIFF by their headers.
  kCr2 = 59,  // Canon, TIFF-based
  kCr3 = 60,  // Canon, ISO base media
  kNef = 61,  // Nikon (NEF and NRW)
  kArw = 62,  // Sony
  kDng = 63,  // Digital Negative, from any maker
  kOrf = 64,  // Olympus / OM System
  kRw2 = 65,  // Panasonic
  kPef = 66,  // Pentax / Ricoh
  kRaf = 67,  // Fujifilm
  kAmr = 68,  // AMR speech recordings (narrow- and wide-band)
};

constexpr int32_t ToInt(TypeCode code) { return static_cast<int32_t>(code); }

}  // namespace pictorix
