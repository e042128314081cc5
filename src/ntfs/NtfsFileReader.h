#pragma once
// Reads a found file's data from its MFT record as the disk holds it now:
// resident data from the record itself, non-resident data run by run in
// chunks of at most 64 KiB, sparse runs as zeros, cut to the file's size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/FoundFileRecord.h"
#include "ntfs/DataRuns.h"
#include "ntfs/NtfsVolume.h"

namespace pictorix::ntfs {

class NtfsFileReader {
 public:
  static constexpr size_t kChunkBytes = 64 * 1024;

  explicit NtfsFileReader(const NtfsVolume& volume) : volume_(volume) {}

  // Reads the record at the found record's entry sector and locates its
  // unnamed $DATA; `size` is how many bytes to deliver (the found size).
  // 0; kStatusNoFileSignature when the sector holds no FILE record;
  // kErrorInvalidData for a damaged record (bad fix-up); kStatusNoAttribute
  // without $DATA; or the read error.
  int Open(const FoundFileRecord& record, uint64_t size);
  bool IsResident() const { return resident_; }
  uint64_t Total() const { return total_; }
  uint64_t Delivered() const { return delivered_; }
  bool Done() const { return delivered_ >= total_; }

  // The next piece of the file (at most 64 KiB, never past Total()). At the
  // end of the runs before Total(), or at a run that leaves the volume or
  // follows damage in the run list, kErrorInvalidData; a failed read gives
  // its error (kErrorReadFault when nothing arrived).
  int ReadNext(const uint8_t*& data, size_t& length);

 private:
  const NtfsVolume& volume_;
  bool resident_ = false;
  std::vector<uint8_t> residentBytes_;
  std::vector<ClusterRun> runs_;
  int runStatus_ = 0;  // what ends the runs early (damage), 0 when they are whole
  uint64_t total_ = 0;
  uint64_t delivered_ = 0;
  size_t runIndex_ = 0;
  uint64_t doneInRun_ = 0;  // bytes of the current run already delivered
  std::vector<uint8_t> chunk_;
};

}  // namespace pictorix::ntfs
