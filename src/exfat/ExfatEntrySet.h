#pragma once
// exFAT directory entry sets: a file entry (0x85, deleted 0x05) followed by
// its stream extension (0xC0 / 0x40) and file name entries (0xC1 / 0x41).
// A set is taken only whole and with its set checksum right; the name hash
// is checked too when an up-case table is given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pictorix {

inline constexpr size_t kExfatEntryBytes = 32;
inline constexpr uint8_t kExfatTypeInUse = 0x80;
inline constexpr uint8_t kExfatFileEntry = 0x85;
inline constexpr uint8_t kExfatStreamEntry = 0xC0;
inline constexpr uint8_t kExfatNameEntry = 0xC1;
inline constexpr uint8_t kExfatBitmapEntry = 0x81;
inline constexpr uint8_t kExfatUpcaseEntry = 0x82;
inline constexpr uint16_t kExfatAttrDirectory = 0x10;
// Stream extension flags: bit 1 says the clusters follow each other and the
// FAT holds no chain for them.
inline constexpr uint8_t kExfatNoFatChain = 0x02;

struct ExfatEntrySet {
  bool deleted = false;       // the file entry's in-use bit is clear
  uint16_t attributes = 0;
  uint64_t created = 0;       // FILETIME (UTC when the entry gives its offset)
  uint64_t lastWrite = 0;
  uint64_t lastAccess = 0;
  uint8_t streamFlags = 0;
  uint64_t dataLength = 0;
  uint64_t validDataLength = 0;
  uint32_t firstCluster = 0;
  std::string name;           // UTF-8
  uint32_t entryCount = 0;    // entries of the set, file entry included
  size_t streamOffset = 0;    // byte offset of the stream extension from the file entry

  bool IsDirectory() const { return (attributes & kExfatAttrDirectory) != 0; }
  bool NoFatChain() const { return (streamFlags & kExfatNoFatChain) != 0; }
};

// The set checksum over `count` entries at `entries`; the in-use bit of every
// type byte is counted as set, so a deleted set checks as it did when live.
uint16_t ExfatSetChecksum(const uint8_t* entries, size_t count);
// The name hash of `name` (UTF-16 units) after up-casing through `upcase`
// (65536 entries; empty: the units are taken as they are).
uint16_t ExfatNameHash(const std::u16string& name, const std::vector<uint16_t>& upcase);

// Reads the entry set that begins at `entries` (`available` bytes, from a
// file entry on). `deleted` selects which form is looked for. False when
// the bytes do not hold a whole, consistent set. `upcase` may be empty.
bool ParseExfatEntrySet(const uint8_t* entries, size_t available, bool deleted, const std::vector<uint16_t>& upcase,
                        ExfatEntrySet& set);

// An exFAT timestamp with its 10 ms increment and UTC offset byte as a
// FILETIME; 0 when the fields do not decode.
uint64_t ExfatFileTime(uint32_t timestamp, uint8_t tenMilliseconds, uint8_t utcOffset);

}  // namespace pictorix
