// Signatures of the formats that today's phones, cameras and recorders
// write: ISO base media files told apart by their brand (Canon's CR3 among
// them), WebP, FLAC, Ogg, WebM and AMR.
#include <string_view>

#include "carve/ByteMatch.h"
#include "carve/TypeTests.h"

namespace pictorix {
namespace {

using namespace std::string_view_literals;

struct BrandType {
  std::string_view brand;
  TypeCode type;
};

// Major brands of the ISO base media files that the older rows leave aside.
constexpr BrandType kBrands[] = {
    {"heic"sv, TypeCode::kHeic}, {"heix"sv, TypeCode::kHeic}, {"heim"sv, TypeCode::kHeic},
    {"heis"sv, TypeCode::kHeic}, {"hevc"sv, TypeCode::kHeic}, {"hevx"sv, TypeCode::kHeic},
    {"mif1"sv, TypeCode::kHeic}, {"msf1"sv, TypeCode::kHeic}, {"avif"sv, TypeCode::kAvif},
    {"avis"sv, TypeCode::kAvif}, {"M4A "sv, TypeCode::kM4a}, {"M4B "sv, TypeCode::kM4a},
    {"M4P "sv, TypeCode::kM4a}, {"M4V "sv, TypeCode::kM4v}, {"M4VH"sv, TypeCode::kM4v},
    {"M4VP"sv, TypeCode::kM4v}, {"mp41"sv, TypeCode::kMp4}, {"avc1"sv, TypeCode::kMp4},
    {"hvc1"sv, TypeCode::kMp4}, {"hev1"sv, TypeCode::kMp4}, {"dash"sv, TypeCode::kMp4},
    {"MSNV"sv, TypeCode::kMp4}, {"XAVC"sv, TypeCode::kMp4}, {"crx "sv, TypeCode::kCr3},
};

// A compatible brand of the "ftyp" box, from offset 16 to its end (within
// the sector).
bool HasCompatibleBrand(const uint8_t* buffer, size_t length, std::string_view brand) {
  const size_t boxEnd = (size_t{buffer[2]} << 8) | buffer[3];
  for (size_t at = 16; at + 4 <= boxEnd && at + 4 <= length; at += 4) {
    if (HasTextAt(buffer, length, at, brand)) return true;
  }
  return false;
}

}  // namespace

TypeCode TestIsoBrand(CarveState&, const uint8_t* buffer, size_t length) {
  // An "ftyp" box of fewer than 64 KiB: its size begins with two zero bytes.
  if (buffer == nullptr || length < 32 || buffer[0] != 0 || buffer[1] != 0 || !HasTextAt(buffer, length, 4, "ftyp")) {
    return TypeCode::kNoMatch;
  }
  for (const BrandType& entry : kBrands) {
    if (!HasTextAt(buffer, length, 8, entry.brand)) continue;
    // A HEIF file whose major brand names only the structure is a HEIC or
    // an AVIF picture by its compatible brands.
    if (entry.brand == "mif1"sv || entry.brand == "msf1"sv) {
      if (HasCompatibleBrand(buffer, length, "avif"sv)) return TypeCode::kAvif;
      if (HasCompatibleBrand(buffer, length, "heic"sv) || HasCompatibleBrand(buffer, length, "heix"sv)) {
        return TypeCode::kHeic;
      }
    }
    return entry.type;
  }
  return TypeCode::kNoMatch;
}

TypeCode TestWebp(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // The RIFF form "WEBP" whose first chunk is a lossy, lossless or extended picture.
  return HasTextAt(buffer, length, 0, "RIFF") && HasTextAt(buffer, length, 8, "WEBPVP8")
             ? TypeCode::kWebp
             : TypeCode::kNoMatch;
}

TypeCode TestFlac(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 42) return TypeCode::kNoMatch;
  // The stream marker, then the 34-byte stream-information block, first.
  return HasTextAt(buffer, length, 0, "fLaC") && (buffer[4] & 0x7F) == 0 &&
                 HasBytesAt(buffer, length, 5, {0x00, 0x00, 0x22})
             ? TypeCode::kFlac
             : TypeCode::kNoMatch;
}

TypeCode TestOgg(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 64) return TypeCode::kNoMatch;
  // The first page of a stream: version 0, the beginning-of-stream flag
  // alone, granule position 0, page sequence 0.
  if (!HasTextAt(buffer, length, 0, "OggS") || buffer[4] != 0 || buffer[5] != 0x02) return TypeCode::kNoMatch;
  if (!HasBytesAt(buffer, length, 6, {0, 0, 0, 0, 0, 0, 0, 0}) || !HasBytesAt(buffer, length, 18, {0, 0, 0, 0})) {
    return TypeCode::kNoMatch;
  }
  const size_t firstPacket = 27 + size_t{buffer[26]};
  if (HasTextAt(buffer, length, firstPacket, "OpusHead")) return TypeCode::kOpus;
  return TypeCode::kOgg;
}

// The EBML header's document type: "webm" right after its element ID 42 82
// and a one-byte size of 4.
bool IsWebmHeader(const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16 || !HasBytesAt(buffer, length, 0, {0x1A, 0x45, 0xDF, 0xA3})) return false;
  const uint8_t docType[] = {0x42, 0x82, 0x84, 'w', 'e', 'b', 'm'};
  return ContainsBytes(buffer, length < 64 ? length : 64, docType, sizeof docType);
}

TypeCode TestWebm(CarveState&, const uint8_t* buffer, size_t length) {
  return IsWebmHeader(buffer, length) ? TypeCode::kWebm : TypeCode::kNoMatch;
}

TypeCode TestAmr(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 16) return TypeCode::kNoMatch;
  // The magic line, then the first frame's header: padding bits clear and
  // the quality bit set.
  size_t frame = 0;
  if (HasTextAt(buffer, length, 0, "#!AMR\n")) frame = 6;
  if (HasTextAt(buffer, length, 0, "#!AMR-WB\n")) frame = 9;
  return frame != 0 && (buffer[frame] & 0x87) == 0x04 ? TypeCode::kAmr : TypeCode::kNoMatch;
}

}  // namespace pictorix
