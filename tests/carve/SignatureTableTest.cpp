/*
 * Pins down the signature table row by row: the extension, type code, test and length rule of each
 * of its rows, in order, then the all-null terminator after them. Many rows share a type code,
 * such as mpeg, mpg and vob, and lookups take the first match. ExtensionOfType therefore reports
 * the extension of a type's first row, and FindSignatureRow returns the first row whose extension
 * matches, ignoring case. Reordering rows changes what both return, for example which of the two
 * "xlsx" rows, 57 or 60, is found.
 */
#include "carve/SignatureTable.h"

#include <gtest/gtest.h>

#include <string>

#include "carve/LengthRules.h"
#include "carve/TypeTests.h"

namespace pictorix {
namespace {

using enum TypeCode;

// The test and the rule are compared as function pointers, so a row must name exactly the listed
// function, not merely one that behaves the same.
struct ExpectedRow {
  const char* extension;
  TypeCode code;
  TypeTest test;
  LengthRule rule;  // null for rows that are recognised but never carved
};

// The table, row by row, in its order.
const ExpectedRow kExpected[kSignatureRowCount] = {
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
};

// 109 counts the 108 rows listed in kExpected plus the terminator, while SignatureRows() excludes
// the terminator.
TEST(SignatureTable, RowsInOrderThenTheTerminator) {
  const auto table = SignatureTable();
  ASSERT_EQ(table.size(), 109u);
  for (size_t i = 0; i < kSignatureRowCount; ++i) {
    // Rows are numbered from 1 in the trace, matching the "row 57" style used below.
    SCOPED_TRACE("row " + std::to_string(i + 1));
    // Asserted before building a std::string, since constructing one from a null pointer is
    // undefined.
    ASSERT_NE(table[i].extension, nullptr);
    EXPECT_EQ(std::string(table[i].extension), kExpected[i].extension);
    EXPECT_EQ(table[i].typeCode, kExpected[i].code);
    EXPECT_EQ(table[i].test, kExpected[i].test);
    EXPECT_EQ(table[i].lengthRule, kExpected[i].rule);
  }
  // The terminator has a null extension, test and rule and kNoMatch, so a walk over the table can
  // stop at the first null extension.
  const SignatureRow& terminator = table[kSignatureRowCount];
  EXPECT_EQ(terminator.extension, nullptr);
  EXPECT_EQ(terminator.typeCode, kNoMatch);
  EXPECT_EQ(terminator.test, nullptr);
  EXPECT_EQ(terminator.lengthRule, nullptr);
  EXPECT_EQ(SignatureRows().size(), kSignatureRowCount);
}

// Each type's extension is taken from its first row: kMp4 gives "mp4" from row 4, not from the
// TestIsoBrand row 91, kMts gives "mts" from row 16 rather than "m2ts" from row 108, and kJpeg
// gives "jpg". Types with no row at all, such as kNoMatch, give null.
TEST(SignatureTable, ExtensionOfATypeIsItsFirstRows) {
  const std::pair<TypeCode, const char*> carved[] = {
      {kMpeg, "mpeg"}, {kMp4, "mp4"}, {kRealMedia, "rmvb"}, {kAsf, "wmv"}, {kSwf, "swf"}, {kAvi, "avi"},
      {kFlv, "flv"},   {k3gp, "3gp"}, {kMkv, "mkv"},        {kTs, "ts"},   {kMts, "mts"}, {kMxf, "mxf"},
      {kMp3, "mp3"},   {kMidi, "mid"}, {kApe, "ape"},       {kWav, "wav"}, {kMov, "mov"}, {kMp2, "mp2"},
      {kMmf, "mmf"},   {kFla, "fla"}, {kGif, "gif"},        {kBmp, "bmp"}, {kJpeg, "jpg"}, {kPng, "png"},
      {kPsd, "psd"},   {kTiff, "tif"}, {kIco, "ico"},       {kDoc, "doc"}, {kXls, "xls"}, {kPpt, "ppt"},
      {kCompoundFile, "ole"}, {kWordPackage, "docx"}, {kExcelPackage, "xlsx"}, {kPowerPointPackage, "pptx"},
      {kExe, "exe"},   {kDll, "dll"}, {kSys, "sys"},
      {kHeic, "heic"}, {kAvif, "avif"}, {kWebp, "webp"},   {kM4a, "m4a"}, {kM4v, "m4v"}, {kFlac, "flac"},
      {kOgg, "ogg"},   {kOpus, "opus"}, {kWebm, "webm"},
      {kCr2, "cr2"},   {kCr3, "cr3"},   {kNef, "nef"},     {kArw, "arw"}, {kDng, "dng"}, {kOrf, "orf"},
      {kRw2, "rw2"},   {kPef, "pef"},   {kRaf, "raf"},     {kAmr, "amr"},
  };
  for (const auto& [code, extension] : carved) {
    // ToInt(code) puts the failing type's number in the message.
    ASSERT_NE(ExtensionOfType(code), nullptr) << ToInt(code);
    EXPECT_EQ(std::string(ExtensionOfType(code)), extension) << ToInt(code);
  }
  EXPECT_EQ(ExtensionOfType(kNoMatch), nullptr);
}

// The whole extension must match: the prefix "jp" and the longer "jpgx" both miss, and "" and
// "jxl" have no row.
TEST(SignatureTable, FindsTheFirstRowOfAnExtensionIgnoringCase) {
  const SignatureRow* xlsx = FindSignatureRow("XLSX");
  ASSERT_NE(xlsx, nullptr);
  EXPECT_EQ(xlsx, &SignatureTable()[56]);  // row 57, not its twin at row 60
  ASSERT_NE(FindSignatureRow("Jpg"), nullptr);
  EXPECT_EQ(FindSignatureRow("Jpg")->typeCode, kJpeg);
  EXPECT_EQ(FindSignatureRow("jp"), nullptr);
  EXPECT_EQ(FindSignatureRow("jpgx"), nullptr);
  EXPECT_EQ(FindSignatureRow(""), nullptr);
  EXPECT_EQ(FindSignatureRow("jxl"), nullptr);
  ASSERT_NE(FindSignatureRow("HEIC"), nullptr);
  EXPECT_EQ(FindSignatureRow("HEIC")->typeCode, kHeic);
}

}  // namespace
}  // namespace pictorix
