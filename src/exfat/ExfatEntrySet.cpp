/*
 * Decodes exFAT directory entry sets from raw 32-byte entries. ParseExfatEntrySet checks the set's
 * size, the in-use bits and the checksum. It then gathers the UTF-16 name from the name entries
 * and, when an up-case table is given, checks its hash against the stream entry before filling an
 * ExfatEntrySet. The checksum and the name hash use the same rotate-right-and-add step.
 * ExfatFileTime turns each packed timestamp, with its 10 ms and UTC offset bytes, into a FILETIME.
 */
#include "exfat/ExfatEntrySet.h"

#include "platform/FileTime.h"
#include "platform/LittleEndian.h"
#include "platform/TextCodec.h"

namespace pictorix {
namespace {

constexpr uint32_t kMinSecondaryCount = 2;   // a stream extension and one name entry
constexpr uint32_t kMaxSecondaryCount = 18;  // 255 name units need 17 name entries
constexpr uint32_t kNameUnitsPerEntry = 15;
// FILETIME counts 100 ns ticks, so one minute is 60 × 10,000,000 ticks.
constexpr uint64_t kFileTimePerMinute = 600'000'000;

// The type byte of a live entry type in the wanted form.
uint8_t TypeFor(uint8_t liveType, bool deleted) {
  // Clearing the in-use bit gives the deleted form; for example, 0x85 becomes 0x05.
  return deleted ? static_cast<uint8_t>(liveType & ~kExfatTypeInUse) : liveType;
}

}  // namespace

uint16_t ExfatSetChecksum(const uint8_t* entries, size_t count) {
  uint16_t checksum = 0;
  // Each step rotates the 16-bit sum right by one bit and adds the next byte; since i runs over
  // all entries, only bytes 2 and 3 of the first entry are skipped.
  for (size_t i = 0; i < count * kExfatEntryBytes; ++i) {
    if (i == 2 || i == 3) continue;  // the checksum field itself
    uint8_t byte = entries[i];
    if (i % kExfatEntryBytes == 0) byte |= kExfatTypeInUse;
    checksum = static_cast<uint16_t>(((checksum & 1) != 0 ? 0x8000 : 0) + (checksum >> 1) + byte);
  }
  return checksum;
}

uint16_t ExfatNameHash(const std::u16string& name, const std::vector<uint16_t>& upcase) {
  uint16_t hash = 0;
  for (char16_t unit : name) {
    // A table of any other size is not indexed, so the unit is hashed as it stands.
    const uint16_t upper = upcase.size() == 65536 ? upcase[unit] : static_cast<uint16_t>(unit);
    // The low byte is hashed first, then the high byte, as the unit lies on disk.
    for (const uint8_t byte : {static_cast<uint8_t>(upper & 0xFF), static_cast<uint8_t>(upper >> 8)}) {
      hash = static_cast<uint16_t>(((hash & 1) != 0 ? 0x8000 : 0) + (hash >> 1) + byte);
    }
  }
  return hash;
}

uint64_t ExfatFileTime(uint32_t timestamp, uint8_t tenMilliseconds, uint8_t utcOffset) {
  CalendarTime calendar;
  // Bits 0-4 hold seconds in 2-second steps, 5-10 minutes, 11-15 hours, 16-20 the day, 21-24 the
  // month and 25-31 years since 1980.
  calendar.second = static_cast<int>(timestamp & 0x1F) * 2;
  calendar.minute = static_cast<int>((timestamp >> 5) & 0x3F);
  calendar.hour = static_cast<int>((timestamp >> 11) & 0x1F);
  calendar.day = static_cast<int>((timestamp >> 16) & 0x1F);
  calendar.month = static_cast<int>((timestamp >> 21) & 0x0F);
  calendar.year = 1980 + static_cast<int>(timestamp >> 25);
  // Day and month are not range-checked here; a zero from FileTimeFromCalendar is passed on as the
  // failure value.
  if (calendar.second > 59 || calendar.minute > 59 || calendar.hour > 23) return 0;
  uint64_t fileTime = FileTimeFromCalendar(calendar);
  if (fileTime == 0) return 0;
  // Up to 199 steps add at most 1.99 s, at 100,000 ticks per step; a larger byte is ignored rather
  // than rejected.
  if (tenMilliseconds <= 199) fileTime += uint64_t{tenMilliseconds} * 100'000;
  if ((utcOffset & 0x80) != 0) {
    // A signed count of 15-minute steps east of UTC: local time minus it is UTC.
    int offset = utcOffset & 0x7F;
    // The low seven bits are two's complement. For example, 0x7C gives 124 - 128 = -4 steps, so
    // the negative shift adds one hour.
    if (offset >= 0x40) offset -= 0x80;
    const int64_t shift = int64_t{offset} * 15 * static_cast<int64_t>(kFileTimePerMinute);
    // A time that would fall before the FILETIME epoch gives 0 instead of wrapping around.
    if (shift > 0 && static_cast<uint64_t>(shift) >= fileTime) return 0;
    fileTime = static_cast<uint64_t>(static_cast<int64_t>(fileTime) - shift);
  }
  return fileTime;
}

bool ParseExfatEntrySet(const uint8_t* entries, size_t available, bool deleted, const std::vector<uint16_t>& upcase,
                        ExfatEntrySet& set) {
  if (entries == nullptr || available < kExfatEntryBytes) return false;
  const uint8_t inUse = deleted ? 0 : kExfatTypeInUse;
  if (entries[0] != TypeFor(kExfatFileEntry, deleted)) return false;
  const uint32_t secondaryCount = entries[1];
  // Fewer than 2 secondaries cannot hold a stream entry and a name; more than 18 exceeds a
  // 255-unit name.
  if (secondaryCount < kMinSecondaryCount || secondaryCount > kMaxSecondaryCount) return false;
  const size_t count = size_t{secondaryCount} + 1;
  // The whole set must lie in the buffer; for example, a secondary count of 3 needs 4 × 32 = 128
  // bytes.
  if (available / kExfatEntryBytes < count) return false;
  for (size_t i = 1; i < count; ++i) {
    // Secondary entries after the names (vendor extensions) are allowed;
    // a primary entry inside the set is not.
    const uint8_t type = entries[i * kExfatEntryBytes];
    // Bit 0x40 marks a secondary entry, and each secondary must share the file entry's in-use
    // state.
    if ((type & 0x40) == 0 || (type & kExfatTypeInUse) != inUse) return false;
  }
  if (ExfatSetChecksum(entries, count) != ReadLe16(entries + 2)) return false;

  const uint8_t* stream = entries + kExfatEntryBytes;
  if (stream[0] != TypeFor(kExfatStreamEntry, deleted)) return false;
  const uint32_t nameLength = stream[3];
  // Rounded up: a 20-unit name needs 2 name entries, and these plus the stream entry must fit
  // within the secondary count.
  const uint32_t nameEntries = (nameLength + kNameUnitsPerEntry - 1) / kNameUnitsPerEntry;
  if (nameLength == 0 || nameEntries + 1 > secondaryCount) return false;
  std::u16string name;
  name.reserve(nameLength);
  for (uint32_t piece = 0; piece < nameEntries; ++piece) {
    const uint8_t* entry = entries + (2 + size_t{piece}) * kExfatEntryBytes;
    if (entry[0] != TypeFor(kExfatNameEntry, deleted)) return false;
    // The last name entry is read only up to nameLength, so its padding units are dropped.
    for (uint32_t unit = 0; unit < kNameUnitsPerEntry && name.size() < nameLength; ++unit) {
      name.push_back(static_cast<char16_t>(ReadLe16(entry + 2 + unit * 2)));
    }
  }
  if (!upcase.empty() && ExfatNameHash(name, upcase) != ReadLe16(stream + 4)) return false;

  ExfatEntrySet parsed;
  parsed.deleted = deleted;
  parsed.attributes = ReadLe16(entries + 4);
  parsed.created = ExfatFileTime(ReadLe32(entries + 8), entries[20], entries[22]);
  parsed.lastWrite = ExfatFileTime(ReadLe32(entries + 12), entries[21], entries[23]);
  // Last access has no 10 ms field, so 0 is passed.
  parsed.lastAccess = ExfatFileTime(ReadLe32(entries + 16), 0, entries[24]);
  parsed.streamFlags = stream[1];
  parsed.validDataLength = ReadLe64(stream + 8);
  parsed.firstCluster = ReadLe32(stream + 20);
  parsed.dataLength = ReadLe64(stream + 24);
  parsed.name = Utf16ToUtf8(name);
  parsed.entryCount = static_cast<uint32_t>(count);
  // In an accepted set the stream entry directly follows the file entry.
  parsed.streamOffset = kExfatEntryBytes;
  set = std::move(parsed);
  return true;
}

}  // namespace pictorix
