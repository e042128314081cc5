#include "carve/SignatureTable.h"

#include <array>

#include "carve/ByteMatch.h"
#include "carve/TypeTests.h"

namespace pictorix {
namespace {

using enum TypeCode;

// Length rules are filled in per row as the carving engine gains them.
constexpr std::array<SignatureRow, kSignatureRowCount + 1> kTable = {{
    {"mpeg", kMpeg, TestMpeg, nullptr},
    {"mpg", kMpeg, TestMpeg, nullptr},
    {"vob", kMpeg, TestMpeg, nullptr},
    {"mp4", kMp4, TestMp4, nullptr},
    {"rmvb", kRealMedia, TestRealMedia, nullptr},
    {"rm", kRealMedia, TestRealMedia, nullptr},
    {"wmv", kAsf, TestAsf, nullptr},
    {"asf", kAsf, TestAsf, nullptr},
    {"wma", kAsf, TestAsf, nullptr},
    {"swf", kSwf, TestSwf, nullptr},
    {"avi", kAvi, TestAvi, nullptr},
    {"flv", kFlv, TestFlv, nullptr},
    {"3gp", k3gp, Test3gp, nullptr},
    {"mkv", kMkv, TestMkv, nullptr},
    {"ts", kTs, TestTransportStream, nullptr},
    {"mts", kMts, TestMts, nullptr},
    {"mxf", kMxf, TestMxf, nullptr},
    {"mp3", kMp3, TestMp3, nullptr},
    {"mid", kMidi, TestMidi, nullptr},
    {"ape", kApe, TestApe, nullptr},
    {"wav", kWav, TestWav, nullptr},
    {"mov", kMov, TestMov, nullptr},
    {"mp2", kMp2, TestMp2, nullptr},
    {"mmf", kMmf, TestMmf, nullptr},
    {"fla", kFla, TestFla, nullptr},
    {"gif", kGif, TestGif, nullptr},
    {"bmp", kBmp, TestBmp, nullptr},
    {"dib", kBmp, TestBmp, nullptr},
    {"jpg", kJpeg, TestJpeg, nullptr},
    {"jpeg", kJpeg, TestJpeg, nullptr},
    {"jpe", kJpeg, TestJpeg, nullptr},
    {"jfif", kJpeg, TestJpeg, nullptr},
    {"png", kPng, TestPng, nullptr},
    {"psd", kPsd, TestPsd, nullptr},
    {"tif", kTiff, TestTiff, nullptr},
    {"tiff", kTiff, TestTiff, nullptr},
    {"ico", kIco, TestIco, nullptr},
    {"doc", kDoc, TestCompoundDocument, nullptr},
    {"dot", kDoc, TestCompoundDocument, nullptr},
    {"wps", kDoc, TestCompoundDocument, nullptr},
    {"wpt", kDoc, TestCompoundDocument, nullptr},
    {"xls", kXls, TestCompoundDocument, nullptr},
    {"xlt", kXls, TestCompoundDocument, nullptr},
    {"xla", kXls, TestCompoundDocument, nullptr},
    {"et", kXls, TestCompoundDocument, nullptr},
    {"ett", kXls, TestCompoundDocument, nullptr},
    {"ppt", kPpt, TestCompoundDocument, nullptr},
    {"pot", kPpt, TestCompoundDocument, nullptr},
    {"pps", kPpt, TestCompoundDocument, nullptr},
    {"dps", kPpt, TestCompoundDocument, nullptr},
    {"dpt", kPpt, TestCompoundDocument, nullptr},
    {"ole", kCompoundFile, TestCompoundDocument, nullptr},
    {"docx", kWordPackage, TestOfficeOpenXml, nullptr},
    {"docm", kWordPackage, TestOfficeOpenXml, nullptr},
    {"dotm", kWordPackage, TestOfficeOpenXml, nullptr},
    {"dotx", kWordPackage, TestOfficeOpenXml, nullptr},
    {"xlsx", kExcelPackage, TestOfficeOpenXml, nullptr},
    {"xlsb", kExcelPackage, TestOfficeOpenXml, nullptr},
    {"xlsm", kExcelPackage, TestOfficeOpenXml, nullptr},
    {"xlsx", kExcelPackage, TestOfficeOpenXml, nullptr},
    {"xlam", kExcelPackage, TestOfficeOpenXml, nullptr},
    {"xltx", kExcelPackage, TestOfficeOpenXml, nullptr},
    {"xltm", kExcelPackage, TestOfficeOpenXml, nullptr},
    {"pptx", kPowerPointPackage, TestOfficeOpenXml, nullptr},
    {"pptm", kPowerPointPackage, TestOfficeOpenXml, nullptr},
    {"potx", kPowerPointPackage, TestOfficeOpenXml, nullptr},
    {"potm", kPowerPointPackage, TestOfficeOpenXml, nullptr},
    {"ppsx", kPowerPointPackage, TestOfficeOpenXml, nullptr},
    {"ppsm", kPowerPointPackage, TestOfficeOpenXml, nullptr},
    {"mso07", kMso07, TestOfficeOpenXml, nullptr},
    {"pdf", kPdf, TestPdf, nullptr},
    {"gz", kGzip, TestGzip, nullptr},
    {"gzip", kGzip, TestGzip, nullptr},
    {"7z", k7z, Test7z, nullptr},
    {"zip", kZip, TestZip, nullptr},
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
    {nullptr, kNoMatch, nullptr, nullptr},
}};

bool EqualsIgnoringCase(const char* a, std::string_view b) {
  size_t i = 0;
  for (; i < b.size(); ++i) {
    if (a[i] == '\0' || AsciiLower(static_cast<uint8_t>(a[i])) != AsciiLower(static_cast<uint8_t>(b[i]))) {
      return false;
    }
  }
  return a[i] == '\0';
}

}  // namespace

std::span<const SignatureRow, kSignatureRowCount + 1> SignatureTable() { return kTable; }

std::span<const SignatureRow, kSignatureRowCount> SignatureRows() {
  return std::span<const SignatureRow, kSignatureRowCount>(kTable.data(), kSignatureRowCount);
}

const SignatureRow* FindSignatureRow(std::string_view extension) {
  for (const SignatureRow& row : SignatureRows()) {
    if (EqualsIgnoringCase(row.extension, extension)) return &row;
  }
  return nullptr;
}

const char* ExtensionOfType(TypeCode code) {
  for (const SignatureRow& row : SignatureRows()) {
    if (row.typeCode == code) return row.extension;
  }
  return nullptr;
}

}  // namespace pictorix
