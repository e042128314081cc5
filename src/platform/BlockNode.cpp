/*
 * Describes a block device from its device number through /sys/dev/block/<major>:<minor>, finds
 * the whole disk above a partition, and reads details of loop devices and disk serial numbers.
 * DescribeBlockNode is the base: DiskSerialOf calls it to learn the disk's number, then asks the
 * udev database before the disk's own sysfs files. The loop helpers take kernel disk names such as
 * the diskName DescribeBlockNode fills in.
 */
#include "platform/BlockNode.h"

#include <fstream>
#include <sstream>
#include <sys/sysmacros.h>

#include "platform/FileSystem.h"

namespace pictorix {
namespace {

std::string SysfsFolderOf(uint64_t device) {
  // Major 8, minor 17 gives "/sys/dev/block/8:17".
  return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string FirstLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  // A missing file leaves line empty; trailing spaces and carriage returns are stripped below.
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

bool ReadNumber(const std::string& path, uint64_t& value) {
  std::ifstream in(path);
  return static_cast<bool>(in >> value);
}

bool ParseDeviceNumber(const std::string& text, uint64_t& device) {
  unsigned majorNumber = 0, minorNumber = 0;
  char colon = 0;
  std::istringstream in(text);
  // Accepts text such as "8:16"; anything without a colon between two numbers is rejected.
  if (!(in >> majorNumber >> colon >> minorNumber) || colon != ':') return false;
  device = makedev(majorNumber, minorNumber);
  return true;
}

// Serials as udev keeps them: lines "E:ID_SERIAL=..." in /run/udev/data/b<major>:<minor>.
std::string UdevSerialOf(uint64_t disk) {
  std::ifstream in("/run/udev/data/b" + std::to_string(major(disk)) + ":" + std::to_string(minor(disk)));
  std::string line, shortSerial;
  while (std::getline(in, line)) {
    // ID_SERIAL is returned as soon as it is seen; ID_SERIAL_SHORT is kept only for when no
    // ID_SERIAL line exists. The substr offsets equal the prefix lengths, 12 and 18.
    if (line.rfind("E:ID_SERIAL=", 0) == 0) return line.substr(12);
    if (line.rfind("E:ID_SERIAL_SHORT=", 0) == 0) shortSerial = line.substr(18);
  }
  return shortSerial;
}

// Kernel name of the device whose sysfs folder is `folder`.
std::string DeviceNameIn(const std::string& folder) {
  std::ifstream uevent(folder + "/uevent");
  for (std::string line; std::getline(uevent, line);) {
    // Returns the value after "DEVNAME="; "" when the file or the line is missing.
    if (line.rfind("DEVNAME=", 0) == 0) return line.substr(8);
  }
  return {};
}

}  // namespace

bool DescribeBlockNode(uint64_t device, BlockNode& node) {
  node = {};
  const std::string folder = SysfsFolderOf(device);
  // A readable size proves sysfs knows the device; without it the call fails.
  if (!ReadNumber(folder + "/size", node.size512)) return false;
  node.device = device;
  // disk starts out as the device itself and is replaced below only for a partition.
  node.disk = device;
  // Only a partition's folder has a partition file.
  if (PathExists(folder + "/partition")) {
    ReadNumber(folder + "/start", node.start512);
    // The partition's folder lies inside its disk's folder.
    if (!ParseDeviceNumber(FirstLineOf(folder + "/../dev"), node.disk)) return false;
    node.diskName = DeviceNameIn(folder + "/..");
  } else {
    node.diskName = DeviceNameIn(folder);
  }
  return true;
}

std::string LoopBackingFile(const std::string& diskName) {
  if (diskName.rfind("loop", 0) != 0) return {};
  std::string path = FirstLineOf("/sys/block/" + diskName + "/loop/backing_file");
  // A deleted backing file reads "<path> (deleted)": its name no longer leads to it.
  if (path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0) return {};
  return path;
}

uint64_t LoopOffsetBytes(const std::string& diskName) {
  uint64_t offset = 0;
  // A name that is no loop device and an unreadable offset both give 0.
  if (diskName.rfind("loop", 0) != 0 || !ReadNumber("/sys/block/" + diskName + "/loop/offset", offset)) return 0;
  return offset;
}

std::string DiskSerialOf(uint64_t device) {
  BlockNode node;
  if (!DescribeBlockNode(device, node)) return {};
  // The udev serial comes first; the sysfs files are read only when it is empty.
  std::string serial = UdevSerialOf(node.disk);
  const std::string folder = SysfsFolderOf(node.disk) + "/device/";
  // serial, wwid and cid are tried in that order, stopping at the first that is not empty.
  for (const char* name : {"serial", "wwid", "cid"}) {
    if (!serial.empty()) break;
    serial = FirstLineOf(folder + name);
  }
  return serial;
}

}  // namespace pictorix
