/*
 * Holds the fixed table of rows that tie a file extension to a type code, a type test and a length
 * rule, ended by one all-null row that counts toward the array's kSignatureRowCount + 1 entries.
 * Every lookup walks the rows in table order and takes the first hit, so order decides the answer
 * where extensions or types repeat: "mp4" has two rows and "xlsx" two, and a type such as kJpeg
 * has several extensions. SignatureTable exposes the terminator for callers that stop at a null
 * extension, while SignatureRows leaves it out for range loops. Comparison of extensions ignores
 * ASCII case.
 */
#include "carve/SignatureTable.h"

#include <array>

#include "carve/ByteMatch.h"
#include "carve/LengthRules.h"
#include "carve/TypeTests.h"

namespace pictorix {
namespace {

using enum TypeCode;

// Rows with a length rule are carved; the others are only recognised.
constexpr std::array<SignatureRow, kSignatureRowCount + 1> kTable = {{
    {"mpeg", kMpeg, TestMpeg, LengthMpeg},
    {"mpg", kMpeg, TestMpeg, LengthMpeg},
    {"vob", kMpeg, TestMpeg, LengthMpeg},
    {"mp4", kMp4, TestMp4, LengthMp4},
    {"rmvb", kRealMedia, TestRealMedia, LengthRealMedia},
    {"rm", kRealMedia, TestRealMedia, LengthRealMedia},
    {"wmv", kAsf, TestAsf, LengthAsf},
    {"asf", kAsf, TestAsf, LengthAsf},
    {"wma", kAsf, TestAsf, LengthAsf},
    {"swf", kSwf, TestSwf, LengthSwf},
    {"avi", kAvi, TestAvi, LengthRiff},
    {"flv", kFlv, TestFlv, LengthFlv},
    {"3gp", k3gp, Test3gp, LengthIsoMedia},
    {"mkv", kMkv, TestMkv, LengthMatroska},
    {"ts", kTs, TestTransportStream, LengthTransportStream},
    {"mts", kMts, TestMts, LengthM2ts},
    {"mxf", kMxf, TestMxf, LengthMxf},
    {"mp3", kMp3, TestMp3, LengthMp3},
    {"mid", kMidi, TestMidi, LengthMidi},
    {"ape", kApe, TestApe, LengthApe},
    {"wav", kWav, TestWav, LengthRiff},
    {"mov", kMov, TestMov, LengthIsoMedia},
    {"mp2", kMp2, TestMp2, LengthMp2},
    {"mmf", kMmf, TestMmf, LengthMmf},
    {"fla", kFla, TestFla, LengthCompoundFile},
    {"gif", kGif, TestGif, LengthGif},
    {"bmp", kBmp, TestBmp, LengthBmp},
    {"dib", kBmp, TestBmp, LengthBmp},
    {"jpg", kJpeg, TestJpeg, LengthJpeg},
    {"jpeg", kJpeg, TestJpeg, LengthJpeg},
    {"jpe", kJpeg, TestJpeg, LengthJpeg},
    {"jfif", kJpeg, TestJpeg, LengthJpeg},
    {"png", kPng, TestPng, LengthPng},
    {"psd", kPsd, TestPsd, LengthPsd},
    {"tif", kTiff, TestTiff, LengthTiff},
    {"tiff", kTiff, TestTiff, LengthTiff},
    {"ico", kIco, TestIco, LengthIco},
    {"doc", kDoc, TestCompoundDocument, LengthCompoundFile},
    {"dot", kDoc, TestCompoundDocument, LengthCompoundFile},
    {"wps", kDoc, TestCompoundDocument, LengthCompoundFile},
    {"wpt", kDoc, TestCompoundDocument, LengthCompoundFile},
    {"xls", kXls, TestCompoundDocument, LengthCompoundFile},
    {"xlt", kXls, TestCompoundDocument, LengthCompoundFile},
    {"xla", kXls, TestCompoundDocument, LengthCompoundFile},
    {"et", kXls, TestCompoundDocument, LengthCompoundFile},
    {"ett", kXls, TestCompoundDocument, LengthCompoundFile},
    {"ppt", kPpt, TestCompoundDocument, LengthCompoundFile},
    {"pot", kPpt, TestCompoundDocument, LengthCompoundFile},
    {"pps", kPpt, TestCompoundDocument, LengthCompoundFile},
    {"dps", kPpt, TestCompoundDocument, LengthCompoundFile},
    {"dpt", kPpt, TestCompoundDocument, LengthCompoundFile},
    {"ole", kCompoundFile, TestCompoundDocument, LengthCompoundFile},
    {"docx", kWordPackage, TestOfficeOpenXml, LengthZip},
    {"docm", kWordPackage, TestOfficeOpenXml, LengthZip},
    {"dotm", kWordPackage, TestOfficeOpenXml, LengthZip},
    {"dotx", kWordPackage, TestOfficeOpenXml, LengthZip},
    {"xlsx", kExcelPackage, TestOfficeOpenXml, LengthZip},
    {"xlsb", kExcelPackage, TestOfficeOpenXml, LengthZip},
    {"xlsm", kExcelPackage, TestOfficeOpenXml, LengthZip},
    {"xlsx", kExcelPackage, TestOfficeOpenXml, LengthZip},
    {"xlam", kExcelPackage, TestOfficeOpenXml, LengthZip},
    {"xltx", kExcelPackage, TestOfficeOpenXml, LengthZip},
    {"xltm", kExcelPackage, TestOfficeOpenXml, LengthZip},
    {"pptx", kPowerPointPackage, TestOfficeOpenXml, LengthZip},
    {"pptm", kPowerPointPackage, TestOfficeOpenXml, LengthZip},
    {"potx", kPowerPointPackage, TestOfficeOpenXml, LengthZip},
    {"potm", kPowerPointPackage, TestOfficeOpenXml, LengthZip},
    {"ppsx", kPowerPointPackage, TestOfficeOpenXml, LengthZip},
    {"ppsm", kPowerPointPackage, TestOfficeOpenXml, LengthZip},
    {"mso07", kMso07, TestOfficeOpenXml, LengthZip},
    {"pdf", kPdf, TestPdf, LengthPdf},
    {"gz", kGzip, TestGzip, nullptr},
    {"gzip", kGzip, TestGzip, nullptr},
    {"7z", k7z, Test7z, nullptr},
    {"zip", kZip, TestZip, LengthZip},
    {"rar", kRar, TestRar, nullptr},
    {"cab", kCab, TestCab, nullptr},
    {"exe", kExe, TestPortableExecutable, nullptr},
    {"dll", kDll, TestPortableExecutable, nullptr},
    {"sys", kSys, TestPortableExecutable, nullptr},
    {"gho", kGho, TestGho, nullptr},
    {"db", kSqlite, TestSqlite, nullptr},
    {"dbx", kDbx, TestDbx, nullptr},
    {"pst", kPst, TestPst, nullptr},
    {"ttf", kTtf, TestTtf, nullptr},
    {"heic", kHeic, TestIsoBrand, LengthIsoMedia},
    {"heif", kHeic, TestIsoBrand, LengthIsoMedia},
    {"avif", kAvif, TestIsoBrand, LengthIsoMedia},
    {"m4a", kM4a, TestIsoBrand, LengthIsoMedia},
    {"m4v", kM4v, TestIsoBrand, LengthIsoMedia},
    {"mp4", kMp4, TestIsoBrand, LengthMp4},
    {"webp", kWebp, TestWebp, LengthRiff},
    {"flac", kFlac, TestFlac, LengthFlac},
    {"ogg", kOgg, TestOgg, LengthOgg},
    {"opus", kOpus, TestOgg, LengthOgg},
    {"webm", kWebm, TestWebm, LengthMatroska},
    {"cr2", kCr2, TestTiff, LengthTiff},
    {"cr3", kCr3, TestIsoBrand, LengthIsoMedia},
    {"nef", kNef, TestTiff, LengthTiff},
    {"nrw", kNef, TestTiff, LengthTiff},
    {"arw", kArw, TestTiff, LengthTiff},
    {"dng", kDng, TestTiff, LengthTiff},
    {"orf", kOrf, TestTiff, LengthTiff},
    {"rw2", kRw2, TestTiff, LengthTiff},
    {"pef", kPef, TestTiff, LengthTiff},
    {"raf", kRaf, TestRaf, LengthRaf},
    {"amr", kAmr, TestAmr, LengthAmr},
    {"m2ts", kMts, TestMts, LengthM2ts},
    {nullptr, kNoMatch, nullptr, nullptr},
}};

// Compares a NUL-terminated `a` with `b` of known length: each byte of `b` must equal the byte of
// `a` under AsciiLower, and `a` must end right after. For example "JPG" against "jpg" matches
// three bytes and then finds a[3] is the terminator, so it returns true; "jpg" against "jp" stops
// with a[2] == 'g' and returns false.
bool EqualsIgnoringCase(const char* a, std::string_view b) {
  size_t i = 0;
  for (; i < b.size(); ++i) {
    // Testing for the terminator first stops the loop before it reads past the end of a shorter
    // `a`. An empty `b` therefore matches only an empty `a`.
    if (a[i] == '\0' || AsciiLower(static_cast<uint8_t>(a[i])) != AsciiLower(static_cast<uint8_t>(b[i]))) {
      return false;
    }
  }
  return a[i] == '\0';
}

}  // namespace

// Includes the closing all-null row, so the span's static extent is one more than the row count.
std::span<const SignatureRow, kSignatureRowCount + 1> SignatureTable() { return kTable; }

// The same storage without the terminator, so a range loop never meets its null extension or null
// functions.
std::span<const SignatureRow, kSignatureRowCount> SignatureRows() {
  return std::span<const SignatureRow, kSignatureRowCount>(kTable.data(), kSignatureRowCount);
}

// The null check keeps the terminator row, when a caller passes it, from reaching
// EqualsIgnoringCase.
bool RowHasExtension(const SignatureRow& row, std::string_view extension) {
  return row.extension != nullptr && EqualsIgnoringCase(row.extension, extension);
}

// Returns the first matching row, so "mp4" yields the TestMp4 / LengthMp4 row and never the later
// TestIsoBrand row; null when no row has the extension.
const SignatureRow* FindSignatureRow(std::string_view extension) {
  for (const SignatureRow& row : SignatureRows()) {
    if (RowHasExtension(row, extension)) return &row;
  }
  return nullptr;
}

// First row in table order with this type: kJpeg gives the "jpg" row, kMpeg the "mpeg" row, kMts
// the "mts" row rather than "m2ts". Since the terminator is outside SignatureRows and no other row
// uses kNoMatch, kNoMatch gives null.
const SignatureRow* FirstRowOfType(TypeCode code) {
  for (const SignatureRow& row : SignatureRows()) {
    if (row.typeCode == code) return &row;
  }
  return nullptr;
}

// Null both when no row has the type and, through FirstRowOfType, for kNoMatch.
const char* ExtensionOfType(TypeCode code) {
  const SignatureRow* row = FirstRowOfType(code);
  return row == nullptr ? nullptr : row->extension;
}

}  // namespace pictorix
