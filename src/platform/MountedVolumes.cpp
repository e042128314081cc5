/*
 * Finds the mounted file systems behind drives and partitions by reading the kernel's mount table
 * (/proc/self/mountinfo) and the block-device folders under /sys/block. A drive number and a start
 * sector become a partition's kernel name (PartitionDeviceName), then a device number through
 * /dev, and then a mount point; FreeBytesOfVolume and FlushMountedVolume follow that chain and do
 * nothing more when any step finds nothing. Every function rereads the files it needs on each
 * call.
 */
#include "platform/MountedVolumes.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "platform/DriveMap.h"
#include "platform/FileSystem.h"

namespace pictorix {
namespace {

// Undoes the octal escapes (\040 for a blank) of /proc/self/mountinfo paths.
std::string UnescapeMountPath(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Needs three characters after the backslash; "a\040b" becomes "a b", while a backslash with
    // fewer characters or non-octal digits after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Reads the first whitespace-separated number; a missing file or text that is not a number gives
// false.
bool ReadNumberFile(const std::string& path, uint64_t& value) {
  std::ifstream in(path);
  return static_cast<bool>(in >> value);
}

uint32_t LogicalSectorSizeOf(const std::string& disk) {
  uint64_t size = 512;
  // Falls back to 512 when sysfs has no such file or reports 0.
  if (!ReadNumberFile("/sys/block/" + disk + "/queue/logical_block_size", size) || size == 0) size = 512;
  return static_cast<uint32_t>(size);
}

uint64_t DeviceIdOfName(const std::string& name) {
  uint64_t id = 0;
  // 0 means "no device" and makes MountPointOfDevice return "".
  return GetDeviceIdOfPath("/dev/" + name, id) == 0 ? id : 0;
}

}  // namespace

std::string MountPointOfDevice(uint64_t deviceId) {
  if (deviceId == 0) return {};
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string mountId, parentId, majorMinor, root, mountPoint;
    // The first five mountinfo fields are mount id, parent id, major:minor, root within the file
    // system, and mount point; lines with fewer fields are skipped.
    if (!(fields >> mountId >> parentId >> majorMinor >> root >> mountPoint)) continue;
    unsigned major = 0, minor = 0;
    if (std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) != 2) continue;
    // A root other than "/" is a bind mount of a subfolder and is passed over; the first whole
    // mount of the device wins.
    if (makedev(major, minor) == deviceId && root == "/") return UnescapeMountPath(mountPoint);
  }
  return {};
}

std::string MountSourceOfDevice(uint64_t deviceId) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string mountId, parentId, majorMinor;
    if (!(fields >> mountId >> parentId >> majorMinor)) continue;
    unsigned major = 0, minor = 0;
    // Unlike MountPointOfDevice there is no zero check here and no root filter, so the first line
    // with this device number gives the source.
    if (std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) != 2 || makedev(major, minor) != deviceId) continue;
    // The optional fields end at " - ", followed by the type and the source.
    const size_t separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::istringstream tail(line.substr(separator + 3));
    std::string type, source;
    if (tail >> type >> source) return UnescapeMountPath(source);
  }
  return {};
}

std::string PartitionDeviceName(int driveNumber, uint64_t startSector) {
  std::string disk = DrivePathFromNumber(driveNumber);
  if (disk.empty()) return {};
  disk = disk.substr(5);  // drop "/dev/"
  // sysfs gives partition starts in 512-byte units; for a 4096-byte-sector disk, startSector 256
  // becomes 256 * 8 = 2048.
  const uint64_t start512 = startSector * (LogicalSectorSizeOf(disk) / 512);
  std::vector<std::string> entries;
  // The status of ListFolder is ignored: a failed listing leaves the list empty and only the
  // sector-0 fallback can still apply.
  ListFolder("/sys/block/" + disk, entries);
  for (const std::string& entry : entries) {
    // Partition folders are named after their disk (sda1 under sda); other entries such as "queue"
    // do not begin with the disk name and are skipped.
    if (entry.rfind(disk, 0) != 0) continue;
    uint64_t partitionStart = 0;
    if (ReadNumberFile("/sys/block/" + disk + "/" + entry + "/start", partitionStart) && partitionStart == start512) {
      return entry;
    }
  }
  return startSector == 0 ? disk : std::string();
}

uint64_t FreeBytesOfVolume(int driveNumber, uint64_t startSector) {
  const std::string name = PartitionDeviceName(driveNumber, startSector);
  if (name.empty()) return 0;
  // GetDeviceIdOfPath gives a device node its own device number, which is what mountinfo's
  // major:minor field holds.
  const std::string mountPoint = MountPointOfDevice(DeviceIdOfName(name));
  if (mountPoint.empty()) return 0;
  uint64_t freeBytes = 0, totalBytes = 0;
  return GetFreeSpace(mountPoint, freeBytes, totalBytes) == 0 ? freeBytes : 0;
}

void FlushMountedVolume(int driveNumber, uint64_t startSector) {
  const std::string name = PartitionDeviceName(driveNumber, startSector);
  if (name.empty()) return;
  const std::string mountPoint = MountPointOfDevice(DeviceIdOfName(name));
  if (mountPoint.empty()) return;
  // syncfs writes out the whole file system that holds the opened folder; its result is not
  // checked, so a failed flush looks the same as a successful one.
  const int fd = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

}  // namespace pictorix
