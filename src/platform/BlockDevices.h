#pragma once
// What the kernel tells about disks and partitions (sysfs) and what is on
// them (libblkid). Sizes and starts are in 512-byte units, as sysfs gives them.
#include <cstdint>
#include <string>
#include <vector>

namespace pictorix {

struct PartitionInfo {
  std::string name;        // kernel name, e.g. "sdb1"
  int number = -1;         // partition number
  uint64_t start512 = 0;   // first sector, 512-byte units
  uint64_t size512 = 0;    // length, 512-byte units
};

struct DiskInfo {
  std::string name;                 // kernel name, e.g. "sdb"
  int driveNumber = -1;             // position in the drive order
  uint64_t size512 = 0;             // length, 512-byte units
  uint32_t logicalSectorSize = 512;
  bool removable = false;           // removable medium, USB or card reader
  std::vector<PartitionInfo> partitions;  // by start
};

// The whole disks in drive-number order with their partitions, read from
// `sysRoot` (normally "/sys"; tests pass a folder of their own).
std::vector<DiskInfo> ReadDisks(const std::string& sysRoot = "/sys");

struct FileSystemInfo {
  std::string type;     // blkid TYPE: "vfat", "ntfs", "ext4", "exfat", ...
  std::string version;  // blkid VERSION: "FAT32", "FAT16", ...
  std::string label;
  std::string partitionType;  // MBR type byte as "0x7", or a GPT type GUID
};

// Probes the device for a file system; false when it cannot be read or
// holds none that blkid knows.
bool ProbeFileSystem(const std::string& devicePath, FileSystemInfo& info);

// Device number (st_rdev) of "/dev/<name>", 0 when unknown.
uint64_t DeviceNumberOfName(const std::string& name);

}  // namespace pictorix
