/*
 * Reads entries of the first FAT through one cached window and steps from cluster to cluster. Open
 * sizes the window and loads its start. ReadEntry turns a cluster number into a byte offset for
 * the FAT type, and reloads the window from that entry's sector when the entry is not wholly
 * inside the valid bytes. NextCluster builds on ReadEntry. ReadEntry refuses to work until Open
 * has bound a source, and Close frees the window.
 */
#include "fat/FatTable.h"

#include <algorithm>

#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix {

int FatTable::Open(SectorSource* source, const FatVolumeLayout& layout, uint64_t fatStart, uint64_t sourceSectors) {
  Close();
  source_ = source;
  layout_ = layout;
  fatStart_ = fatStart;
  sourceSectors_ = sourceSectors;
  // A FAT smaller than 16 MiB is held whole, so one complete first load serves every later entry
  // read.
  const uint64_t windowBytes = std::min<uint64_t>(kWindowBytes, layout_.FatBytes());
  window_.assign(static_cast<size_t>(windowBytes), 0);
  return LoadWindow(0);
}

void FatTable::Close() {
  source_ = nullptr;
  std::vector<uint8_t>().swap(window_);
  windowSector_ = 0;
  windowValidBytes_ = 0;
}

int FatTable::LoadWindow(uint64_t firstFatSector) {
  windowSector_ = firstFatSector;
  windowValidBytes_ = 0;
  const uint32_t sectorSize = layout_.bytesPerSector;
  const uint64_t absolute = fatStart_ + firstFatSector;
  // An index past the FAT, or a start past the source, gives kErrorReadFault with no valid bytes,
  // so the next ReadEntry tries the load again.
  if (firstFatSector >= layout_.sectorsPerFat || absolute >= sourceSectors_) return kErrorReadFault;
  uint64_t count = window_.size() / sectorSize;
  // The count is clipped to the sectors left in the FAT and then to those left on the source, so
  // the last window of a FAT may be shorter than the buffer.
  count = std::min<uint64_t>(count, layout_.sectorsPerFat - firstFatSector);
  count = std::min<uint64_t>(count, sourceSectors_ - absolute);
  uint32_t got = 0;
  int status = source_->ReadSectors(window_.data(), static_cast<uint32_t>(count), absolute, sectorSize, got);
  // Only delivered sectors count as valid. A partial read still succeeds, and an entry beyond the
  // delivered part makes ReadEntry reload from that entry's sector.
  windowValidBytes_ = uint64_t{got} * sectorSize;
  if (got == 0) return status != kSuccess ? status : kErrorReadFault;
  return kSuccess;
}

int FatTable::ReadEntry(uint32_t cluster, uint32_t& value) {
  value = 0;
  if (source_ == nullptr) return kErrorInvalidHandle;
  uint64_t offset = 0;
  uint32_t width = 0;
  switch (layout_.type) {
    // FAT12 packs two entries into three bytes: cluster 5 lies at byte 5 + 2 = 7, and cluster 4 at
    // byte 6.
    case FatType::kFat12: offset = uint64_t{cluster} + cluster / 2; width = 2; break;
    case FatType::kFat16: offset = uint64_t{cluster} * 2; width = 2; break;
    case FatType::kFat32: offset = uint64_t{cluster} * 4; width = 4; break;
  }
  if (offset + width > layout_.FatBytes()) return kErrorInvalidParameter;
  const uint32_t sectorSize = layout_.bytesPerSector;
  uint64_t windowStart = windowSector_ * sectorSize;
  // The entry must lie wholly in the valid bytes; otherwise the window is reloaded from the sector
  // that holds the entry's first byte.
  if (offset < windowStart || offset + width > windowStart + windowValidBytes_) {
    int status = LoadWindow(offset / sectorSize);
    windowStart = windowSector_ * sectorSize;
    if (offset + width > windowStart + windowValidBytes_) return status != kSuccess ? status : kErrorReadFault;
  }
  const uint8_t* at = window_.data() + (offset - windowStart);
  switch (layout_.type) {
    case FatType::kFat12: {
      const uint16_t pair = ReadLe16(at);
      // An odd cluster takes the upper 12 bits of the 16-bit word and an even one the lower 12:
      // for cluster 5, the word at byte 7 is shifted right by 4.
      value = (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF;
      break;
    }
    case FatType::kFat16: value = ReadLe16(at); break;
    case FatType::kFat32: value = ReadLe32(at) & 0x0FFFFFFF; break;
  }
  return kSuccess;
}

int FatTable::NextCluster(uint32_t cluster, uint32_t& next, bool* throughFreeRun) {
  next = 0;
  if (throughFreeRun != nullptr) *throughFreeRun = false;
  uint32_t value = 0;
  int status = ReadEntry(cluster, value);
  if (status != kSuccess) return status;
  // A non-zero entry is followed only as a FAT link; it never falls through to the free-cluster
  // rule.
  if (value != 0) {
    // A value outside the data clusters (bad-cluster mark, 1, damage) ends the chain.
    if (value < layout_.EndOfChain() && layout_.IsDataCluster(value)) next = value;
    return kSuccess;
  }
  // A free cluster: go on into the next one while it is free too.
  if (!layout_.IsDataCluster(cluster + 1)) return kSuccess;
  uint32_t following = 0;
  status = ReadEntry(cluster + 1, following);
  if (status != kSuccess) return status;
  // Example: if clusters 100 and 101 are both free, next is 101 with the flag set; if 101 is
  // allocated, next stays 0 and the run ends at 100.
  if (following == 0) {
    next = cluster + 1;
    if (throughFreeRun != nullptr) *throughFreeRun = true;
  }
  return kSuccess;
}

}  // namespace pictorix
