/*
 * Turns a found record's FILETIME values into Unix instants, display texts and times set on
 * recovered files. The record's sourceKind decides, through RecordTimesAreUtc, whether a value is
 * UTC or local wall-clock time.
 */
#include "engine/RecordTimes.h"

#include <cstdio>
#include <cstdlib>

#include "engine/FileCategory.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/LocalTime.h"
#include "platform/Status.h"

namespace pictorix {

// Only the quick and deep NTFS and exFAT kinds count as UTC. Every other kind, FAT and carved
// included, is taken as local time.
bool RecordTimesAreUtc(const FoundFileRecord& record) {
  return record.sourceKind == kSourceQuickNtfs || record.sourceKind == kSourceDeepNtfs ||
         record.sourceKind == kSourceQuickExfat || record.sourceKind == kSourceDeepExfat;
}

bool RecordTimeToUnix(const FoundFileRecord& record, uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds) {
  if (fileTime == 0) return false;
  // The plain conversion also supplies the nanoseconds, which a local time keeps; only `seconds`
  // is replaced below.
  UnixFromFileTime(fileTime, seconds, nanoseconds);
  if (RecordTimesAreUtc(record)) return true;
  // A wall-clock time: the calendar fields are what the clock showed.
  return UnixFromLocalCalendar(CalendarFromFileTime(fileTime), seconds);
}

std::string FormatRecordTimeLocal(const FoundFileRecord& record, uint64_t fileTime) {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  ZonedTime zoned;
  if (!RecordTimeToUnix(record, fileTime, seconds, nanoseconds) || !LocalFromUnix(seconds, zoned)) {
    return FormatRecordTime(0);
  }
  const CalendarTime& t = zoned.local;
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %s", t.year, t.month, t.day, t.hour, t.minute,
                t.second, zoned.zone.c_str());
  return text;
}

std::string FormatRecordTimeIso(const FoundFileRecord& record, uint64_t fileTime) {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  ZonedTime zoned;
  if (!RecordTimeToUnix(record, fileTime, seconds, nanoseconds) || !LocalFromUnix(seconds, zoned)) return "";
  const CalendarTime& t = zoned.local;
  const int offset = std::abs(zoned.offsetSeconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, zoned.offsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
  return text;
}

int ApplyRecordTimes(const FoundFileRecord& record, const std::string& path) {
  int64_t modified = 0;
  int64_t modifiedNs = 0;
  if (!RecordTimeToUnix(record, record.lastWrite, modified, modifiedNs)) return kSuccess;
  int64_t accessed = 0;
  int64_t accessedNs = 0;
  // Without a last-access time, both times become the last-write time.
  if (!RecordTimeToUnix(record, record.lastAccess, accessed, accessedNs)) {
    accessed = modified;
    accessedNs = modifiedNs;
  }
  return SetPathTimes(path, accessed, accessedNs, modified, modifiedNs);
}

void FolderTimesAfterContents::Add(const std::string& path, const FoundFileRecord& folder) {
  folders_.emplace_back(path, folder);
}

void FolderTimesAfterContents::Apply() {
  // A failure for one folder is ignored, and the others still get their times. The list is
  // emptied, so a second Apply does nothing.
  for (const auto& [path, folder] : folders_) ApplyRecordTimes(folder, path);
  folders_.clear();
}

}  // namespace pictorix
