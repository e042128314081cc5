#pragma once
// The list of scannable targets: every partition of every disk, every
// stretch of a disk that no partition covers (larger than one cylinder), and
// disks without partitions as a whole.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "disk/DiskLayout.h"
#include "platform/BlockDevices.h"

namespace pictorix {

struct VolumeEntry {
  char16_t driveLetter = u'*';  // no letters on this system: the entry's ordinal
  uint16_t partitionType = 0;   // 7 NTFS, 11 FAT32, 6 FAT, table type otherwise; 0 free stretch
  int32_t driveNumber = -1;
  int32_t partitionNumber = -1;
  uint64_t totalBytes = 0;
  uint64_t usedBytes = 0;
  uint64_t freeBytes = 0;
  uint64_t start = 0;   // first sector on the drive, in the drive's logical sectors
  uint64_t length = 0;  // sectors
  std::string fileSystem;  // "NTFS", "FAT32", "FAT", "ext4", ... ("" unknown)
  std::string devicePath;  // "/dev/sdb1"; the disk's path for stretches and whole disks
  std::string label;
  std::string mountPoint;
  uint32_t sectorSize = 512;
  bool removable = false;
  bool wholeDisk = false;  // a disk without partitions, listed whole
  bool fromTable = false;  // a partition read from the disk's table that the kernel does not show

  bool IsFreeStretch() const { return partitionNumber < 0 && !wholeDisk; }
};

using VolumeList = std::map<int32_t, std::vector<VolumeEntry>>;

// What the enumeration reads from the system; replaceable for tests.
struct VolumeProbes {
  std::function<std::vector<DiskInfo>()> readDisks;
  std::function<bool(const std::string& devicePath, FileSystemInfo& info)> probeFileSystem;
  // Mount point of a partition or disk by kernel name, "" when not mounted.
  std::function<std::string(const std::string& name)> mountPointOf;
  // Free and total bytes of a mounted file system.
  std::function<bool(const std::string& mountPoint, uint64_t& freeBytes, uint64_t& totalBytes)> spaceOf;
  // The partition table of a disk the kernel shows no partitions of (a loop
  // device attached without partition scanning); false when it has none.
  std::function<bool(const DiskInfo& disk, DiskLayout& layout)> readLayout;
  static VolumeProbes System();
};

class VolumeEnumerator {
 public:
  explicit VolumeEnumerator(VolumeProbes probes = VolumeProbes::System()) : probes_(std::move(probes)) {}

  // Rebuilds the list; 1 on success, 0 when the disks cannot be read.
  int Enumerate();
  const VolumeList& Volumes() const { return volumes_; }
  // All entries, drive by drive in drive-number order.
  std::vector<VolumeEntry> Flatten() const;
  // Enumerates afresh and appends to `removed` every entry of `previous`
  // that is no longer there (same drive number and start).
  void DetectRemoved(const std::vector<VolumeEntry>& previous, std::vector<VolumeEntry>& removed);

 private:
  VolumeProbes probes_;
  VolumeList volumes_;
};

// The volumes of a disk image file (or a disk device given by path) from its
// own partition table: its partitions and the free stretches between them,
// numbered from 1. False when it holds no partition table.
bool ListImageVolumes(const std::string& path, std::vector<VolumeEntry>& entries);

// "1.50 GB", "1023 Bytes", ...
std::string FormatSize(int64_t bytes);
// "%d Hour %d Min", "%d Min %d Sec" or "%d Sec".
std::string FormatDuration(int64_t seconds);

}  // namespace pictorix
