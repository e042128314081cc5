/*
 * Reads whole sectors of a FAT volume, but only when the run lies inside both the partition and
 * the source.
 */
#include "fat/FatVolume.h"

#include "platform/Status.h"

namespace pictorix {

int FatVolume::ReadAbsolute(uint64_t start, uint32_t count, std::vector<uint8_t>& buffer, uint32_t& got) {
  got = 0;
  const uint32_t sectorSize = layout.bytesPerSector;
  const uint64_t partitionEnd = partitionStart + partitionSectors;
  // Counts are compared with the room left instead of adding start and count, so no sum can
  // overflow.
  if (count == 0 || start < partitionStart || start >= partitionEnd || count > partitionEnd - start ||
      start >= sourceSectors || count > sourceSectors - start) {
    return kErrorInvalidParameter;
  }
  buffer.resize(size_t{count} * sectorSize);
  int status = source.ReadSectors(buffer.data(), count, start, sectorSize, got);
  if (status == kSuccess && got < count) status = kErrorReadFault;
  return status;
}

}  // namespace pictorix
