// pictorix-cli disks: every disk with its volumes and free stretches, as the
// main window lists them.
#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "disk/VolumeList.h"
#include "platform/BlockDevices.h"
#include "platform/DiskAccessBroker.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix::cli {
namespace {

// The used share is known only for a mounted file system (the system tells
// its free space) and for free stretches (nothing in use); -1 otherwise.
int UsedPercent(const VolumeEntry& entry) {
  if (entry.IsFreeStretch()) return 0;
  if (entry.mountPoint.empty() || entry.totalBytes == 0) return -1;
  return static_cast<int>(entry.usedBytes * 100 / entry.totalBytes);
}

std::string UsedText(const VolumeEntry& entry) {
  const int percent = UsedPercent(entry);
  return percent < 0 ? "used    ?" : fmt::format("used {:>3}%", percent);
}

// Whether the device can be read by this user (file systems are recognised
// by reading the device, which needs rights).
bool MayRead(const std::string& devicePath) {
  PlatformFile device;
  return device.Open(devicePath, FileMode::kReadOnly) != kErrorAccessDenied;
}

std::string KindOf(const VolumeEntry& entry) {
  if (entry.partitionNumber >= 0) return "volume";
  return entry.wholeDisk ? "disk" : "free";
}

nlohmann::json VolumeJson(const VolumeEntry& entry) {
  return {{"tag", static_cast<int>(entry.driveLetter)},
          {"kind", KindOf(entry)},
          {"device", entry.devicePath},
          {"fileSystem", entry.fileSystem},
          {"label", entry.label},
          {"start", entry.start},
          {"sectors", entry.length},
          {"sectorSize", entry.sectorSize},
          {"bytes", entry.totalBytes},
          {"usedPercent", UsedPercent(entry) < 0 ? nlohmann::json(nullptr) : nlohmann::json(UsedPercent(entry))},
          {"mountPoint", entry.mountPoint},
          {"partition", entry.partitionNumber},
          {"fromTable", entry.fromTable}};
}

void PrintVolume(const VolumeEntry& entry) {
  const std::string kind = KindOf(entry);
  const std::string what = kind == "free" ? "free space" : (entry.fileSystem.empty() ? "unknown" : entry.fileSystem);
  // A partition only the table shows has no device of its own: the disk and its start name it.
  const std::string where = entry.fromTable ? fmt::format("{} (partition {})", entry.devicePath, entry.partitionNumber)
                                            : entry.devicePath;
  fmt::print("  {:>3}: {:<10} {:<14} {:>10}  {}  start {} sectors {}  {}{}\n",
             static_cast<int>(entry.driveLetter), what, entry.label.empty() ? "-" : entry.label,
             FormatSize(static_cast<int64_t>(entry.totalBytes)), UsedText(entry), entry.start, entry.length, where,
             entry.mountPoint.empty() ? "" : "  on " + entry.mountPoint);
}

// `disks IMAGE`: the partitions of the image's own table and the free space between them.
int RunImageDisks(const DisksOptions& options) {
  std::vector<VolumeEntry> entries;
  if (!ListImageVolumes(options.image, entries)) {
    fmt::print(stderr, "pictorix-cli: '{}' holds no partition table that can be read (scan it as one volume)\n",
               options.image);
    return 1;
  }
  if (options.json) {
    nlohmann::json volumes = nlohmann::json::array();
    for (const VolumeEntry& entry : entries) volumes.push_back(VolumeJson(entry));
    fmt::print("{}\n", nlohmann::json{{"device", options.image}, {"volumes", volumes}}.dump(2));
    return 0;
  }
  fmt::print("Disk image  {}\n", options.image);
  for (const VolumeEntry& entry : entries) PrintVolume(entry);
  fmt::print("Scan the whole image to scan every partition, or one with --start and --sectors.\n");
  return 0;
}

}  // namespace

int RunDisks(const DisksOptions& options) {
  if (!options.image.empty()) return RunImageDisks(options);
  // The list of every disk asks no password: a disk is asked for when it is scanned.
  NoDiskAccessPrompt noPrompt;
  VolumeEnumerator enumerator;
  if (enumerator.Enumerate() == 0) {
    fmt::print(stderr, "cannot read the list of disks\n");
    return 1;
  }
  const std::vector<DiskInfo> disks = ReadDisks();
  nlohmann::json json = nlohmann::json::array();
  bool usedUnknown = false;
  std::string deniedDevice;  // a device whose file system could not be read for want of rights
  for (const auto& [drive, entries] : enumerator.Volumes()) {
    const DiskInfo* disk = nullptr;
    for (const DiskInfo& info : disks) {
      if (info.driveNumber == drive) disk = &info;
    }
    const std::string diskPath = disk != nullptr ? "/dev/" + disk->name : "";
    const uint64_t diskBytes = disk != nullptr ? disk->size512 * 512 : 0;
    const bool removable = disk != nullptr && disk->removable;
    nlohmann::json diskJson = {{"drive", drive}, {"device", diskPath}, {"bytes", diskBytes},
                               {"removable", removable}, {"volumes", nlohmann::json::array()}};
    if (!options.json) {
      fmt::print("{} {}  {}  {}\n", removable ? "Removable disk" : "Disk", drive + 1, diskPath, FormatSize(
                  static_cast<int64_t>(diskBytes)));
    }
    for (const VolumeEntry& entry : entries) {
      diskJson["volumes"].push_back(VolumeJson(entry));
      if (options.json) continue;
      if (KindOf(entry) != "free" && entry.fileSystem.empty() && deniedDevice.empty() && !MayRead(entry.devicePath)) {
        deniedDevice = entry.devicePath;
      }
      usedUnknown = usedUnknown || UsedPercent(entry) < 0;
      PrintVolume(entry);
    }
    json.push_back(diskJson);
  }
  if (options.json) {
    PrintJson(json);
  } else if (usedUnknown) {
    fmt::print("used ?: not mounted, so how full it is is not known\n");
  }
  if (!deniedDevice.empty()) {
    fmt::print(stderr, "File systems show as unknown where the device may not be read (e.g. {}: {}) Reading devices "
                       "needs root or membership of the disk group: run sudo pictorix-cli disks, or join the disk "
                       "group and log in again.\n", deniedDevice, StatusText(kErrorAccessDenied));
  }
  return 0;
}

}  // namespace pictorix::cli
