#pragma once
// How the carver reads a carved file's data for the shared extraction
// (engine/Extraction.h): its size in bytes from its first sector on, in
// blocks of 64 KiB.
#include <cstdint>
#include <vector>

#include "disk/SectorSource.h"
#include "engine/Extraction.h"

namespace pictorix {

class CarvedRecordReader final : public RecordReader {
 public:
  CarvedRecordReader(SectorSource& source, uint32_t sectorSize) : source_(source), sectorSize_(sectorSize) {}

  // kErrorInvalidParameter for a sector size the carver does not use.
  int Open(const FoundFileRecord& record, uint64_t limit) override;
  uint64_t Total() const override { return total_; }
  bool Done() const override { return delivered_ >= total_; }
  // kErrorReadFault when no sector of the next block arrives.
  int ReadNext(const uint8_t*& data, size_t& length) override;

 private:
  SectorSource& source_;
  uint32_t sectorSize_;
  std::vector<uint8_t> block_;
  uint64_t sector_ = 0;
  uint64_t total_ = 0;
  uint64_t delivered_ = 0;
};

}  // namespace pictorix
