// Signatures of documents, archives, executables and other files that are
// recognised but not carved.
#include "carve/ByteMatch.h"
#include "carve/TypeTests.h"
#include "platform/LittleEndian.h"

namespace pictorix {

// Matches only a buffer that starts with "%PDF-"; the five-byte minimum is exactly the length of
// that prefix.
TypeCode TestPdf(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 5) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 0, "%PDF-") ? TypeCode::kPdf : TypeCode::kNoMatch;
}

TypeCode TestGzip(CarveState&, const uint8_t* buffer, size_t length) {
  // Sixteen bytes are required although only bytes 0 to 9 are read.
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // Deflate, no flags or only a file name, extra flags "best" or "fastest",
  // a known operating system (0-13) or "unknown" (FF).
  if (!HasBytesAt(buffer, length, 0, {0x1F, 0x8B, 0x08})) return TypeCode::kNoMatch;
  // Flag byte 0x00 means no optional fields and 0x08 only the name bit; any other combination,
  // including a comment or extra field, gives no match.
  const bool flags = buffer[3] == 0x00 || buffer[3] == 0x08;
  // Only extra-flag values 2 and 4 pass, so a zero byte here also gives no match.
  const bool extraFlags = buffer[8] == 2 || buffer[8] == 4;
  const bool system = buffer[9] <= 13 || buffer[9] == 0xFF;
  return flags && extraFlags && system ? TypeCode::kGzip : TypeCode::kNoMatch;
}

// Compares only the first five signature bytes.
TypeCode Test7z(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 5) return TypeCode::kNoMatch;
  return HasBytesAt(buffer, length, 0, {0x37, 0x7A, 0xBC, 0xAF, 0x27}) ? TypeCode::k7z : TypeCode::kNoMatch;
}

TypeCode TestZip(CarveState&, const uint8_t* buffer, size_t length) {
  // A valid local-header signature in fewer than 48 bytes is still rejected.
  if (buffer == nullptr || length < 48) return TypeCode::kNoMatch;
  return HasBytesAt(buffer, length, 0, {0x50, 0x4B, 0x03, 0x04}) ? TypeCode::kZip : TypeCode::kNoMatch;
}

TypeCode TestRar(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 7) return TypeCode::kNoMatch;
  return HasBytesAt(buffer, length, 0, {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00}) ? TypeCode::kRar : TypeCode::kNoMatch;
}

TypeCode TestCab(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 36) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 0, "MSCF") ? TypeCode::kCab : TypeCode::kNoMatch;
}

// The 512-byte minimum lets every read below stay inside the buffer once the header offset is
// bounded.
TypeCode TestPortableExecutable(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 512 || !HasTextAt(buffer, length, 0, "MZ")) return TypeCode::kNoMatch;
  // The PE header must lie in the first sector with its characteristics.
  const uint32_t header = ReadLe32(buffer + 60);
  // An offset of at most 488 keeps the characteristics field read at header + 22 within the first
  // 512 bytes: 488 + 22 + 2 = 512.
  if (header > 488 || !HasBytesAt(buffer, length, header, {'P', 'E', 0x00, 0x00})) return TypeCode::kNoMatch;
  const uint16_t characteristics = ReadLe16(buffer + header + 22);
  if ((characteristics & 0x0002) == 0) return TypeCode::kNoMatch;  // not an executable image
  // Tested before the 0x2000 bit, so an image with both bits set is reported as kSys.
  if ((characteristics & 0x1000) != 0) return TypeCode::kSys;
  if ((characteristics & 0x2000) != 0) return TypeCode::kDll;
  return TypeCode::kExe;
}

TypeCode TestGho(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 4) return TypeCode::kNoMatch;
  return ReadLe32(buffer) == 0x0000EFFE ? TypeCode::kGho : TypeCode::kNoMatch;
}

TypeCode TestSqlite(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // The explicit length of 16 makes the comparison include the trailing NUL, which a plain literal
  // would drop.
  return HasTextAt(buffer, length, 0, std::string_view("SQLite format 3\0", 16)) ? TypeCode::kSqlite
                                                                                : TypeCode::kNoMatch;
}

TypeCode TestDbx(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  return HasBytesAt(buffer, length, 0, {0xCF, 0xAD, 0x12, 0xFE}) ? TypeCode::kDbx : TypeCode::kNoMatch;
}

TypeCode TestPst(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // Both "!BDN" at offset 0 and "SM" at offset 8 must be present.
  return HasTextAt(buffer, length, 0, "!BDN") && HasTextAt(buffer, length, 8, "SM") ? TypeCode::kPst
                                                                                    : TypeCode::kNoMatch;
}

TypeCode TestTtf(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16 || !HasBytesAt(buffer, length, 0, {0x00, 0x01, 0x00, 0x00})) {
    return TypeCode::kNoMatch;
  }
  // The table count is read big-endian; the three fields after it are read little-endian but only
  // tested for zero, where byte order makes no difference.
  const size_t tables = ReadBe16(buffer + 4);
  if (tables == 0 || ReadLe16(buffer + 6) == 0 || ReadLe16(buffer + 8) == 0 || ReadLe16(buffer + 10) == 0) {
    return TypeCode::kNoMatch;
  }
  // Ensures the four bytes at 12 + 16 * tables lie in the buffer: with 2 tables the length must be
  // at least 48 and bytes 44 to 47 are compared with 00 01 00 00.
  if (length < 16 * tables + 16) return TypeCode::kNoMatch;
  return HasBytesAt(buffer, length, 12 + 16 * tables, {0x00, 0x01, 0x00, 0x00}) ? TypeCode::kTtf
                                                                                 : TypeCode::kNoMatch;
}

}  // namespace pictorix
