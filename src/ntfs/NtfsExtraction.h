#pragma once
// How the NTFS engines read a found file's data for the shared extraction
// (engine/Extraction.h), and where a found folder's records are listed.
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/Extraction.h"
#include "engine/ScanLogStore.h"
#include "ntfs/NtfsFileReader.h"
#include "ntfs/NtfsVolume.h"

namespace pictorix::ntfs {

// The volume that holds a found file: 0 with `volume` set, or the failure
// that reading this file then returns.
using VolumeOfRecord = std::function<int(const FoundFileRecord& record, const NtfsVolume*& volume)>;

// Reads a file's data from its MFT record as the disk holds it now: resident
// data whole, other data run by run (NtfsFileReader).
class NtfsRecordReader final : public RecordReader {
 public:
  explicit NtfsRecordReader(const NtfsVolume& volume);
  // For an engine whose found files may lie on different volumes.
  explicit NtfsRecordReader(VolumeOfRecord volumeOf) : volumeOf_(std::move(volumeOf)) {}

  // 0; kStatusNoFileSignature when the record is gone; kErrorInvalidData for
  // a damaged record; kStatusNoAttribute without data; or the read error.
  int Open(const FoundFileRecord& record, uint64_t limit) override;
  uint64_t Total() const override { return reader_ ? reader_->Total() : 0; }
  bool Done() const override { return !reader_ || reader_->Done(); }
  // kErrorInvalidData where the run list is damaged (what was read before
  // stays delivered), or the read error.
  int ReadNext(const uint8_t*& data, size_t& length) override;

 private:
  VolumeOfRecord volumeOf_;
  std::optional<NtfsFileReader> reader_;
};

// The listing of the scan log `store` that a folder recovery walks.
FolderLister LogLister(ScanLogStore& store);

// The level at which a found folder's children are linked, from the
// folder's own link in the log (one below it); -1 when the log does not
// link the folder.
int ChildLevelInLog(const ScanLogStore& store, const FoundFileRecord& folder);

// An NTFS engine's Recover over `reader` and the scan log `store`: a found
// folder's records are listed one level below the folder's own link, which
// holds wherever in the tree the folder is; the destination's depth
// (rootDepth as for Recover) is only a fallback for a folder the log does not
// link. A folder needs the log (kErrorInvalidParameter without one).
int RecoverNtfsRecord(RecordReader& reader, ScanLogStore* store, const FoundFileRecord& record,
                      const std::string& destination, int rootDepth, ExtractProgressCallback callback, void* context);

}  // namespace pictorix::ntfs
