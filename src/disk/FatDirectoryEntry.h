#pragma once
// The 32-byte FAT directory entry: field offsets, date and time decoding, the
// long-name checksum, and the validity test that tells a plausible entry from
// the bytes of a damaged or foreign sector. Pure functions over the bytes;
// shared by the quick and deep FAT engines and by the carver, which stops a
// carved file at a directory sector.
#include <cstddef>
#include <cstdint>

#include "platform/FileTime.h"

namespace pictorix {

inline constexpr size_t kFatDirEntrySize = 32;

inline constexpr uint8_t kFatAttrReadOnly = 0x01;
inline constexpr uint8_t kFatAttrVolumeLabel = 0x08;
inline constexpr uint8_t kFatAttrDirectory = 0x10;
inline constexpr uint8_t kFatAttrArchive = 0x20;
inline constexpr uint8_t kFatAttrLongName = 0x0F;
inline constexpr uint8_t kFatDeletedMark = 0xE5;

// Field offsets inside an entry.
inline constexpr size_t kFatEntryAttributes = 11;
inline constexpr size_t kFatEntryLongNameChecksum = 13;
inline constexpr size_t kFatEntryCreationTime = 14;
inline constexpr size_t kFatEntryCreationDate = 16;
inline constexpr size_t kFatEntryLastAccessDate = 18;
inline constexpr size_t kFatEntryClusterHigh = 20;
inline constexpr size_t kFatEntryWriteTime = 22;
inline constexpr size_t kFatEntryWriteDate = 24;
inline constexpr size_t kFatEntryClusterLow = 26;
inline constexpr size_t kFatEntrySize = 28;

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
