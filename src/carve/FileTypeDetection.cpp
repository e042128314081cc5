#include "carve/FileTypeDetection.h"

#include <array>

#include "carve/SignatureTable.h"
#include "carve/TypeTests.h"

namespace pictorix {
namespace {

// The first bytes that each test can accept; a test missing here, or with
// no bytes listed, is tried on every sector.
struct LeadBytes {
  TypeTest test;
  uint8_t count;  // 0: any first byte
  std::array<uint8_t, 2> bytes;
};

constexpr LeadBytes kLeadBytes[] = {
    {TestMpeg, 1, {0x00}},
    {TestMp4, 0, {}},  // "ftyp" at 4
    {TestRealMedia, 1, {'.'}},
    {TestAsf, 1, {0x30}},
    {TestSwf, 2, {'C', 'F'}},
    {TestAvi, 1, {'R'}},
    {TestFlv, 1, {'F'}},
    {Test3gp, 0, {}},  // "ftyp" at 4
    {TestMkv, 1, {0x1A}},
    {TestTransportStream, 1, {0x47}},
    {TestMts, 0, {}},  // a timecode first
    {TestMxf, 1, {0x06}},
    {TestMp3, 1, {'I'}},
    {TestMidi, 1, {'M'}},
    {TestApe, 1, {'M'}},
    {TestWav, 1, {'R'}},
    {TestMov, 0, {}},  // "moov" at 0 or "ftyp" at 4
    {TestMp2, 1, {0xFF}},
    {TestMmf, 1, {'M'}},
    {TestFla, 1, {0xD0}},
    {TestGif, 1, {'G'}},
    {TestBmp, 1, {'B'}},
    {TestJpeg, 1, {0xFF}},
    {TestPng, 1, {0x89}},
    {TestPsd, 1, {'8'}},
    {TestTiff, 2, {'M', 'I'}},
    {TestIco, 1, {0x00}},
    {TestCompoundDocument, 1, {0xD0}},
    {TestOfficeOpenXml, 0, {}},  // a zip header, or a member name at 31
    {TestPdf, 1, {'%'}},
    {TestGzip, 1, {0x1F}},
    {Test7z, 1, {'7'}},
    {TestZip, 1, {'P'}},
    {TestRar, 1, {'R'}},
    {TestCab, 1, {'M'}},
    {TestPortableExecutable, 1, {'M'}},
    {TestGho, 1, {0xFE}},
    {TestSqlite, 1, {'S'}},
    {TestDbx, 1, {0xCF}},
    {TestPst, 1, {'!'}},
    {TestTtf, 1, {0x00}},
    {TestIsoBrand, 1, {0x00}},  // the size of a small "ftyp" box
    {TestWebp, 1, {'R'}},
    {TestFlac, 1, {'f'}},
    {TestOgg, 1, {'O'}},
    {TestWebm, 1, {0x1A}},
    {TestRaf, 1, {'F'}},
    {TestAmr, 1, {'#'}},
};

bool AcceptsLeadByte(TypeTest test, uint8_t lead) {
  for (const LeadBytes& entry : kLeadBytes) {
    if (entry.test != test) continue;
    if (entry.count == 0) return true;
    for (uint8_t i = 0; i < entry.count; ++i) {
      if (entry.bytes[i] == lead) return true;
    }
    return false;
  }
  return true;
}

// For each first byte, the distinct tests of the table that can accept it,
// in the order of their first row. A test that answered kNoMatch for one row
// answers the same for every later row that shares it (tests only read the
// state), so trying each test once at its first row keeps the table's
// ordered result.
class DetectionPlan {
 public:
  DetectionPlan() {
    for (const SignatureRow& row : SignatureRows()) {
      bool known = false;
      for (size_t i = 0; i < testCount_; ++i) known = known || tests_[i] == row.test;
      if (!known) tests_[testCount_++] = row.test;
    }
    for (size_t lead = 0; lead < 256; ++lead) {
      size_t n = 0;
      for (size_t i = 0; i < testCount_; ++i) {
        if (AcceptsLeadByte(tests_[i], static_cast<uint8_t>(lead))) byLead_[lead][n++] = static_cast<uint8_t>(i);
      }
      byLead_[lead][n] = kEnd;
    }
  }

  TypeCode Detect(CarveState& state, const uint8_t* buffer, size_t length) const {
    for (const uint8_t* index = byLead_[buffer[0]].data(); *index != kEnd; ++index) {
      const TypeCode result = tests_[*index](state, buffer, length);
      if (result != TypeCode::kNoMatch) return result;
    }
    return TypeCode::kNoMatch;
  }

 private:
  static constexpr uint8_t kEnd = 0xFF;
  std::array<TypeTest, kSignatureRowCount> tests_{};
  size_t testCount_ = 0;
  std::array<std::array<uint8_t, kSignatureRowCount + 1>, 256> byLead_{};
};

const DetectionPlan& Plan() {
  static const DetectionPlan plan;
  return plan;
}

}  // namespace

TypeCode DetectFileType(CarveState& state, const uint8_t* buffer, size_t length) {
  // Every test needs at least four bytes.
  if (buffer == nullptr || length == 0) return TypeCode::kNoMatch;
  return Plan().Detect(state, buffer, length);
}

TypeCode DetectFileType(const uint8_t* buffer, size_t length) {
  return DetectFileType(SharedCarveState(), buffer, length);
}

TypeCode DetectFileTypeRowByRow(CarveState& state, const uint8_t* buffer, size_t length) {
  for (const SignatureRow& row : SignatureRows()) {
    const TypeCode result = row.test(state, buffer, length);
    if (result != TypeCode::kNoMatch) return result;
  }
  return TypeCode::kNoMatch;
}

bool MatchesExtension(CarveState& state, const uint8_t* buffer, size_t length, std::string_view extension,
                      SectorSource* reader, uint32_t sectorSize, uint64_t startSector) {
  state.sectorSize = sectorSize;
  state.startSector = startSector;
  state.currentSector = startSector;
  state.reader = reader;
  state.tsContinuation = false;
  // Several rows may carry one extension ("mp4" for the older brands and the
  // newer ones): the content matches when any of them accepts it. A camera
  // raw file is a TIFF, and a raw file told apart by no more than its TIFF
  // header still matches its raw extension.
  bool known = false;
  for (const SignatureRow& row : SignatureRows()) {
    if (!RowHasExtension(row, extension)) continue;
    known = true;
    const TypeCode found = row.test(state, buffer, length);
    if (found == row.typeCode) return true;
    if (IsTiffFamily(row.typeCode) && IsTiffFamily(found) &&
        (row.typeCode == TypeCode::kTiff || found == TypeCode::kTiff)) {
      return true;
    }
  }
  return !known;
}

bool MatchesExtension(const uint8_t* buffer, size_t length, std::string_view extension, SectorSource* reader,
                      uint32_t sectorSize, uint64_t startSector) {
  CarveState state;
  return MatchesExtension(state, buffer, length, extension, reader, sectorSize, startSector);
}

}  // namespace pictorix
