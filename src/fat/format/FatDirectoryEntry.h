#pragma once
// The 32-byte FAT directory entry: field offsets, date and time decoding, the
// long-name checksum, and the validity test that tells a plausible entry from
// the bytes of a damaged or foreign sector. Pure functions over the bytes;
// shared by the quick and deep FAT engines and by the carver, which stops a
// carved file at a directory sector.
#include <cstddef>
#include <cstdint>

#include "platform/FileTime.h"
#include "platform/LittleEndian.h"

namespace pictorix {

inline constexpr size_t kFatDirEntrySize = 32;

inline constexpr uint8_t kFatAttrReadOnly = 0x01;
inline constexpr uint8_t kFatAttrVolumeLabel = 0x08;
inline constexpr uint8_t kFatAttrDirectory = 0x10;
inline constexpr uint8_t kFatAttrArchive = 0x20;
inline constexpr uint8_t kFatAttrLongName = 0x0F;
inline constexpr uint8_t kFatDeletedMark = 0xE5;

// Field offsets inside an entry.
inline constexpr size_t kFatEntryShortName = 0;  // 11 bytes: 8 of name, 3 of extension
inline constexpr size_t kFatEntryAttributes = 11;
inline constexpr size_t kFatEntryLongNameChecksum = 13;
inline constexpr size_t kFatEntryCreationHundredths = 13;  // short entries; 0..199
inline constexpr size_t kFatEntryCreationTime = 14;
inline constexpr size_t kFatEntryCreationDate = 16;
inline constexpr size_t kFatEntryLastAccessDate = 18;
inline constexpr size_t kFatEntryClusterHigh = 20;
inline constexpr size_t kFatEntryWriteTime = 22;
inline constexpr size_t kFatEntryWriteDate = 24;
inline constexpr size_t kFatEntryClusterLow = 26;
inline constexpr size_t kFatEntrySize = 28;

// One directory entry, decoded where it lies: the fields by name instead of
// offsets. `entry` must hold kFatDirEntrySize bytes and outlive the view.
class FatDirEntryView {
 public:
  explicit FatDirEntryView(const uint8_t* entry) : entry_(entry) {}

  const uint8_t* Bytes() const { return entry_; }
  const uint8_t* ShortName() const { return entry_ + kFatEntryShortName; }
  uint8_t FirstByte() const { return entry_[0]; }
  bool IsDeleted() const { return entry_[0] == kFatDeletedMark; }
  uint8_t Attributes() const { return entry_[kFatEntryAttributes]; }
  bool IsLongName() const { return Attributes() == kFatAttrLongName; }
  bool IsDirectory() const { return (Attributes() & kFatAttrDirectory) != 0; }
  bool IsVolumeLabel() const { return Attributes() == kFatAttrVolumeLabel; }
  bool IsArchive() const { return (Attributes() & kFatAttrArchive) != 0; }
  // Long-name pieces carry the checksum of their short entry's name here.
  uint8_t LongNameChecksum() const { return entry_[kFatEntryLongNameChecksum]; }

  uint16_t ClusterLow() const { return ReadLe16(entry_ + kFatEntryClusterLow); }
  // Always 0 on FAT12/16; a deleted FAT32 entry may have lost it.
  uint16_t ClusterHigh() const { return ReadLe16(entry_ + kFatEntryClusterHigh); }
  uint32_t Cluster() const { return (uint32_t{ClusterHigh()} << 16) | ClusterLow(); }
  uint32_t Size() const { return ReadLe32(entry_ + kFatEntrySize); }

  uint16_t CreationDate() const { return ReadLe16(entry_ + kFatEntryCreationDate); }
  uint16_t CreationTime() const { return ReadLe16(entry_ + kFatEntryCreationTime); }
  uint8_t CreationHundredths() const { return entry_[kFatEntryCreationHundredths]; }
  uint16_t LastAccessDate() const { return ReadLe16(entry_ + kFatEntryLastAccessDate); }
  uint16_t WriteDate() const { return ReadLe16(entry_ + kFatEntryWriteDate); }
  uint16_t WriteTime() const { return ReadLe16(entry_ + kFatEntryWriteTime); }

 private:
  const uint8_t* entry_;
};

// A FAT date (day bits 0-4, month 5-8, year-1980 9-15) and time (seconds/2
// bits 0-4, minutes 5-10, hours 11-15) as calendar fields. False when a field
// is out of range (month 0, February 30, minute 60, ...); `out` is then
// unspecified.
bool DecodeFatDateTime(uint16_t date, uint16_t time, CalendarTime& out);

// The checksum that long-name entries carry of their short entry's 11 name
// bytes.
uint8_t FatShortNameChecksum(const uint8_t* shortName);

// The entry at `offset` is a "." directory entry of size 0 and is directly
// followed, inside the buffer, by a ".." directory entry of size 0: the
// first two entries of every subdirectory.
bool IsDotPairAt(const uint8_t* buffer, size_t length, size_t offset);

// The entry at `offset` (a multiple of 32, with the whole entry inside
// `length`) is plausible. Accepted at once: the "." entry of a dot pair
// (IsDotPairAt). Any other entry must satisfy every rule of a well-formed entry:
// sizes, attribute combinations, timestamps of live files between 1990 and
// 2050, legal short-name bytes and long-name sequence numbers. An entry that
// does not fit the buffer is not valid.
bool IsValidFatDirEntry(const uint8_t* buffer, size_t length, size_t offset);

}  // namespace pictorix
