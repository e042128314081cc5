#include "fat/FatEntryName.h"

#include "platform/LittleEndian.h"
#include "platform/TextCodec.h"

namespace pictorix {
namespace {

std::string TrimmedLowered(const uint8_t* bytes, size_t count) {
  while (count > 0 && bytes[count - 1] == ' ') --count;
  std::string text(reinterpret_cast<const char*>(bytes), count);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string FatShortName(const uint8_t* entry, bool withExtension) {
  uint8_t base[8];
  for (int i = 0; i < 8; ++i) base[i] = entry[i];
  const bool deleted = base[0] == 0xE5;
  if (base[0] == 0x05) base[0] = 0xE5;  // a real first byte 0xE5 is stored as 0x05
  if (deleted) base[0] = '!';
  std::string name = TrimmedLowered(base, 8);
  if (withExtension && entry[8] != ' ') {
    std::string extension = TrimmedLowered(entry + 8, 3);
    if (!extension.empty()) name += "." + extension;
  }
  return Cp437ToUtf8(name);
}

bool FatLongNameBuffer::AddPiece(const uint8_t* entry) {
  const int start = kUnits - 1 - kUnitsPerPiece * (pieces_ + 1);
  if (start < 1) return false;
  static constexpr int kOffsets[kUnitsPerPiece] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int i = 0; i < kUnitsPerPiece; ++i) units_[start + i] = ReadLe16(entry + kOffsets[i]);
  units_[kUnits - 1] = 0;
  ++pieces_;
  return true;
}

std::string FatLongNameBuffer::Name() const {
  if (pieces_ == 0) return {};
  const int start = kUnits - 1 - kUnitsPerPiece * pieces_;
  int end = start;
  while (end < kUnits - 1 && units_[end] != 0) ++end;
  return Utf16ToUtf8(std::u16string_view(units_ + start, static_cast<size_t>(end - start)));
}

}  // namespace pictorix
