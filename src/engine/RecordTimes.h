#pragma once
// The times of a found record as instants, texts and file times.
//
// The record keeps three FILETIMEs and no zone (its layout is fixed); the
// zone follows from where the record was found, by this convention:
// - NTFS records (quick and deep): UTC, as NTFS keeps its times.
// - exFAT records: UTC (the entry's own offset from UTC is applied when read).
// - FAT records (quick and deep): the local wall-clock time of whatever
//   wrote the entry; FAT keeps no zone, so it is read in this machine's
//   zone, as Windows does.
// - Carved records: no times (0).
// A time of 0 is no time.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/FoundFileRecord.h"

namespace pictorix {

// Whether the record's times are UTC (else local wall-clock times).
bool RecordTimesAreUtc(const FoundFileRecord& record);

// The instant of one of the record's times (seconds and nanoseconds since
// 1970, UTC); false for no time or a local time that does not convert.
bool RecordTimeToUnix(const FoundFileRecord& record, uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds);

// One of the record's times in this machine's local time with the zone:
// "2019-05-04 10:20:30 CEST"; FormatRecordTime(0)'s text for no time.
std::string FormatRecordTimeLocal(const FoundFileRecord& record, uint64_t fileTime);
// The same in ISO 8601 with the offset: "2019-05-04T10:20:30+02:00"; "" for
// no time.
std::string FormatRecordTimeIso(const FoundFileRecord& record, uint64_t fileTime);

// Gives the file or folder at `path` the record's last-write time as its
// modification time and its last-access time (the last-write time when
// there is none) as its access time. Nothing is changed when the record has
// no last-write time. Returns 0 or the failure.
int ApplyRecordTimes(const FoundFileRecord& record, const std::string& path);

// Recovered folders whose times are set once everything inside them is
// written (each file written into a folder would change its time again).
class FolderTimesAfterContents {
 public:
  void Add(const std::string& path, const FoundFileRecord& folder);
  void Apply();

 private:
  std::vector<std::pair<std::string, FoundFileRecord>> folders_;
};

}  // namespace pictorix
