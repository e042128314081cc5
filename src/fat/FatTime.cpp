/*
 * Turns the packed date and time fields of a FAT directory entry into FILETIME values and stores
 * all three in a found-file record. Each converter decodes with DecodeFatDateTime first and gives
 * 0 when the fields are no valid calendar time or the conversion yields 0.
 */
#include "fat/FatTime.h"

#include "fat/format/FatDirectoryEntry.h"
#include "platform/FileTime.h"

namespace pictorix {

uint64_t FatCreationFileTime(uint16_t date, uint16_t time, uint8_t hundredths) {
  CalendarTime calendar;
  if (!DecodeFatDateTime(date, time, calendar)) return 0;
  uint64_t fileTime = FileTimeFromCalendar(calendar);
  if (fileTime == 0) return 0;
  // Hundredths above 199 are ignored; a value of 150 adds 15,000,000 units, which is 1.5 seconds.
  if (hundredths <= 199) fileTime += uint64_t{hundredths} * 100'000;  // 100 ns units
  return fileTime;
}

uint64_t FatAccessFileTime(uint16_t date) {
  CalendarTime calendar;
  if (!DecodeFatDateTime(date, 0, calendar)) return 0;
  return FileTimeFromCalendar(calendar);
}

uint64_t FatWriteFileTime(uint16_t date, uint16_t time) {
  CalendarTime calendar;
  if (!DecodeFatDateTime(date, time, calendar)) return 0;
  return FileTimeFromCalendar(calendar);
}

void SetFatEntryTimes(const FatDirEntryView& entry, FoundFileRecord& record) {
  record.created = FatCreationFileTime(entry.CreationDate(), entry.CreationTime(), entry.CreationHundredths());
  record.lastAccess = FatAccessFileTime(entry.LastAccessDate());
  record.lastWrite = FatWriteFileTime(entry.WriteDate(), entry.WriteTime());
}

}  // namespace pictorix
