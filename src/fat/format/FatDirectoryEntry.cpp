#include "fat/format/FatDirectoryEntry.h"

#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Orders two calendar times to the second.
int CompareToSecond(const CalendarTime& a, const CalendarTime& b) {
  const int left[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
  const int right[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
  for (int i = 0; i < 6; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

// DOS date 1980-01-01: what devices without a clock write.
constexpr uint16_t kDosEpochDate = 0x0021;

// Timestamps of live files outside [1990-01-01 00:00, 2050-01-01 00:00]
// mark bytes that are no directory entry. Two values real devices write are
// accepted as well: the DOS epoch of clockless devices, and, for the optional
// creation and access fields, zero ("not recorded", as small embedded FAT
// implementations in cameras leave them).
bool IsPlausibleTime(uint16_t date, uint16_t time, bool optional) {
  if (date == kDosEpochDate && time == 0) return true;
  if (optional && date == 0 && time == 0) return true;
  static const CalendarTime kEarliest{1990, 1, 1, 0, 0, 0, 0};
  static const CalendarTime kLatest{2050, 1, 1, 0, 0, 0, 0};
  CalendarTime decoded;
  if (!DecodeFatDateTime(date, time, decoded)) return false;
  return CompareToSecond(decoded, kEarliest) >= 0 && CompareToSecond(decoded, kLatest) <= 0;
}

bool IsDirectoryNamed(const uint8_t* entry, bool dotDot) {
  if (entry[0] != '.') return false;
  if (dotDot && entry[1] != '.') return false;
  return (entry[kFatEntryAttributes] & kFatAttrDirectory) != 0 && ReadLe32(entry + kFatEntrySize) == 0;
}

bool IsForbiddenShortNameByte(uint8_t byte) {
  if (byte < 0x20 || byte == '.') return true;
  if (byte >= 'a' && byte <= 'z') return true;
  switch (byte) {
    case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool DecodeFatDateTime(uint16_t date, uint16_t time, CalendarTime& out) {
  out.year = 1980 + (date >> 9);
  out.month = (date >> 5) & 0x0F;
  out.day = date & 0x1F;
  out.hour = time >> 11;
  out.minute = (time >> 5) & 0x3F;
  out.second = (time & 0x1F) * 2;
  out.millisecond = 0;
  if (out.month < 1 || out.month > 12 || out.day < 1 || out.day > DaysInMonth(out.year, out.month)) return false;
  return out.hour <= 23 && out.minute <= 59 && out.second <= 59;
}

uint8_t FatShortNameChecksum(const uint8_t* shortName) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortName[i]);
  return sum;
}

bool IsDotPairAt(const uint8_t* buffer, size_t length, size_t offset) {
  if (buffer == nullptr || offset > length || length - offset < 2 * kFatDirEntrySize) return false;
  return IsDirectoryNamed(buffer + offset, false) && IsDirectoryNamed(buffer + offset + kFatDirEntrySize, true);
}

bool IsValidFatDirEntry(const uint8_t* buffer, size_t length, size_t offset) {
  if (buffer == nullptr || offset > length || length - offset < kFatDirEntrySize) return false;
  const uint8_t* entry = buffer + offset;

  if (IsDotPairAt(buffer, length, offset)) return true;

  const uint8_t attributes = entry[kFatEntryAttributes];
  const uint32_t size = ReadLe32(entry + kFatEntrySize);
  const uint16_t clusterHigh = ReadLe16(entry + kFatEntryClusterHigh);
  const uint16_t clusterLow = ReadLe16(entry + kFatEntryClusterLow);
  const bool isDirectory = (attributes & kFatAttrDirectory) != 0;
  const bool isLongName = attributes == kFatAttrLongName;
  const bool isLabel = attributes == kFatAttrVolumeLabel;
  const bool isLive = entry[0] != kFatDeletedMark;

  // Data without a size belongs to a directory or to nothing.
  if (size == 0 && !isDirectory && (clusterHigh != 0 || clusterLow != 0)) return false;

  // Attribute combinations.
  if ((attributes & kFatAttrVolumeLabel) != 0 && !isLongName &&
      !(isLabel && size == 0 && clusterHigh == 0 && clusterLow == 0)) {
    return false;
  }
  if (isDirectory && (attributes & kFatAttrReadOnly) != 0) return false;
  if (attributes >= 0x40) return false;

  // Timestamps of live files (and labels).
  if (isLive && !isDirectory && !isLongName) {
    if (!IsPlausibleTime(ReadLe16(entry + kFatEntryCreationDate), ReadLe16(entry + kFatEntryCreationTime), true) ||
        !IsPlausibleTime(ReadLe16(entry + kFatEntryLastAccessDate), 0, true) ||
        !IsPlausibleTime(ReadLe16(entry + kFatEntryWriteDate), ReadLe16(entry + kFatEntryWriteTime), isLabel)) {
      return false;
    }
  }

  // Short-name bytes (bytes of 0x80 and above are code-page characters).
  if (!isLongName && !isLabel) {
    for (size_t i = 0; i < 11; ++i) {
      if (IsForbiddenShortNameByte(entry[i])) return false;
    }
  }

  // A long name has at most 20 pieces (255 UTF-16 units, 13 a piece).
  if (isLive && isLongName && (entry[0] & ~0x40) > 20) return false;

  if (isLive && isDirectory && size != 0) return false;
  if (isLongName && clusterLow != 0) return false;
  return isLabel || isLongName || (attributes & (kFatAttrDirectory | kFatAttrArchive)) != 0;
}

}  // namespace pictorix
