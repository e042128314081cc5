/*
 * Keeps fixed-size records by index in a scratch file. Open empties the file, while OpenKept
 * resumes with the whole records it already holds. Append writes at index count_, and Read and
 * Write accept only slots below count_. Close deletes the file unless it was opened kept.
 */
#include "fat/DeepFatSpillFile.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {

int DeepFatSpillFile::Open(const std::string& path, size_t recordSize) {
  Close();
  if (recordSize == 0) return kErrorInvalidParameter;
  int status = file_.Open(path, FileMode::kReadWriteCreate);
  // Truncating makes a file left over from an earlier run start empty, matching count_ of 0.
  if (status == kSuccess) status = file_.Truncate(0);
  if (status != kSuccess) {
    file_.Close();
    return status;
  }
  path_ = path;
  recordSize_ = recordSize;
  return kSuccess;
}

int DeepFatSpillFile::OpenKept(const std::string& path, size_t recordSize) {
  Close();
  if (recordSize == 0) return kErrorInvalidParameter;
  int status = file_.Open(path, FileMode::kReadWriteCreate);
  uint64_t bytes = 0;
  if (status == kSuccess) status = file_.GetSize(bytes);
  if (status != kSuccess) {
    file_.Close();
    return status;
  }
  path_ = path;
  recordSize_ = recordSize;
  kept_ = true;
  // A record cut short (the program stopped while writing it) is overwritten.
  count_ = static_cast<uint32_t>(std::min<uint64_t>(bytes / recordSize, UINT32_MAX));
  return kSuccess;
}

void DeepFatSpillFile::KeepFirst(uint32_t count) { count_ = std::min(count_, count); }

void DeepFatSpillFile::Close() {
  if (file_.IsOpen()) {
    file_.Close();
    // path_ still names the file here because it is cleared only afterwards.
    if (!kept_) RemoveFile(path_);
  }
  path_.clear();
  count_ = 0;
  kept_ = false;
}

int DeepFatSpillFile::Append(const void* record, uint32_t& slot) {
  if (!file_.IsOpen()) return kErrorInvalidHandle;
  // Past this, slot indexes would wrap.
  if (count_ == UINT32_MAX) return kErrorDiskFull;
  int status = file_.WriteAt(uint64_t{count_} * recordSize_, record, recordSize_);
  if (status != kSuccess) return status;
  // count_ grows only after a successful write, so a failed Append leaves Count unchanged.
  slot = count_++;
  return kSuccess;
}

int DeepFatSpillFile::Read(uint32_t slot, void* record) const {
  if (!file_.IsOpen() || slot >= count_) return kErrorInvalidParameter;
  size_t got = 0;
  int status = file_.ReadAt(uint64_t{slot} * recordSize_, record, recordSize_, got);
  // A short read means the file ends before this slot, which is reported as a fault.
  if (status == kSuccess && got != recordSize_) status = kErrorReadFault;
  return status;
}

int DeepFatSpillFile::Write(uint32_t slot, const void* record) {
  if (!file_.IsOpen() || slot >= count_) return kErrorInvalidParameter;
  return file_.WriteAt(uint64_t{slot} * recordSize_, record, recordSize_);
}

}  // namespace pictorix
