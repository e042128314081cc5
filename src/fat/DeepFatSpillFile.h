#pragma once
// Fixed-size records that the deep FAT scan must keep until the end of the
// sweep (copies of directory sectors it could not place yet, files and
// folders waiting for a geometry, folder records) live in a hidden scratch
// file beside the scan log instead of in memory, so that memory stays flat
// on targets of any size. The file is deleted when the object is closed,
// unless it was opened to be kept (OpenKept): a scan that is continued later
// finds such a file again in its job folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/PlatformFile.h"

namespace pictorix {

class DeepFatSpillFile {
 public:
  DeepFatSpillFile() = default;
  ~DeepFatSpillFile() { Close(); }
  DeepFatSpillFile(const DeepFatSpillFile&) = delete;
  DeepFatSpillFile& operator=(const DeepFatSpillFile&) = delete;

  // Creates (or empties) the file at `path` for records of `recordSize` bytes.
  int Open(const std::string& path, size_t recordSize);
  // Opens the file at `path` (created when missing) with what it holds:
  // Count() is the number of whole records in it. Close leaves the file.
  int OpenKept(const std::string& path, size_t recordSize);
  // Records from `count` on are forgotten; appends overwrite them.
  void KeepFirst(uint32_t count);
  // Closes the file; deletes it unless it was opened to be kept.
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  uint32_t Count() const { return count_; }

  // Appends one record; `slot` is its index.
  int Append(const void* record, uint32_t& slot);
  int Read(uint32_t slot, void* record) const;
  int Write(uint32_t slot, const void* record);

 private:
  PlatformFile file_;
  std::string path_;
  size_t recordSize_ = 0;
  uint32_t count_ = 0;
  bool kept_ = false;
};

}  // namespace pictorix
