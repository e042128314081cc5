// pictorix-cli disks: every disk with its volumes and free stretches, as the
// main window lists them.
#include <fmt/core.h>

#include <nlohmann/json.hpp>

#include "cli/CliCommands.h"
#include "disk/VolumeList.h"
#include "platform/BlockDevices.h"

namespace pictorix::cli {
namespace {

int UsedPercent(const VolumeEntry& entry) {
  return entry.totalBytes == 0 ? 0 : static_cast<int>(entry.usedBytes * 100 / entry.totalBytes);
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
          {"usedPercent", UsedPercent(entry)},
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
  fmt::print("  {:>3}: {:<10} {:<14} {:>10}  used {:>3}%  start {} sectors {}  {}{}\n",
             static_cast<int>(entry.driveLetter), what, entry.label.empty() ? "-" : entry.label,
             FormatSize(static_cast<int64_t>(entry.totalBytes)), UsedPercent(entry), entry.start, entry.length, where,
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
  VolumeEnumerator enumerator;
  if (enumerator.Enumerate() == 0) {
    fmt::print(stderr, "cannot read the list of disks\n");
    return 1;
  }
  const std::vector<DiskInfo> disks = ReadDisks();
  nlohmann::json json = nlohmann::json::array();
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
      if (!options.json) PrintVolume(entry);
    }
    json.push_back(diskJson);
  }
  if (options.json) fmt::print("{}\n", json.dump(2));
  return 0;
}

}  // namespace pictorix::cli
