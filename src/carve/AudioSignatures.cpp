// Signatures of audio formats.
#include "carve/ByteMatch.h"
#include "carve/TypeTests.h"
#include "platform/LittleEndian.h"

namespace pictorix {

TypeCode TestMp3(CarveState&, const uint8_t* buffer, size_t length) {
  // Ten bytes are needed because the ID3v2 header is "ID3", two version bytes, one flags byte and
  // four size bytes, and the checks below read up to index 9.
  if (buffer == nullptr || length < 10 || !HasTextAt(buffer, length, 0, "ID3")) return TypeCode::kNoMatch;
  // ID3v2 header: version bytes below FF, no undefined flag bits, and a
  // synchsafe size (each byte below 0x80).
  if (buffer[3] == 0xFF || buffer[4] == 0xFF || (buffer[5] & 0x1F) != 0) return TypeCode::kNoMatch;
  // Bytes 6 to 9 hold the tag size at 7 bits per byte, so any byte with its top bit set rejects
  // the header.
  for (size_t i = 6; i < 10; ++i) {
    if (buffer[i] >= 0x80) return TypeCode::kNoMatch;
  }
  return TypeCode::kMp3;
}

TypeCode TestMidi(CarveState&, const uint8_t* buffer, size_t length) {
  // "MTrk" at 14 needs 18 bytes.
  if (buffer == nullptr || length < 18) return TypeCode::kNoMatch;
  // "MThd" is followed by a big-endian header length that must be 6, so the first "MTrk" chunk
  // starts at 8 + 6 = 14.
  return HasTextAt(buffer, length, 0, "MThd") && ReadBe32(buffer + 4) == 6 && HasTextAt(buffer, length, 14, "MTrk")
             ? TypeCode::kMidi
             : TypeCode::kNoMatch;
}

TypeCode TestApe(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 4) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 0, "MAC ") ? TypeCode::kApe : TypeCode::kNoMatch;
}

TypeCode TestWav(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // The RIFF size at bytes 4 to 7 is not checked; the file type comes only from "WAVE" and a "fmt
  // " chunk placed directly after it.
  return HasTextAt(buffer, length, 0, "RIFF") && HasTextAt(buffer, length, 8, "WAVE") &&
                 HasTextAt(buffer, length, 12, "fmt ")
             ? TypeCode::kWav
             : TypeCode::kNoMatch;
}

TypeCode TestMp2(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 4) return TypeCode::kNoMatch;
  // MPEG-1 Layer II frame header: 384 kbit/s, 48 kHz, stereo.
  return HasBytesAt(buffer, length, 0, {0xFF, 0xFD, 0xE4, 0x00}) ? TypeCode::kMp2 : TypeCode::kNoMatch;
}

TypeCode TestMmf(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 4) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 0, "MMMD") ? TypeCode::kMmf : TypeCode::kNoMatch;
}

}  // namespace pictorix
