/*
 * Builds raw 32-byte FAT directory entries: a short entry that uses one stamp for all its times,
 * and the long-name entries that go before it. Each long-name entry carries the checksum of the
 * short entry's 11 name bytes.
 */
#include "support/FatEntryBuilder.h"

#include <algorithm>

#include "platform/LittleEndian.h"

namespace pictorix::test {
namespace {

constexpr uint8_t kLongNameAttributes = 0x0F;
constexpr uint8_t kLastPieceFlag = 0x40;
constexpr size_t kUnitsPerEntry = 13;

}  // namespace

FatEntryBytes FatShortEntry(const char* name11, uint8_t attributes, uint32_t cluster, uint32_t size, FatStamp stamp) {
  FatEntryBytes entry{};
  std::copy(name11, name11 + 11, entry.begin());
  entry[11] = attributes;
  WriteLe16(entry.data() + 14, stamp.time);  // created
  WriteLe16(entry.data() + 16, stamp.date);
  WriteLe16(entry.data() + 18, stamp.date);  // last access
  // The first cluster is split: the high 16 bits go here and the low 16 bits go at offset 26.
  WriteLe16(entry.data() + 20, static_cast<uint16_t>(cluster >> 16));
  WriteLe16(entry.data() + 22, stamp.time);  // last write
  WriteLe16(entry.data() + 24, stamp.date);
  WriteLe16(entry.data() + 26, static_cast<uint16_t>(cluster));
  WriteLe32(entry.data() + 28, size);
  return entry;
}

uint8_t FatShortNameChecksum(const FatEntryBytes& shortEntry) {
  uint8_t checksum = 0;
  for (size_t i = 0; i < 11; ++i) {
    // Rotate right by one bit, then add the next name byte.
    checksum = static_cast<uint8_t>(((checksum & 1) << 7) + (checksum >> 1) + shortEntry[i]);
  }
  return checksum;
}

FatEntryBytes FatLongNameEntry(uint8_t order, uint8_t checksum, const std::u16string& units) {
  FatEntryBytes entry{};
  entry[0] = order;
  entry[11] = kLongNameAttributes;
  entry[13] = checksum;
  for (size_t i = 0; i < kUnitsPerEntry; ++i) {
    // A single 0 terminator follows the name, then 0xFFFF padding fills the rest; a full 13-unit
    // piece has neither.
    const char16_t unit = i < units.size() ? units[i] : i == units.size() ? u'\0' : u'\xFFFF';
    WriteLe16(entry.data() + kFatLongNameUnitOffsets[i], unit);
  }
  return entry;
}

std::vector<FatEntryBytes> FatLongNameEntries(const std::u16string& name, const FatEntryBytes& shortEntry) {
  const uint8_t checksum = FatShortNameChecksum(shortEntry);
  // A 20-unit name needs two pieces. The first entry pushed is piece 2, with order 0x42 and units
  // 13 to 19, then piece 1. An empty name yields no entries.
  const size_t pieces = (name.size() + kUnitsPerEntry - 1) / kUnitsPerEntry;
  std::vector<FatEntryBytes> entries;
  for (size_t piece = pieces; piece >= 1; --piece) {
    const uint8_t order = static_cast<uint8_t>(piece | (piece == pieces ? kLastPieceFlag : 0));
    entries.push_back(FatLongNameEntry(order, checksum, name.substr((piece - 1) * kUnitsPerEntry, kUnitsPerEntry)));
  }
  return entries;
}

}  // namespace pictorix::test
