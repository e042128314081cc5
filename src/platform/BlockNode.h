#pragma once
// One block device as sysfs describes it: the whole disk it belongs to, its
// stretch of that disk, the file behind a loop device, and the serial number
// the system knows for the disk.
#include <cstdint>
#include <string>

namespace pictorix {

struct BlockNode {
  uint64_t device = 0;   // st_rdev of the node itself
  uint64_t disk = 0;     // st_rdev of its whole disk (== device for a disk)
  std::string diskName;  // kernel name of the whole disk, e.g. "sdb", "loop3"
  uint64_t start512 = 0; // first sector on the disk, 512-byte units
  uint64_t size512 = 0;  // length, 512-byte units
};

// false when sysfs has no block device of that number.
bool DescribeBlockNode(uint64_t device, BlockNode& node);

// The file a loop disk reads from ("" when `diskName` is not an attached loop).
std::string LoopBackingFile(const std::string& diskName);

// Where in that file a loop disk starts, in bytes (0 when it is no loop).
uint64_t LoopOffsetBytes(const std::string& diskName);

// The serial number of the disk that holds `device`, as udev or sysfs give
// it (udev ID_SERIAL, else the device's serial, wwid or, for SD cards, CID);
// "" when the system gives none.
std::string DiskSerialOf(uint64_t device);

}  // namespace pictorix
