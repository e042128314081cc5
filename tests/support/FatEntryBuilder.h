#pragma once
// FAT directory entries built byte by byte for tests: short (8.3) entries
// with their times, and the long-name entries that go before them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pictorix::test {

using FatEntryBytes = std::array<uint8_t, 32>;

// Byte offsets of the 13 UTF-16 units in a long-name entry.
inline constexpr size_t kFatLongNameUnitOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

constexpr uint16_t FatDate(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t FatTimeOfDay(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// The date and time a short entry is created, written and read at.
struct FatStamp {
  uint16_t date;
  uint16_t time;
};

// A short entry: the 11 name bytes as stored ("PHOTO   JPG"), attributes,
// first cluster (both halves), size, and `stamp` as its creation, last-write
// and last-access times.
FatEntryBytes FatShortEntry(const char* name11, uint8_t attributes, uint32_t cluster, uint32_t size, FatStamp stamp);

// The checksum of a short entry's 11 name bytes that its long-name entries carry.
uint8_t FatShortNameChecksum(const FatEntryBytes& shortEntry);

// One long-name entry: order byte, checksum, and up to 13 units (a shorter
// `units` is followed by a terminator and 0xFFFF padding).
FatEntryBytes FatLongNameEntry(uint8_t order, uint8_t checksum, const std::u16string& units);

// The long-name entries of `name` for `shortEntry`, in directory order
// (last piece first), order numbers and checksum set.
std::vector<FatEntryBytes> FatLongNameEntries(const std::u16string& name, const FatEntryBytes& shortEntry);

}  // namespace pictorix::test
