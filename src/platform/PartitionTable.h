#pragma once
// The partition table of a disk or disk image, read by libblkid itself
// (MBR with its extended and logical partitions, GPT), whatever the kernel
// made of it: a loop device attached without partition scanning, or an
// image file, has a table the kernel never shows.
#include <cstdint>
#include <string>
#include <vector>

namespace pictorix {

struct TableEntry {
  int number = 0;          // as the table numbers it: 1-4 primary, 5... logical (MBR); 1... (GPT)
  uint64_t start512 = 0;   // first sector, 512-byte units (libblkid's unit whatever the device's)
  uint64_t size512 = 0;    // length, 512-byte units
  std::string type;        // MBR type byte as "0x7", or the GPT type GUID
  std::string name;        // GPT partition name ("" on MBR)
  bool container = false;  // an MBR extended partition: it holds the logical ones, no file system
};

struct PartitionTableInfo {
  std::string scheme;  // "dos" or "gpt"
  std::vector<TableEntry> entries;  // in table order
};

// Reads the partition table at the start of the disk or image at `path`.
// False when it cannot be read or holds no table that libblkid knows.
bool ReadPartitionTable(const std::string& path, PartitionTableInfo& table);

}  // namespace pictorix
