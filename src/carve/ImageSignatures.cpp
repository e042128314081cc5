// Signatures of picture formats.
#include "carve/ByteMatch.h"
#include "carve/TypeTests.h"
#include "platform/LittleEndian.h"

namespace pictorix {

TypeCode TestGif(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 8 || !HasTextAt(buffer, length, 0, "GIF")) return TypeCode::kNoMatch;
  // "87a" / "89a": two digits and a lower-case letter.
  const bool digits = buffer[3] >= '0' && buffer[3] <= '9' && buffer[4] >= '0' && buffer[4] <= '9';
  const bool letter = buffer[5] >= 'a' && buffer[5] <= 'z';
  return digits && letter ? TypeCode::kGif : TypeCode::kNoMatch;
}

TypeCode TestBmp(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 40) return TypeCode::kNoMatch;
  if (!HasTextAt(buffer, length, 0, "BM") && !HasTextAt(buffer, length, 0, "BA")) return TypeCode::kNoMatch;
  // Reserved words zero and a 40-byte BITMAPINFOHEADER.
  return ReadLe16(buffer + 6) == 0 && ReadLe16(buffer + 8) == 0 && ReadLe32(buffer + 14) == 40 ? TypeCode::kBmp
                                                                                                : TypeCode::kNoMatch;
}

TypeCode TestJpeg(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  if (HasBytesAt(buffer, length, 0, {0xFF, 0xD8, 0xFF, 0xE0}) && HasTextAt(buffer, length, 6, "JFIF")) {
    return TypeCode::kJpeg;
  }
  if (HasBytesAt(buffer, length, 0, {0xFF, 0xD8, 0xFF, 0xE1}) && HasTextAt(buffer, length, 6, "Exif")) {
    return TypeCode::kJpeg;
  }
  return TypeCode::kNoMatch;
}

TypeCode TestPng(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 8) return TypeCode::kNoMatch;
  return HasBytesAt(buffer, length, 0, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}) ? TypeCode::kPng
                                                                                          : TypeCode::kNoMatch;
}

TypeCode TestPsd(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 40) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 0, "8BPS") ? TypeCode::kPsd : TypeCode::kNoMatch;
}

TypeCode TestTiff(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 4) return TypeCode::kNoMatch;
  // Camera raw files built on TIFF are told apart by the bytes of the
  // header sector; a TIFF header whose first directory lies beyond them
  // stays a TIFF.
  if (length >= 8) return TiffFamilyType(buffer, length);
  return HasBytesAt(buffer, length, 0, {'M', 'M', 0x00, 0x2A}) || HasBytesAt(buffer, length, 0, {'I', 'I', 0x2A, 0x00})
             ? TypeCode::kTiff
             : TypeCode::kNoMatch;
}

TypeCode TestIco(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // Reserved 0, type 1 (icon), then a non-zero image count.
  if (!HasBytesAt(buffer, length, 0, {0x00, 0x00, 0x01, 0x00})) return TypeCode::kNoMatch;
  const size_t count = ReadLe16(buffer + 4);
  const size_t directoryEnd = 16 * count + 6;
  if (count == 0 || length < directoryEnd) return TypeCode::kNoMatch;
  // The images lie back to back behind the directory, in directory order.
  uint64_t expectedOffset = directoryEnd;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = buffer + 6 + 16 * i;
    if (entry[3] != 0 || ReadLe32(entry + 12) != expectedOffset) return TypeCode::kNoMatch;
    expectedOffset += ReadLe32(entry + 8);
  }
  return TypeCode::kIco;
}

}  // namespace pictorix
