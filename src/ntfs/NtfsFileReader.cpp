/*
 * Reads a found file's data from the record at its entry sector. Open clears all state, fixes up
 * and parses that record, and picks its data through ReadFileData. Resident data is kept whole;
 * non-resident data is kept as cluster runs placed on the volume, along with the status of any
 * damage in the run list. ReadNext then hands out pieces in order and advances delivered_ and the
 * position inside the current run. A returned pointer points into residentBytes_ or chunk_, so it
 * holds only until the next ReadNext or Open.
 */
#include "ntfs/NtfsFileReader.h"

#include <algorithm>
#include <cstring>

#include "ntfs/FileAttributes.h"
#include "ntfs/MftRecord.h"
#include "platform/Status.h"

namespace pictorix::ntfs {

int NtfsFileReader::Open(const FoundFileRecord& record, uint64_t size) {
  resident_ = false;
  residentBytes_.clear();
  runs_.clear();
  runStatus_ = kSuccess;
  total_ = delivered_ = 0;
  runIndex_ = 0;
  doneInRun_ = 0;
  std::vector<uint8_t> bytes(volume_.BytesPerRecord());
  int status = volume_.ReadRecordAtSector(record.entrySector, bytes.data());
  if (status != kSuccess) return status;
  // The record's own number decides which extension records belong to it.
  const uint64_t number = static_cast<uint32_t>(record.entryKey);
  FileAttributes attributes(volume_, bytes.data(), bytes.size(), number);
  attributes.Load();
  FileData data;
  status = ReadFileData(attributes, true, data);
  if (status != kSuccess) return status;
  // total_ is set only once the data was found, so a failed Open leaves total_ at 0 and Done()
  // true.
  total_ = size;
  if (data.resident) {
    resident_ = true;
    residentBytes_ = std::move(data.residentBytes);
    // A resident value shorter than the found size ends the file there.
    if (total_ > residentBytes_.size()) runStatus_ = kErrorInvalidData;
    return kSuccess;
  }
  runStatus_ = data.runStatus;
  // Placement damage is kept only when the run list itself was whole, so the first problem found
  // is the one reported; it surfaces only when the runs run out.
  const int placeStatus = PlaceRuns(data.runs, volume_.TotalClusters(), runs_);
  if (runStatus_ == kSuccess) runStatus_ = placeStatus;
  return kSuccess;
}

int NtfsFileReader::ReadNext(const uint8_t*& data, size_t& length) {
  data = nullptr;
  length = 0;
  if (Done()) return kSuccess;
  if (resident_) {
    // With a found size of 500 and a resident value of 300, the first call delivers 300 bytes and
    // the next one returns kErrorInvalidData.
    if (delivered_ >= residentBytes_.size()) return kErrorInvalidData;
    const uint64_t end = std::min<uint64_t>(total_, residentBytes_.size());
    data = residentBytes_.data() + delivered_;
    length = static_cast<size_t>(std::min<uint64_t>(end - delivered_, kChunkBytes));
    delivered_ += length;
    return kSuccess;
  }
  const uint64_t clusterBytes = volume_.BytesPerCluster();
  // Skips runs that are already delivered, zero-length runs included.
  while (runIndex_ < runs_.size() && doneInRun_ >= runs_[runIndex_].length * clusterBytes) {
    ++runIndex_;
    doneInRun_ = 0;
  }
  if (runIndex_ >= runs_.size()) {
    // The runs end before the file does: a damaged or cut run list.
    return runStatus_ != kSuccess ? runStatus_ : kErrorInvalidData;
  }
  const ClusterRun& run = runs_[runIndex_];
  const uint64_t runLeft = run.length * clusterBytes - doneInRun_;
  // With 4096-byte clusters, a 3-cluster run (12288 bytes) not yet started and 5000 bytes left in
  // the file, the piece is 5000.
  const size_t piece = static_cast<size_t>(std::min<uint64_t>({kChunkBytes, runLeft, total_ - delivered_}));
  chunk_.resize(kChunkBytes);
  if (run.IsSparse()) {
    std::memset(chunk_.data(), 0, piece);
  } else {
    // Whole sectors are read even when the file ends inside one.
    const uint64_t sector = volume_.Geometry().bytesPerSector;
    // A 5000-byte piece on 512-byte sectors reads 5120 bytes, never past the run's end; 64 KiB is
    // a multiple of every accepted sector size, so rounding up never overflows chunk_.
    const size_t readBytes =
        static_cast<size_t>(std::min<uint64_t>((piece + sector - 1) / sector * sector, runLeft));
    const int status =
        volume_.ReadBytes(static_cast<uint64_t>(run.lcn) * clusterBytes + doneInRun_, chunk_.data(), readBytes);
    if (status != kSuccess) return status;
  }
  // Positions advance by the piece, not by the rounded read, so the extra sector bytes are read
  // again as the start of the next piece.
  doneInRun_ += piece;
  delivered_ += piece;
  data = chunk_.data();
  length = piece;
  return kSuccess;
}

}  // namespace pictorix::ntfs
