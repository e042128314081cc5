// Camera raw files. Most are TIFF structures whose header or first image
// file directory tells the maker: Canon's CR2 marks its header, DNG carries
// its version tag, Olympus and Panasonic change the TIFF magic number, and
// Nikon, Sony and Pentax name themselves in the Make tag. Fujifilm's RAF has
// a header of its own; Canon's CR3 is an ISO base media file (its brand is
// tested with the others in ModernSignatures.cpp).
#include <string_view>

#include "carve/ByteMatch.h"
#include "carve/TypeTests.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

using namespace std::string_view_literals;

constexpr uint16_t kMakeTag = 271;
constexpr uint16_t kDngVersionTag = 50706;
constexpr uint16_t kAsciiType = 2;

struct MakerType {
  std::string_view make;  // the start of the Make tag's text
  TypeCode type;
};

constexpr MakerType kMakers[] = {
    {"NIKON"sv, TypeCode::kNef},
    {"SONY"sv, TypeCode::kArw},
    {"PENTAX"sv, TypeCode::kPef},
    {"RICOH IMAGING"sv, TypeCode::kPef},
    {"ASAHI"sv, TypeCode::kPef},
};

class FirstDirectory {
 public:
  FirstDirectory(const uint8_t* buffer, size_t length, bool bigEndian)
      : buffer_(buffer), length_(length), bigEndian_(bigEndian) {}

  // The type of a file whose first directory lies at `offset`, as far as the
  // bytes at hand tell; kTiff when they tell nothing more.
  TypeCode Classify(uint64_t offset) const {
    if (offset > length_ || length_ - offset < 2) return TypeCode::kTiff;
    const size_t at = static_cast<size_t>(offset);
    const uint32_t count = U16(buffer_ + at);
    TypeCode byMake = TypeCode::kTiff;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t entry = at + 2 + 12 * size_t{i};
      if (entry > length_ || length_ - entry < 12) break;
      const uint16_t tag = U16(buffer_ + entry);
      if (tag == kDngVersionTag) return TypeCode::kDng;  // a DNG may come from any maker
      if (tag == kMakeTag && U16(buffer_ + entry + 2) == kAsciiType) byMake = TypeByMake(entry);
    }
    return byMake;
  }

 private:
  uint16_t U16(const uint8_t* p) const { return bigEndian_ ? ReadBe16(p) : ReadLe16(p); }
  uint32_t U32(const uint8_t* p) const { return bigEndian_ ? ReadBe32(p) : ReadLe32(p); }

  TypeCode TypeByMake(size_t entry) const {
    const uint32_t count = U32(buffer_ + entry + 4);
    const size_t textAt = count <= 4 ? entry + 8 : U32(buffer_ + entry + 8);
    for (const MakerType& maker : kMakers) {
      if (count >= maker.make.size() && HasPrefixIgnoringCase(buffer_, length_, textAt, maker.make)) return maker.type;
    }
    return TypeCode::kTiff;
  }

  const uint8_t* buffer_;
  size_t length_;
  bool bigEndian_;
};

}  // namespace

TypeCode TiffFamilyType(const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 8) return TypeCode::kNoMatch;
  const bool little = buffer[0] == 'I' && buffer[1] == 'I';
  const bool big = buffer[0] == 'M' && buffer[1] == 'M';
  if (!little && !big) return TypeCode::kNoMatch;
  const uint16_t magic = little ? ReadLe16(buffer + 2) : ReadBe16(buffer + 2);
  // Olympus writes "RO" (or "RS") and Panasonic 0x55 where TIFF has 42.
  if (magic == 0x4F52 || magic == 0x5352) return TypeCode::kOrf;
  if (magic == 0x0055) return TypeCode::kRw2;
  if (magic != 42) return TypeCode::kNoMatch;
  if (little && HasBytesAt(buffer, length, 8, {'C', 'R', 0x02})) return TypeCode::kCr2;
  const uint32_t first = little ? ReadLe32(buffer + 4) : ReadBe32(buffer + 4);
  return FirstDirectory(buffer, length, big).Classify(first);
}

bool IsTiffFamily(TypeCode type) {
  switch (type) {
    case TypeCode::kTiff:
    case TypeCode::kCr2:
    case TypeCode::kNef:
    case TypeCode::kArw:
    case TypeCode::kDng:
    case TypeCode::kOrf:
    case TypeCode::kRw2:
    case TypeCode::kPef:
      return true;
    default:
      return false;
  }
}

TypeCode TestRaf(CarveState&, const uint8_t* buffer, size_t length) {
  if (buffer == nullptr || length < 108) return TypeCode::kNoMatch;
  return HasTextAt(buffer, length, 0, "FUJIFILMCCD-RAW ") ? TypeCode::kRaf : TypeCode::kNoMatch;
}

}  // namespace pictorix
