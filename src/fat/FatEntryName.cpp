#include "fat/FatEntryName.h"

#include <cstring>

#include "fat/format/FatDirectoryEntry.h"
#include "platform/LittleEndian.h"
#include "platform/TextCodec.h"

namespace pictorix {
namespace {

constexpr uint8_t kOrderMask = 0x1F;
constexpr uint8_t kLastPieceFlag = 0x40;
constexpr size_t kCaseFlagsByte = 12;

std::string Trimmed(const uint8_t* bytes, size_t count, bool lower) {
  while (count > 0 && bytes[count - 1] == ' ') --count;
  std::string text(reinterpret_cast<const char*>(bytes), count);
  if (lower) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

// A byte that can open a short name (0x05 stands for 0xE5).
bool IsShortNameLead(uint8_t byte) {
  if (byte == 0x05) return true;
  if (byte <= 0x20 || byte == kFatDeletedMark || (byte >= 'a' && byte <= 'z')) return false;
  return std::strchr("\"*+,./:;<=>?[\\]|", byte) == nullptr;
}

}  // namespace

std::string FatShortName(const uint8_t* entry) {
  uint8_t base[8];
  for (int i = 0; i < 8; ++i) base[i] = entry[i];
  const bool deleted = base[0] == kFatDeletedMark;
  if (base[0] == 0x05) base[0] = kFatDeletedMark;  // a real first byte 0xE5 is stored as 0x05
  if (deleted) base[0] = '!';
  const uint8_t flags = entry[kCaseFlagsByte];
  std::string name = Trimmed(base, 8, (flags & kFatLowerCaseBase) != 0);
  const std::string extension = Trimmed(entry + 8, 3, (flags & kFatLowerCaseExtension) != 0);
  if (!extension.empty()) name += "." + extension;
  return Cp437ToUtf8(name);
}

void FatLongNameBuffer::Clear() {
  pieces_ = 0;
  broken_ = false;
  ordersKnown_ = false;
  nextOrder_ = 0;
}

bool FatLongNameBuffer::AddPiece(const uint8_t* entry) {
  const int start = kUnits - 1 - kUnitsPerPiece * (pieces_ + 1);
  if (start < 0) return false;
  static constexpr int kOffsets[kUnitsPerPiece] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (int i = 0; i < kUnitsPerPiece; ++i) units_[start + i] = ReadLe16(entry + kOffsets[i]);
  units_[kUnits - 1] = 0;

  // A deleted piece lost its order number to the 0xE5 mark.
  const bool live = entry[0] != kFatDeletedMark;
  const int order = entry[0] & kOrderMask;
  if (pieces_ == 0) {
    checksum_ = entry[kFatEntryLongNameChecksum];
    ordersKnown_ = live;
    if (live) {
      if ((entry[0] & kLastPieceFlag) == 0 || order == 0) broken_ = true;
      nextOrder_ = order - 1;
    }
  } else {
    if (entry[kFatEntryLongNameChecksum] != checksum_) broken_ = true;
    if (live && ((entry[0] & kLastPieceFlag) != 0 || (ordersKnown_ && order != nextOrder_))) broken_ = true;
    --nextOrder_;
  }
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

bool FatLongNameBuffer::IsComplete() const {
  if (pieces_ == 0 || broken_) return false;
  if (ordersKnown_) return nextOrder_ == 0;
  // Deleted pieces: the name must end inside the first piece met (the last
  // of the name), and every later piece be full. A first piece without the
  // end cannot be told from a sequence whose leading entries were wiped.
  // The first piece met sits at the top of the buffer, the others below it.
  const int top = kUnits - 1 - kUnitsPerPiece;
  bool ended = false;
  for (int i = top; i < kUnits - 1; ++i) {
    if (ended && units_[i] != 0xFFFF) return false;
    if (units_[i] == 0) ended = true;
  }
  if (!ended) return false;
  for (int i = kUnits - 1 - kUnitsPerPiece * pieces_; i < top; ++i) {
    if (units_[i] == 0 || units_[i] == 0xFFFF) return false;
  }
  return units_[kUnits - 1 - kUnitsPerPiece * pieces_] != 0;
}

bool FatLongNameBuffer::ChecksumFits(const uint8_t* shortEntry) const {
  if (shortEntry[0] != kFatDeletedMark) return FatShortNameChecksum(shortEntry) == checksum_;
  // The first byte of a deleted entry is gone: the checksum fits when the
  // one first byte that gives it could open a short name.
  uint8_t name[11];
  std::memcpy(name, shortEntry, sizeof name);
  for (int lead = 0; lead < 256; ++lead) {
    name[0] = static_cast<uint8_t>(lead);
    if (FatShortNameChecksum(name) == checksum_) return IsShortNameLead(name[0]);
  }
  return false;
}

std::string FatLongNameBuffer::NameFor(const uint8_t* shortEntry) const {
  if (!IsComplete() || !ChecksumFits(shortEntry)) return {};
  return Name();
}

std::string FatEntryName(const FatLongNameBuffer& longName, const uint8_t* shortEntry) {
  std::string name = longName.NameFor(shortEntry);
  return name.empty() ? FatShortName(shortEntry) : name;
}

}  // namespace pictorix
