#include "fat/format/FatDirectorySector.h"

#include <cstring>

#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

// A long-name piece looks ahead this many entries for its short entry: the
// first of the 20 pieces of a 255-unit name has 19 pieces after it, then the
// short entry.
constexpr size_t kMaxLongNameLookahead = 20;

bool IsZeroFrom(const uint8_t* bytes, size_t from, size_t length) {
  for (size_t i = from; i < length; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Bytes 1-14 equal to bytes 17-30: the pattern of a filled or repeated
// region rather than of an entry.
bool IsRepeatingPattern(const uint8_t* entry) { return std::memcmp(entry + 1, entry + 17, 14) == 0; }

// The pieces of a long name must be followed (inside this sector) by more
// pieces of the same name and then by their short entry.
bool LongNameLeadsToShortEntry(const uint8_t* sector, size_t length, size_t offset) {
  const uint8_t checksum = sector[offset + kFatEntryLongNameChecksum];
  size_t next = offset + kFatDirEntrySize;
  for (size_t looked = 0; looked < kMaxLongNameLookahead; ++looked, next += kFatDirEntrySize) {
    if (length - next < kFatDirEntrySize) return true;  // continues in the next sector
    const uint8_t* entry = sector + next;
    if (!IsValidFatDirEntry(sector, length, next)) return false;
    if (entry[kFatEntryAttributes] == kFatAttrLongName) {
      if (entry[kFatEntryLongNameChecksum] != checksum) return false;
      continue;
    }
    return entry[0] == kFatDeletedMark || FatShortNameChecksum(entry) == checksum;
  }
  // More pieces than a long name can have.
  return false;
}

// Within the 8 base bytes and within the 3 extension bytes, a blank is
// followed only by blanks.
bool HasTrailingBlanksOnly(const uint8_t* name, size_t begin, size_t end) {
  bool blankSeen = false;
  for (size_t i = begin; i < end; ++i) {
    if (name[i] == ' ') {
      blankSeen = true;
    } else if (blankSeen) {
      return false;
    }
  }
  return true;
}

// Double-byte characters: in bytes 0-9 a byte of 0x80 or above leads a pair.
bool HasPairedHighBytes(const uint8_t* name, bool deleted) {
  size_t i = deleted ? 1 : 0;
  while (i <= 9) {
    if (name[i] >= 0x80) {
      if (name[i + 1] < 0x80) return false;
      i += 2;
    } else {
      ++i;
    }
  }
  return true;
}

bool IsPlausibleShortEntry(const uint8_t* entry) {
  if (entry[kFatEntryAttributes] != kFatAttrVolumeLabel) {
    CalendarTime created;
    if (!DecodeFatDateTime(ReadLe16(entry + kFatEntryCreationDate), ReadLe16(entry + kFatEntryCreationTime),
                           created)) {
      return false;
    }
  }
  for (size_t i = 0; i < 11; ++i) {
    if (entry[i] < 0x20 || entry[i] == '.') return false;
  }
  return HasTrailingBlanksOnly(entry, 0, 8) && HasTrailingBlanksOnly(entry, 8, 11) &&
         HasPairedHighBytes(entry, entry[0] == kFatDeletedMark);
}

}  // namespace

bool IsDirectoryStartSector(const uint8_t* sector, size_t length) {
  return IsDotPairAt(sector, length, 0);
}

bool IsDirectorySector(const uint8_t* sector, size_t length) {
  if (sector == nullptr || length < kFatDirEntrySize) return false;
  for (size_t offset = 0; length - offset >= kFatDirEntrySize; offset += kFatDirEntrySize) {
    const uint8_t* entry = sector + offset;
    if (entry[0] == 0) return offset != 0 && IsZeroFrom(sector, offset, length);
    if (!IsValidFatDirEntry(sector, length, offset)) return false;
    if (IsRepeatingPattern(entry)) return false;
    if (entry[kFatEntryAttributes] == kFatAttrLongName) {
      if (!LongNameLeadsToShortEntry(sector, length, offset)) return false;
    } else if (!IsPlausibleShortEntry(entry)) {
      return false;
    }
  }
  return true;
}

}  // namespace pictorix
