#pragma once
// The four primary entries of an MBR partition table, read from a disk's
// first sector with no I/O: for engines that look for their volumes on a
// whole disk without the platform's table reader.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictorix {

struct MbrPartition {
  uint8_t type = 0;
  uint64_t start = 0;  // first sector, relative to the disk's start (512-byte units of the table)
  uint64_t count = 0;  // sectors
};

// The used primary entries of the table in `sector` (a disk's first sector,
// `length` bytes): a boot flag of 0x00 or 0x80, a type that is neither 0 nor
// an extended (container) type, and a start and a count other than 0. Empty
// when the sector is shorter than 512 bytes or lacks the 0x55 0xAA signature.
std::vector<MbrPartition> MbrPrimaryPartitions(const uint8_t* sector, size_t length);

}  // namespace pictorix
