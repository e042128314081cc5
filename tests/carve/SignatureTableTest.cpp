#include "carve/SignatureTable.h"

#include <gtest/gtest.h>

#include <string>

#include "carve/TypeTests.h"

namespace pictorix {
namespace {

using enum TypeCode;

struct ExpectedRow {
  const char* extension;
  TypeCode code;
  TypeTest test;
};

// The table, row by row, in its order.
const ExpectedRow kExpected[kSignatureRowCount] = {
    {"mpeg", kMpeg, TestMpeg},        {"mpg", kMpeg, TestMpeg},          {"vob", kMpeg, TestMpeg},
    {"mp4", kMp4, TestMp4},           {"rmvb", kRealMedia, TestRealMedia}, {"rm", kRealMedia, TestRealMedia},
    {"wmv", kAsf, TestAsf},           {"asf", kAsf, TestAsf},            {"wma", kAsf, TestAsf},
    {"swf", kSwf, TestSwf},           {"avi", kAvi, TestAvi},            {"flv", kFlv, TestFlv},
    {"3gp", k3gp, Test3gp},           {"mkv", kMkv, TestMkv},            {"ts", kTs, TestTransportStream},
    {"mts", kMts, TestMts},           {"mxf", kMxf, TestMxf},            {"mp3", kMp3, TestMp3},
    {"mid", kMidi, TestMidi},         {"ape", kApe, TestApe},            {"wav", kWav, TestWav},
    {"mov", kMov, TestMov},           {"mp2", kMp2, TestMp2},            {"mmf", kMmf, TestMmf},
    {"fla", kFla, TestFla},           {"gif", kGif, TestGif},            {"bmp", kBmp, TestBmp},
    {"dib", kBmp, TestBmp},           {"jpg", kJpeg, TestJpeg},          {"jpeg", kJpeg, TestJpeg},
    {"jpe", kJpeg, TestJpeg},         {"jfif", kJpeg, TestJpeg},         {"png", kPng, TestPng},
    {"psd", kPsd, TestPsd},           {"tif", kTiff, TestTiff},          {"tiff", kTiff, TestTiff},
    {"ico", kIco, TestIco},           {"doc", kDoc, TestCompoundDocument}, {"dot", kDoc, TestCompoundDocument},
    {"wps", kDoc, TestCompoundDocument}, {"wpt", kDoc, TestCompoundDocument}, {"xls", kXls, TestCompoundDocument},
    {"xlt", kXls, TestCompoundDocument}, {"xla", kXls, TestCompoundDocument}, {"et", kXls, TestCompoundDocument},
    {"ett", kXls, TestCompoundDocument}, {"ppt", kPpt, TestCompoundDocument}, {"pot", kPpt, TestCompoundDocument},
    {"pps", kPpt, TestCompoundDocument}, {"dps", kPpt, TestCompoundDocument}, {"dpt", kPpt, TestCompoundDocument},
    {"ole", kCompoundFile, TestCompoundDocument}, {"docx", kWordPackage, TestOfficeOpenXml},
    {"docm", kWordPackage, TestOfficeOpenXml}, {"dotm", kWordPackage, TestOfficeOpenXml},
    {"dotx", kWordPackage, TestOfficeOpenXml}, {"xlsx", kExcelPackage, TestOfficeOpenXml},
    {"xlsb", kExcelPackage, TestOfficeOpenXml}, {"xlsm", kExcelPackage, TestOfficeOpenXml},
    {"xlsx", kExcelPackage, TestOfficeOpenXml}, {"xlam", kExcelPackage, TestOfficeOpenXml},
    {"xltx", kExcelPackage, TestOfficeOpenXml}, {"xltm", kExcelPackage, TestOfficeOpenXml},
    {"pptx", kPowerPointPackage, TestOfficeOpenXml}, {"pptm", kPowerPointPackage, TestOfficeOpenXml},
    {"potx", kPowerPointPackage, TestOfficeOpenXml}, {"potm", kPowerPointPackage, TestOfficeOpenXml},
    {"ppsx", kPowerPointPackage, TestOfficeOpenXml}, {"ppsm", kPowerPointPackage, TestOfficeOpenXml},
    {"mso07", kMso07, TestOfficeOpenXml}, {"pdf", kPdf, TestPdf},          {"gz", kGzip, TestGzip},
    {"gzip", kGzip, TestGzip},        {"7z", k7z, Test7z},               {"zip", kZip, TestZip},
    {"rar", kRar, TestRar},           {"cab", kCab, TestCab},            {"exe", kExe, TestPortableExecutable},
    {"dll", kDll, TestPortableExecutable}, {"sys", kSys, TestPortableExecutable}, {"gho", kGho, TestGho},
    {"db", kSqlite, TestSqlite},      {"dbx", kDbx, TestDbx},            {"pst", kPst, TestPst},
    {"ttf", kTtf, TestTtf},
};

TEST(SignatureTable, RowsInOrderThenTheTerminator) {
  const auto table = SignatureTable();
  ASSERT_EQ(table.size(), 86u);
  for (size_t i = 0; i < kSignatureRowCount; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    ASSERT_NE(table[i].extension, nullptr);
    EXPECT_EQ(std::string(table[i].extension), kExpected[i].extension);
    EXPECT_EQ(table[i].typeCode, kExpected[i].code);
    EXPECT_EQ(table[i].test, kExpected[i].test);
    EXPECT_EQ(table[i].lengthRule, nullptr);  // no length rule yet
  }
  const SignatureRow& terminator = table[kSignatureRowCount];
  EXPECT_EQ(terminator.extension, nullptr);
  EXPECT_EQ(terminator.typeCode, kNoMatch);
  EXPECT_EQ(terminator.test, nullptr);
  EXPECT_EQ(terminator.lengthRule, nullptr);
  EXPECT_EQ(SignatureRows().size(), kSignatureRowCount);
}

TEST(SignatureTable, ExtensionOfATypeIsItsFirstRows) {
  const std::pair<TypeCode, const char*> carved[] = {
      {kMpeg, "mpeg"}, {kMp4, "mp4"}, {kRealMedia, "rmvb"}, {kAsf, "wmv"}, {kSwf, "swf"}, {kAvi, "avi"},
      {kFlv, "flv"},   {k3gp, "3gp"}, {kMkv, "mkv"},        {kTs, "ts"},   {kMts, "mts"}, {kMxf, "mxf"},
      {kMp3, "mp3"},   {kMidi, "mid"}, {kApe, "ape"},       {kWav, "wav"}, {kMov, "mov"}, {kMp2, "mp2"},
      {kMmf, "mmf"},   {kFla, "fla"}, {kGif, "gif"},        {kBmp, "bmp"}, {kJpeg, "jpg"}, {kPng, "png"},
      {kPsd, "psd"},   {kTiff, "tif"}, {kIco, "ico"},       {kDoc, "doc"}, {kXls, "xls"}, {kPpt, "ppt"},
      {kCompoundFile, "ole"}, {kWordPackage, "docx"}, {kExcelPackage, "xlsx"}, {kPowerPointPackage, "pptx"},
      {kExe, "exe"},   {kDll, "dll"}, {kSys, "sys"},
  };
  for (const auto& [code, extension] : carved) {
    ASSERT_NE(ExtensionOfType(code), nullptr) << ToInt(code);
    EXPECT_EQ(std::string(ExtensionOfType(code)), extension) << ToInt(code);
  }
  EXPECT_EQ(ExtensionOfType(kNoMatch), nullptr);
}

TEST(SignatureTable, FindsTheFirstRowOfAnExtensionIgnoringCase) {
  const SignatureRow* xlsx = FindSignatureRow("XLSX");
  ASSERT_NE(xlsx, nullptr);
  EXPECT_EQ(xlsx, &SignatureTable()[56]);  // row 57, not its twin at row 60
  ASSERT_NE(FindSignatureRow("Jpg"), nullptr);
  EXPECT_EQ(FindSignatureRow("Jpg")->typeCode, kJpeg);
  EXPECT_EQ(FindSignatureRow("jp"), nullptr);
  EXPECT_EQ(FindSignatureRow("jpgx"), nullptr);
  EXPECT_EQ(FindSignatureRow(""), nullptr);
  EXPECT_EQ(FindSignatureRow("heic"), nullptr);
}

}  // namespace
}  // namespace pictorix
