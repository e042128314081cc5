#pragma once
// The one contract through which the application drives every recovery
// engine: open a target, scan it into a scan log, query the found records,
// write files out. Operations return 0 or a status code (platform/Status.h);
// a callback's non-zero answer stops the operation and is returned unchanged.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/FoundFileRecord.h"
#include "platform/Status.h"

namespace pictorix {

// progress: percent; share: SetCallbacks' share, handed back; secondsLeft: -1
// until the first estimate. Quick engines pass 0 for the three counters.
using ScanProgressCallback = int (*)(void* context, int progress, int share, int secondsLeft,
                                     uint64_t doneSectors, uint64_t totalSectors, uint64_t filesFound,
                                     int reserved);
// Called while a file is written and once more at its end with percent 100
// and the file's final status.
using ExtractProgressCallback = int (*)(void* context, int percent, int hundred, int status,
                                        const std::string& destinationPath);
using PreviewProgressCallback = int (*)(void* context, int percent, int status);
using SearchProgressCallback = int (*)(void* context, int percent, int reserved);

using RecordList = std::vector<FoundFileRecord>;

class IFileRecoveryParse {
 public:
  virtual ~IFileRecoveryParse() = default;

  // Opens an image file as the target; the partition starts at sector 0.
  virtual int OpenImage(const std::string& imagePath, char16_t driveLetter);
  // Opens drive `driveNumber` and remembers the partition.
  virtual int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                            char16_t driveLetter) = 0;
  virtual int SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback,
                           void* context, int share);
  // An empty name runs a new scan; a name loads that earlier scan log.
  virtual int Scan(const std::string& logName);
  // Records linked under the folder `record` (or the root when null, level 0).
  virtual int ListChildren(const FoundFileRecord* record, int level, RecordList& out);
  virtual int CountFiles(const FoundFileRecord* record, int level, int& count);
  virtual uint64_t GetRecordCount();
  // Folder path of a record from the root, each component followed by "/".
  virtual int GetFullPath(const FoundFileRecord& record, std::string& path);
  // Writes a file, or a folder with everything below it, under `destination`.
  // rootDepth: CountPathSeparators of the folder the user chose.
  virtual int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth);
  // From `start` (in/out), the next run of unallocated sectors; length 0 when none.
  virtual int NextFreeRange(uint64_t& start, uint64_t& length);
  virtual int SetSearchCallback(SearchProgressCallback callback, void* context);
  virtual int SearchByExtensions(const std::string& pattern, RecordList& out);
  virtual int LoadVolumeBitmap();
  // Photos, audio and video go to "tmp.jpg" / "tmp.avi" in the scan-log folder
  // (path returned in `filePath`); other files into `buffer`, up to `byteCount`
  // bytes (in/out).
  virtual int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                uint32_t& byteCount, PreviewProgressCallback callback, void* context);
};

// Number of "\" and "/" characters in `path`.
int CountPathSeparators(const std::string& path);

}  // namespace pictorix
