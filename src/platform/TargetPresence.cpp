/*
 * Decides whether an open target is still the one that was opened. It first compares the current
 * size with the size at opening, then checks that the path still exists and, for block devices,
 * that it still names the same device number and that a loop device's backing file can be reached.
 */
#include "platform/TargetPresence.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>

#include "platform/Status.h"

namespace pictorix {
namespace {

// The backing file of a loop device, "" for any other device.
std::string LoopBackingFile(uint64_t deviceId) {
  // Only loop devices have a loop/backing_file entry in sysfs, so the open fails for any other
  // device and the function returns "".
  const std::string path = "/sys/dev/block/" + std::to_string(major(deviceId)) + ":" +
                           std::to_string(minor(deviceId)) + "/loop/backing_file";
  std::ifstream in(path);
  std::string backing;
  if (!in || !std::getline(in, backing)) return {};
  return backing;
}

}  // namespace

bool IsDeviceGoneStatus(int status) { return status == kErrorNotReady || status == kErrorDeviceNotConnected; }

int CheckTargetPresent(const PlatformFile& file, const std::string& path, uint64_t openedBytes) {
  uint64_t bytes = 0;
  if (file.GetSize(bytes) != kSuccess || bytes != openedBytes) return kErrorDeviceNotConnected;
  if (path.empty()) return kSuccess;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return kErrorDeviceNotConnected;
  if (!file.IsBlockDevice()) return kSuccess;
  uint64_t deviceId = 0;
  // A node at the same path with another device number, such as a different card in the same slot,
  // counts as gone.
  if (file.GetDeviceId(deviceId) != kSuccess || info.st_rdev != deviceId) return kErrorDeviceNotConnected;
  const std::string backing = LoopBackingFile(deviceId);
  // A backing file deleted while attached is still read through the loop.
  const bool deleted = backing.size() > 10 && backing.compare(backing.size() - 10, 10, " (deleted)") == 0;
  if (!backing.empty() && !deleted && ::stat(backing.c_str(), &info) != 0) return kErrorDeviceNotConnected;
  return kSuccess;
}

}  // namespace pictorix
