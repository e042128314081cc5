/*
 * Reads disks and their partitions from a sysfs tree, and probes a device's contents with
 * libblkid. ReadDisks takes its drive order from ListWholeDisks on the live /sys, and otherwise
 * sorts the given folder's own names with DiskNameLess, so its numbers follow the same order the
 * drive-number functions use. For each disk it reads the size, the logical sector size, a
 * removable guess and the partition subfolders. ProbeFileSystem asks libblkid for superblock and
 * partition-entry values, and DeviceNumberOfName stats the /dev node.
 */
#include "platform/BlockDevices.h"

#include <algorithm>
#include <blkid.h>
#include <filesystem>
#include <fstream>

#include "platform/DriveMap.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace pictorix {
namespace {

// False when the file cannot be opened or does not begin with an unsigned number.
bool ReadNumber(const fs::path& path, uint64_t& value) {
  std::ifstream in(path);
  return static_cast<bool>(in >> value);
}

// Three checks in turn: the kernel's removable flag, an mmcblk name, then whether the resolved
// device path runs through a /usb or /mmc node.
bool IsRemovable(const fs::path& diskFolder, const std::string& name) {
  uint64_t flag = 0;
  if (ReadNumber(diskFolder / "removable", flag) && flag != 0) return true;
  // rfind(prefix, 0) == 0 is a starts-with test.
  if (name.rfind("mmcblk", 0) == 0) return true;
  std::error_code error;
  const std::string device = fs::canonical(diskFolder / "device", error).string();
  return !error && (device.find("/usb") != std::string::npos || device.find("/mmc") != std::string::npos);
}

std::string LookupValue(blkid_probe probe, const char* key) {
  const char* value = nullptr;
  size_t length = 0;
  if (blkid_probe_lookup_value(probe, key, &value, &length) != 0 || value == nullptr) return {};
  // The reported length may include terminating NULs; they are stripped so the result compares
  // equal to a plain string.
  std::string text(value, length);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace

std::vector<DiskInfo> ReadDisks(const std::string& sysRoot) {
  const fs::path block = fs::path(sysRoot) / "block";
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(block, error)) names.push_back(entry.path().filename().string());
  // The drive order is the same as the one the drive numbers use.
  std::vector<std::string> listed = sysRoot == "/sys" ? ListWholeDisks() : names;
  // ListWholeDisks already returns its names sorted, so only the names read from a test folder
  // need sorting here.
  if (sysRoot != "/sys") std::sort(listed.begin(), listed.end(), DiskNameLess);

  std::vector<DiskInfo> disks;
  for (const std::string& name : listed) {
    const fs::path folder = block / name;
    DiskInfo disk;
    disk.name = name;
    // Each listed name adds one entry, so drive numbers run 0, 1, 2, ... in list order.
    disk.driveNumber = static_cast<int>(disks.size());
    ReadNumber(folder / "size", disk.size512);
    uint64_t sectorSize = 512;
    // The logical sector size is kept only when it can be read and is at least 512; otherwise it
    // stays 512.
    if (ReadNumber(folder / "queue" / "logical_block_size", sectorSize) && sectorSize >= 512) {
      disk.logicalSectorSize = static_cast<uint32_t>(sectorSize);
    }
    disk.removable = IsRemovable(folder, name);
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      const std::string child = entry.path().filename().string();
      uint64_t number = 0;
      // Partition folders are the children whose names begin with the disk's name and that hold a
      // partition file; children such as queue or device fail one of these tests.
      if (child.rfind(name, 0) != 0 || !ReadNumber(entry.path() / "partition", number)) continue;
      PartitionInfo partition;
      partition.name = child;
      partition.number = static_cast<int>(number);
      ReadNumber(entry.path() / "start", partition.start512);
      ReadNumber(entry.path() / "size", partition.size512);
      disk.partitions.push_back(partition);
    }
    // Partitions are ordered by where they start on the disk, not by partition number.
    std::sort(disk.partitions.begin(), disk.partitions.end(),
              [](const PartitionInfo& a, const PartitionInfo& b) { return a.start512 < b.start512; });
    disks.push_back(std::move(disk));
  }
  return disks;
}

bool ProbeFileSystem(const std::string& devicePath, FileSystemInfo& info) {
  info = {};
  blkid_probe probe = blkid_new_probe_from_filename(devicePath.c_str());
  if (probe == nullptr) return false;
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_VERSION);
  blkid_probe_enable_partitions(probe, 1);
  blkid_probe_set_partitions_flags(probe, BLKID_PARTS_ENTRY_DETAILS);
  // blkid_do_safeprobe returns 0 only when it finds a single clear result; nothing found, an
  // ambiguous result or an error all count as not found.
  const bool found = blkid_do_safeprobe(probe) == 0;
  if (found) {
    info.type = LookupValue(probe, "TYPE");
    info.version = LookupValue(probe, "VERSION");
    info.label = LookupValue(probe, "LABEL");
    info.partitionType = LookupValue(probe, "PART_ENTRY_TYPE");
  }
  blkid_free_probe(probe);
  // A probe that finds only a partition entry and no file system type returns false, even though
  // partitionType may be filled in.
  return found && !info.type.empty();
}

uint64_t DeviceNumberOfName(const std::string& name) {
  uint64_t id = 0;
  // For a device node GetDeviceIdOfPath gives st_rdev; any stat failure gives 0.
  return GetDeviceIdOfPath("/dev/" + name, id) == 0 ? id : 0;
}

}  // namespace pictorix
