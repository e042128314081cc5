// Signatures of video and media container formats.
#include "carve/ByteMatch.h"
#include "carve/TypeTests.h"

namespace pictorix {
namespace {

// A 00 00 01 xx start code within the first min(length, 32) bytes.
bool HasStartCodeNearStart(const uint8_t* buffer, size_t length, uint8_t code) {
  const uint8_t pattern[] = {0x00, 0x00, 0x01, code};
  return ContainsBytes(buffer, length < 32 ? length : 32, pattern, sizeof pattern);
}

}  // namespace

TypeCode TestMpeg(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // A program-stream pack followed by its system header, or a video
  // sequence header followed by a group of pictures.
  if (HasBytesAt(buffer, length, 0, {0x00, 0x00, 0x01, 0xBA}) && HasStartCodeNearStart(buffer, length, 0xBB)) {
    return TypeCode::kMpeg;
  }
  if (HasBytesAt(buffer, length, 0, {0x00, 0x00, 0x01, 0xB3}) && HasStartCodeNearStart(buffer, length, 0xB8)) {
    return TypeCode::kMpeg;
  }
  return TypeCode::kNoMatch;
}

TypeCode TestMp4(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 32 || !HasTextAt(buffer, length, 4, "ftyp")) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 8, "iso") || HasTextAt(buffer, length, 8, "mp42") ? TypeCode::kMp4
                                                                                       : TypeCode::kNoMatch;
}

TypeCode TestRealMedia(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 4) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 0, ".RMF") ? TypeCode::kRealMedia : TypeCode::kNoMatch;
}

TypeCode TestAsf(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 24) return TypeCode::kNoMatch;
  // The ASF Header Object GUID 75B22630-668E-11CF-A6D9-00AA0062CE6C.
  return HasBytesAt(buffer, length, 0,
                    {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C})
             ? TypeCode::kAsf
             : TypeCode::kNoMatch;
}

TypeCode TestSwf(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 8) return TypeCode::kNoMatch;
  const uint8_t version = buffer[3];
  if (HasTextAt(buffer, length, 0, "CWS") && version >= 6 && version <= 15) return TypeCode::kSwf;
  if (HasTextAt(buffer, length, 0, "FWS") && version < 6) return TypeCode::kSwf;
  return TypeCode::kNoMatch;
}

TypeCode TestAvi(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 0, "RIFF") && HasTextAt(buffer, length, 8, "AVI ") &&
                 HasTextAt(buffer, length, 12, "LIST")
             ? TypeCode::kAvi
             : TypeCode::kNoMatch;
}

TypeCode TestFlv(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 0, "FLV") && buffer[3] == 0x01 &&
                 HasBytesAt(buffer, length, 5, {0x00, 0x00, 0x00, 0x09})
             ? TypeCode::kFlv
             : TypeCode::kNoMatch;
}

TypeCode Test3gp(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 32) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 4, "ftyp") && HasTextAt(buffer, length, 8, "3gp") ? TypeCode::k3gp
                                                                                       : TypeCode::kNoMatch;
}

TypeCode TestMkv(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // A WebM file is the same structure; its own row names it.
  return HasBytesAt(buffer, length, 0, {0x1A, 0x45, 0xDF, 0xA3}) && !IsWebmHeader(buffer, length) ? TypeCode::kMkv
                                                                                                   : TypeCode::kNoMatch;
}

TypeCode TestMts(CarveState& state, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // A 4-byte timecode, then a TS packet that carries the program association
  // table of transport stream 0.
  if (!HasBytesAt(buffer, length, 8, {0x00, 0x00, 0xB0, 0x11, 0x00, 0x00, 0xC1, 0x00})) return TypeCode::kNoMatch;
  // Right after an M2TS hit, only a zero timecode starts a new stream; the
  // same table with a running timecode belongs to the stream carved before.
  const bool zeroTimecode = buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0 && buffer[3] == 0;
  return zeroTimecode || !state.inMts ? TypeCode::kMts : TypeCode::kNoMatch;
}

TypeCode TestMxf(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // The key of a closed and complete header partition pack.
  return HasBytesAt(buffer, length, 0,
                    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00})
             ? TypeCode::kMxf
             : TypeCode::kNoMatch;
}

TypeCode TestMov(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  if (HasTextAt(buffer, length, 0, "moov")) return TypeCode::kMov;
  return HasTextAt(buffer, length, 4, "ftyp") && HasTextAt(buffer, length, 8, "qt  ") ? TypeCode::kMov
                                                                                        : TypeCode::kNoMatch;
}

}  // namespace pictorix
