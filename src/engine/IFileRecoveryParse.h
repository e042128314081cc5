#pragma once
// The one contract through which the application drives every recovery
// engine: open a target, scan it into a scan log, query the found records,
// write files out.
//
// Results: an operation returns kSuccess (0) or a status code of
// platform/Status.h. A callback's non-zero answer stops the operation and is
// returned unchanged (kUserCancel when the user cancelled). Two operations
// report that they ran instead: SearchByExtensions and NextFreeRange return
// kStatusRan (1), which is no error. GetRecordCount returns a count.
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

// The bodies given here serve engines that do not support an operation:
// they answer kSuccess with an empty result, except where said otherwise.
class IFileRecoveryParse {
 public:
  virtual ~IFileRecoveryParse() = default;

  // Opens an image file as the target; the partition starts at sector 0.
  // 0, or the failure to open or to recognise the target.
  virtual int OpenImage(const std::string& imagePath, char16_t driveLetter);
  // Opens drive `driveNumber` and remembers the partition. 0, or the
  // failure to open or to recognise the partition.
  virtual int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                            char16_t driveLetter) = 0;
  // Keeps the progress callbacks for Scan and Recover; always 0.
  virtual int SetCallbacks(ScanProgressCallback scanCallback, ExtractProgressCallback extractCallback,
                           void* context, int share);
  // An empty name runs a new scan; a name loads that earlier scan log
  // (kErrorFileNotFound when there is none). 0, kUserCancel (what was found
  // so far is kept), or the failure of the scan or of its log.
  virtual int Scan(const std::string& logName);
  // Records linked under the folder `record` (or the root when null, level
  // 0). 0, or the failure to read the scan log.
  virtual int ListChildren(const FoundFileRecord* record, int level, RecordList& out);
  // Files below the folder `record`, all levels. 0, or the read failure.
  virtual int CountFiles(const FoundFileRecord* record, int level, int& count);
  // Records in the scan log (a count, not a status).
  virtual uint64_t GetRecordCount();
  // Folder path of a record from the root, each component followed by "/".
  // 0, or the read failure.
  virtual int GetFullPath(const FoundFileRecord& record, std::string& path);
  // Writes a file, or a folder with everything below it, under `destination`.
  // rootDepth: CountPathSeparators of the folder the user chose. 0,
  // kUserCancel, or the first failure (reading the medium, writing the copy).
  virtual int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth);
  // From `start` (in/out), the next run of unallocated sectors; length 0
  // when none is left. kStatusRan from an engine that keeps an allocation
  // map, also at the end (the list is empty until LoadVolumeBitmap
  // succeeded); 0, with length 0, from one that keeps none.
  virtual int NextFreeRange(uint64_t& start, uint64_t& length);
  // The callback of SearchByExtensions. 0; kErrorInvalidParameter from an
  // engine without a scan log yet (the callback is kept for the next log).
  virtual int SetSearchCallback(SearchProgressCallback callback, void* context);
  // Visible files whose extension occurs in `pattern` ("*.jpg|*.png").
  // kStatusRan when the search ran, also when the search callback stopped
  // it early; 0 when there was nothing to search (no scan log, or its
  // record file could not be read).
  virtual int SearchByExtensions(const std::string& pattern, RecordList& out);
  // Reads the volume's allocation map for NextFreeRange. 0; the failure to
  // read it; kErrorNotSupported from an engine that has no map (its deep
  // scan sweeps the whole target).
  virtual int LoadVolumeBitmap();
  // Photos, audio and video go to "tmp.jpg" / "tmp.avi" in the scan-log folder
  // (path returned in `filePath`); other files into `buffer`, up to `byteCount`
  // bytes (in/out). 0, kUserCancel, or the read failure.
  virtual int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer,
                                uint32_t& byteCount, PreviewProgressCallback callback, void* context);
};

// Number of "\" and "/" characters in `path`.
int CountPathSeparators(const std::string& path);

}  // namespace pictorix
