#pragma once
// Writing found records out, the same for every engine: a file to a
// destination, a folder with everything below it, and the preview (a
// temporary file for photos, audio and video, else the first bytes into the
// caller's buffer). An engine supplies only how to read a record's data (a
// RecordReader) and, for folders, how to list one (a FolderLister).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/FoundTree.h"
#include "engine/IFileRecoveryParse.h"

namespace pictorix {

// How an engine reads the data of its found records.
class RecordReader {
 public:
  virtual ~RecordReader() = default;
  // Starts on `record`, to deliver its first `limit` bytes (all of them when
  // it is smaller). 0, or why the record cannot be read.
  [[nodiscard]] virtual int Open(const FoundFileRecord& record, uint64_t limit) = 0;
  // Bytes that Open set out to deliver.
  virtual uint64_t Total() const = 0;
  virtual bool Done() const = 0;
  // The next piece of the data, in order, never past Total(); 0 or the
  // failure that ends the data early.
  [[nodiscard]] virtual int ReadNext(const uint8_t*& data, size_t& length) = 0;
};

// Percent of `total` that `done` is; 100 when there is nothing to do.
int ProgressPercent(uint64_t done, uint64_t total);

// Writes the data of the file `record` to `path` (created, or emptied when it
// exists), calling `callback` with `shownPath` as the data arrive and once
// more at the end with percent 100 and a failure's status (an empty file
// gets no call). 0, the read or write failure, or the callback's non-zero
// answer.
[[nodiscard]] int WriteRecordFile(RecordReader& reader, const FoundFileRecord& record, const std::string& path,
                                  const std::string& shownPath, ExtractProgressCallback callback, void* context);

// An engine's Recover: a file record is written to `destination` (its folder
// created first); a folder record becomes the folder `destination` with
// everything listed below it, its own records listed at `childLevel`.
// Inside a folder, names from the disk become safe, numbered path components
// (nothing is written outside `destination`, nothing is overwritten), and
// each file is written under a temporary name and takes its real one only
// when whole. kUserCancel stops at once; a full or read-only destination
// stops the folder with that status; other failures (a file that cannot be
// read or written, a subfolder that cannot be created, a folder whose
// contents cannot be listed) are kept, the rest is written, and the last
// failure is returned, so a folder that is not whole never reports success.
[[nodiscard]] int ExtractRecord(RecordReader& reader, const FolderLister& list, const FoundFileRecord& record,
                                const std::string& destination, int childLevel, ExtractProgressCallback callback,
                                void* context);

// An engine's ExtractForPreview (see IFileRecoveryParse): photos, audio and
// video to "tmp.jpg" / "tmp.avi" in the scan-log folder (kErrorFilenameTooLong
// when that path is longer than the platform opens), anything else into
// `buffer`, at most `byteCount` bytes (in/out).
[[nodiscard]] int ExtractRecordForPreview(RecordReader& reader, const FoundFileRecord& record, std::string& filePath,
                                          uint8_t* buffer, uint32_t& byteCount, PreviewProgressCallback callback,
                                          void* context);

// What an engine that cannot read at all (its target failed to open) gives
// for a preview: nothing, and `status`.
int PreviewRefused(std::string& filePath, uint32_t& byteCount, int status);

}  // namespace pictorix
