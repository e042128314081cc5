#pragma once
// FAT directory-entry dates and times as FILETIMEs (no time-zone change).
// Both fields are decoded exactly: the creation hundredths byte adds its
// 0..1.99 seconds, and minutes are kept as stored.
#include <cstdint>

#include "engine/FoundFileRecord.h"
#include "fat/format/FatDirectoryEntry.h"

namespace pictorix {

// Creation time with its hundredths byte; 0 when the fields do not decode.
uint64_t FatCreationFileTime(uint16_t date, uint16_t time, uint8_t hundredths);
// Last access: the date at midnight.
uint64_t FatAccessFileTime(uint16_t date);
uint64_t FatWriteFileTime(uint16_t date, uint16_t time);

// The creation, last-access and last-write times of a short entry into a
// found file's record.
void SetFatEntryTimes(const FatDirEntryView& entry, FoundFileRecord& record);

}  // namespace pictorix
