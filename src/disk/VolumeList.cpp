/*
 * Builds the list of scannable volumes, drive by drive, from the VolumeProbes. Enumerate turns
 * each partition the kernel shows into an entry, described by a file-system probe and, when
 * mounted, by its free space. When a disk shows no partitions, it falls back to the disk's own
 * partition table; failing that, it lists the disk whole. It then fills uncovered gaps with free
 * stretches and numbers the entries. ListImageVolumes does the same from an image's table alone,
 * and two helpers format sizes and durations for display.
 */
#include "disk/VolumeList.h"

#include <algorithm>
#include <cstdio>

#include "disk/SectorSource.h"
#include "platform/FileSystem.h"
#include "platform/MountedVolumes.h"

namespace pictorix {
namespace {

// Geometry every disk is given: 255 heads of 63 sectors per track.
constexpr uint64_t kSectorsPerTrack = 63;
// 16065 sectors; a gap of this size or less is never listed as a free stretch.
constexpr uint64_t kSectorsPerCylinder = 255 * 63;

// Maps a probe result to a partition type byte and a display name: vfat reporting version FAT32
// gives 11, any other vfat gives 6. Otherwise the probe's partitionType text is read as hex, so
// "0x83" gives 131.
uint16_t TypeOfFileSystem(const FileSystemInfo& info, std::string& displayName) {
  if (info.type == "ntfs") {
    displayName = "NTFS";
    return 7;
  }
  if (info.type == "vfat") {
    displayName = info.version == "FAT32" ? "FAT32" : "FAT";
    return displayName == "FAT32" ? 11 : 6;
  }
  if (info.type == "exfat") {
    // The name the engines and the partition-table walk give it; exFAT
    // shares NTFS's partition type.
    displayName = "exFAT";
    return 7;
  }
  displayName = info.type;
  // rfind at position 0 is a prefix test; text without the "0x" prefix, a type of 0, or one above
  // 0xFF falls through to 0xFF.
  if (info.partitionType.rfind("0x", 0) == 0) {
    const unsigned long type = std::strtoul(info.partitionType.c_str() + 2, nullptr, 16);
    if (type != 0 && type <= 0xFF) return static_cast<uint16_t>(type);
  }
  return 0xFF;  // a partition whose table gives no type byte (GPT) or none known
}

// partitionNumber stays -1 and partitionType 0, so the entry counts as a free stretch unless
// wholeDisk is set later. Example: 20000 sectors of 512 bytes give 10,240,000 free bytes.
VolumeEntry FreeStretch(const DiskInfo& disk, uint64_t start, uint64_t length) {
  VolumeEntry entry;
  entry.driveNumber = disk.driveNumber;
  entry.start = start;
  entry.length = length;
  entry.totalBytes = entry.freeBytes = length * disk.logicalSectorSize;
  entry.devicePath = "/dev/" + disk.name;
  entry.sectorSize = disk.logicalSectorSize;
  entry.removable = disk.removable;
  return entry;
}

// Entries for the partitions of a table that only the disk itself shows:
// there is no partition device, so the disk's path and the start tell them.
void AppendTableVolumes(std::vector<VolumeEntry>& list, const DiskLayout& layout, const DiskInfo& disk,
                        const std::string& devicePath) {
  for (const DiskArea& area : layout.partitions) {
    VolumeEntry entry;
    entry.driveNumber = disk.driveNumber;
    entry.partitionNumber = area.number;
    entry.start = area.start;
    entry.length = area.count;
    entry.sectorSize = layout.sectorSize;
    entry.removable = disk.removable;
    entry.devicePath = devicePath;
    entry.fileSystem = area.fileSystem;
    // There is no partition device to probe, so the type byte is derived from the table's
    // file-system name.
    entry.partitionType = area.fileSystem == "NTFS" || area.fileSystem == "exFAT" ? 7
                          : area.fileSystem == "FAT32" ? 11
                          : area.fileSystem == "FAT"   ? 6
                                                       : 0xFF;
    // Nothing is mounted, so all bytes count as used and freeBytes stays 0.
    entry.totalBytes = entry.usedBytes = area.count * layout.sectorSize;
    entry.fromTable = true;
    list.push_back(entry);
  }
}

// Gaps larger than one cylinder become free stretches; the list comes back by start.
void AppendFreeStretches(std::vector<VolumeEntry>& list, const DiskInfo& disk, uint64_t driveSectors) {
  // The gap walk below needs entries in ascending start order.
  std::sort(list.begin(), list.end(), [](const VolumeEntry& a, const VolumeEntry& b) { return a.start < b.start; });
  std::vector<VolumeEntry> stretches;
  // The first track is never reported free. Example: a partition at sector 2048 leaves a gap of
  // 1985 sectors, which is too small to list.
  uint64_t previousEnd = kSectorsPerTrack;
  for (const VolumeEntry& entry : list) {
    if (entry.start > previousEnd && entry.start - previousEnd > kSectorsPerCylinder) {
      stretches.push_back(FreeStretch(disk, previousEnd, entry.start - previousEnd));
    }
    // max keeps a partition nested inside an earlier one from pulling the end back and inventing a
    // gap.
    previousEnd = std::max(previousEnd, entry.start + entry.length);
  }
  // The tail after the last entry. Example: a drive of 1,000,000 sectors whose last entry ends at
  // 900,000 gets a stretch of 100,000 sectors.
  if (driveSectors > previousEnd && driveSectors - previousEnd > kSectorsPerCylinder) {
    stretches.push_back(FreeStretch(disk, previousEnd, driveSectors - previousEnd));
  }
  list.insert(list.end(), stretches.begin(), stretches.end());
  // Sorting again puts each stretch between the partitions around it.
  std::sort(list.begin(), list.end(), [](const VolumeEntry& a, const VolumeEntry& b) { return a.start < b.start; });
}

// False when the device cannot be opened or holds no readable table.
bool ReadLayoutOfDisk(const DiskInfo& disk, DiskLayout& layout) {
  const std::string path = "/dev/" + disk.name;
  SectorSource source;
  return source.OpenDevicePath(path) == 0 && ReadDiskLayout(path, source, layout);
}

}  // namespace

VolumeProbes VolumeProbes::System() {
  VolumeProbes probes;
  probes.readDisks = [] { return ReadDisks(); };
  probes.probeFileSystem = [](const std::string& path, FileSystemInfo& info) { return ProbeFileSystem(path, info); };
  probes.mountPointOf = [](const std::string& name) { return MountPointOfDevice(DeviceNumberOfName(name)); };
  probes.spaceOf = [](const std::string& mountPoint, uint64_t& freeBytes, uint64_t& totalBytes) {
    return GetFreeSpace(mountPoint, freeBytes, totalBytes) == 0;
  };
  // readLayout is only consulted by Enumerate for disks that show no kernel partitions.
  probes.readLayout = ReadLayoutOfDisk;
  return probes;
}

int VolumeEnumerator::Enumerate() {
  volumes_.clear();
  // Without a disk probe the list stays empty and the result is 0.
  if (!probes_.readDisks) return 0;
  const std::vector<DiskInfo> disks = probes_.readDisks();
  for (const DiskInfo& disk : disks) {
    // Kernel figures come in 512-byte units. With 4096-byte sectors per512 is 8, so start512 2048
    // becomes sector 256. The max keeps sector sizes below 512 from dividing by zero.
    const uint64_t per512 = std::max<uint32_t>(disk.logicalSectorSize / 512, 1);
    const uint64_t driveSectors = disk.size512 / per512;
    std::vector<VolumeEntry>& list = volumes_[disk.driveNumber];

    // When the probe fails, fileSystem stays empty and partitionType stays at its prior value.
    auto describe = [&](const std::string& name, VolumeEntry& entry) {
      FileSystemInfo info;
      entry.devicePath = "/dev/" + name;
      if (probes_.probeFileSystem && probes_.probeFileSystem(entry.devicePath, info)) {
        entry.partitionType = TypeOfFileSystem(info, entry.fileSystem);
        entry.label = info.label;
      }
      // This size from the length stands unless the mounted file system reports its own figures.
      entry.totalBytes = entry.length * disk.logicalSectorSize;
      entry.freeBytes = 0;
      entry.mountPoint = probes_.mountPointOf ? probes_.mountPointOf(name) : std::string();
      uint64_t freeBytes = 0, totalBytes = 0;
      if (!entry.mountPoint.empty() && probes_.spaceOf && probes_.spaceOf(entry.mountPoint, freeBytes, totalBytes)) {
        entry.totalBytes = totalBytes;
        entry.freeBytes = freeBytes;
      }
      // Guards against free exceeding total, which would wrap the unsigned subtraction.
      entry.usedBytes = entry.totalBytes >= entry.freeBytes ? entry.totalBytes - entry.freeBytes : 0;
    };

    for (const PartitionInfo& partition : disk.partitions) {
      VolumeEntry entry;
      entry.driveNumber = disk.driveNumber;
      entry.partitionNumber = partition.number;
      entry.start = partition.start512 / per512;
      entry.length = partition.size512 / per512;
      entry.sectorSize = disk.logicalSectorSize;
      entry.removable = disk.removable;
      describe(partition.name, entry);
      // 0 marks free stretches, so a partition of unknown type takes 0xFF instead.
      if (entry.partitionType == 0) entry.partitionType = 0xFF;
      list.push_back(entry);
    }
    DiskLayout layout;
    if (list.empty() && probes_.readLayout && probes_.readLayout(disk, layout)) {
      AppendTableVolumes(list, layout, disk, "/dev/" + disk.name);
    }
    if (list.empty()) {
      // A disk without partitions is listed whole (it may hold a file system itself).
      VolumeEntry entry = FreeStretch(disk, 0, driveSectors);
      entry.wholeDisk = true;
      describe(disk.name, entry);
      // Without a recognised file system the whole disk counts as free; otherwise describe's
      // figures stand.
      if (entry.fileSystem.empty()) entry.totalBytes = entry.freeBytes = driveSectors * disk.logicalSectorSize;
      list.push_back(entry);
      // Whole-disk entries get no free stretches.
      continue;
    }

    AppendFreeStretches(list, disk, driveSectors);
  }
  // Entries without a letter take their ordinal across all drives.
  char16_t ordinal = 1;
  // The map walks drives in ascending number. The counter also advances past entries that already
  // hold a letter, so an ordinal always matches the entry's position: drive 0 with 3 entries makes
  // drive 1's first entry 4.
  for (auto& [drive, list] : volumes_) {
    for (VolumeEntry& entry : list) {
      if (entry.driveLetter == u'*') entry.driveLetter = ordinal;
      ++ordinal;
    }
  }
  // 1 even when no disks were found.
  return 1;
}

std::vector<VolumeEntry> VolumeEnumerator::Flatten() const {
  std::vector<VolumeEntry> flat;
  for (const auto& [drive, list] : volumes_) flat.insert(flat.end(), list.begin(), list.end());
  return flat;
}

// Replaces volumes_ with a fresh enumeration. Matching by drive number and start alone means an
// entry resized at the same start still counts as present.
void VolumeEnumerator::DetectRemoved(const std::vector<VolumeEntry>& previous, std::vector<VolumeEntry>& removed) {
  Enumerate();
  const std::vector<VolumeEntry> current = Flatten();
  for (const VolumeEntry& old : previous) {
    const bool present = std::any_of(current.begin(), current.end(), [&](const VolumeEntry& entry) {
      return entry.driveNumber == old.driveNumber && entry.start == old.start;
    });
    if (!present) removed.push_back(old);
  }
}

bool ListImageVolumes(const std::string& path, std::vector<VolumeEntry>& entries) {
  entries.clear();
  SectorSource source;
  // Block devices are sized by their drive, other paths as 512-byte-sector images.
  const int status = IsBlockDevicePath(path) ? source.OpenDevicePath(path) : source.OpenImageFile(path);
  DiskLayout layout;
  if (status != 0 || !ReadDiskLayout(path, source, layout)) return false;
  DiskInfo disk;
  // The DiskInfo is built here: driveNumber stays -1 and its name is empty, so the paths
  // FreeStretch gives are overwritten below.
  disk.logicalSectorSize = layout.sectorSize;
  // Example: 1000 sectors of 4096 bytes give size512 8000.
  disk.size512 = layout.totalSectors * (layout.sectorSize / 512);
  AppendTableVolumes(entries, layout, disk, path);
  AppendFreeStretches(entries, disk, layout.totalSectors);
  // Entries are already sorted by start, so numbering runs from 1 in disk order.
  char16_t ordinal = 1;
  for (VolumeEntry& entry : entries) {
    entry.devicePath = path;
    entry.driveLetter = ordinal++;
  }
  return true;
}

// Uses binary units with the labels shown: 1,610,612,736 gives "1.50 GB". Negative values fall to
// the Bytes branch.
std::string FormatSize(int64_t bytes) {
  constexpr int64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024, kTiB = kGiB * 1024;
  char text[64];
  if (bytes >= kTiB) {
    std::snprintf(text, sizeof text, "%.2f TB", static_cast<double>(bytes) / static_cast<double>(kTiB));
  } else if (bytes >= kGiB) {
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / static_cast<double>(kGiB));
  } else if (bytes >= kMiB) {
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / static_cast<double>(kMiB));
  } else if (bytes < kKiB) {
    std::snprintf(text, sizeof text, "%lld Bytes", static_cast<long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.2f KB", static_cast<double>(bytes) / static_cast<double>(kKiB));
  }
  return text;
}

// Seconds are dropped once an hour is reached: 3725 gives "1 Hour 2 Min", while 125 gives "2 Min 5
// Sec".
std::string FormatDuration(int64_t seconds) {
  char text[64];
  if (seconds >= 3600) {
    const int64_t hours = seconds / 3600;
    std::snprintf(text, sizeof text, "%d Hour %d Min", static_cast<int>(hours),
                  static_cast<int>((seconds - hours * 3600) / 60));
  } else if (seconds < 60) {
    std::snprintf(text, sizeof text, "%d Sec", static_cast<int>(seconds));
  } else {
    std::snprintf(text, sizeof text, "%d Min %d Sec", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
  }
  return text;
}

}  // namespace pictorix
