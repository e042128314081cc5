#pragma once
// How a whole disk (or an image of one) is laid out: the partitions its
// table describes, each with the file system found at its start, and the
// stretches no partition covers. Scanning a partitioned disk means scanning
// each partition as a volume of its own and carving the stretches between.
#include <cstdint>
#include <string>
#include <vector>

#include "disk/FileSystemDetection.h"
#include "disk/SectorSource.h"
#include "platform/PartitionTable.h"

namespace pictorix {

struct DiskArea {
  bool partition = false;  // a partition of the table; else an unpartitioned stretch
  int number = 0;          // the table's partition number (0 for a stretch)
  uint64_t start = 0;      // first sector, in the disk's own sectors
  uint64_t count = 0;      // sectors
  VolumeKind kind = VolumeKind::kNone;
  std::string fileSystem;  // "FAT32", "FAT", "NTFS", "ext" or "" (none known)
};

struct DiskLayout {
  std::string scheme;  // "dos" or "gpt"
  uint32_t sectorSize = 512;
  uint64_t totalSectors = 0;
  std::vector<DiskArea> partitions;  // by start; extended (container) partitions left out
  std::vector<DiskArea> stretches;   // unpartitioned, by start
};

// The folder a scan shows an area's results in: "Partition 1 (FAT32)",
// "Partition 3" (no known file system), "Unpartitioned space".
std::string DiskAreaName(const DiskArea& area);
inline constexpr const char* kUnpartitionedName = "Unpartitioned space";

// Turns table entries (512-byte units) into the disk's areas: partitions
// clipped to the disk's end (an image cut short) and dropped when they start
// past it, containers left out, and every stretch no partition covers.
// The file systems are not looked at (see ReadDiskLayout).
DiskLayout LayoutFromTable(const PartitionTableInfo& table, uint64_t totalSectors, uint32_t sectorSize);

// Reads the table of the disk or image at `path` (opened as `source`) and
// classifies the start of each partition. False when the target holds a file
// system at its very start (a volume, not a disk) or no partition table.
bool ReadDiskLayout(const std::string& path, SectorSource& source, DiskLayout& layout);

}  // namespace pictorix
