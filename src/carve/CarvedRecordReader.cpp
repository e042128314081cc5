/*
 * Implements the record reader for carved files. Open fixes the start sector and the byte total,
 * which is the record's size capped by the limit. Each ReadNext then delivers the next block of up
 * to 64 KiB from the source, the last one cut to the bytes left.
 */
#include "carve/CarvedRecordReader.h"

#include <algorithm>

#include "carve/CarveState.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

constexpr size_t kBlockBytes = 65536;

}  // namespace

int CarvedRecordReader::Open(const FoundFileRecord& record, uint64_t limit) {
  total_ = 0;
  delivered_ = 0;
  if (sectorSize_ < CarveState::kMinSectorSize || sectorSize_ > CarveState::kMaxSectorSize) {
    return kErrorInvalidParameter;
  }
  block_.resize(kBlockBytes);
  sector_ = record.entrySector;
  total_ = std::min(uint64_t{record.size}, limit);
  return kSuccess;
}

int CarvedRecordReader::ReadNext(const uint8_t*& data, size_t& length) {
  data = nullptr;
  length = 0;
  // Once everything is delivered, success with a null pointer and zero length marks the end.
  if (Done()) return kSuccess;
  const uint64_t left = total_ - delivered_;
  const uint64_t sectorsLeft = (left + sectorSize_ - 1) / sectorSize_;
  // Example: 512-byte sectors and 70000 bytes left give 137 sectors left, so 128 sectors, one full
  // block, are asked for.
  const auto sectors = static_cast<uint32_t>(std::min<uint64_t>(kBlockBytes / sectorSize_, sectorsLeft));
  uint32_t got = 0;
  // A short read keeps what arrived; the next block starts after it.
  static_cast<void>(source_.ReadSectors(block_.data(), sectors, sector_, sectorSize_, got));
  if (got == 0) return kErrorReadFault;
  length = static_cast<size_t>(std::min<uint64_t>(uint64_t{got} * sectorSize_, left));
  data = block_.data();
  sector_ += got;
  delivered_ += length;
  return kSuccess;
}

}  // namespace pictorix
