/*
 * Checks where a disk image may be written and runs the copy into it. ProbeDestination gathers
 * facts from the system: the folder, device ids, the mounted volume and free space.
 * CheckDestination judges those facts without touching the disk, so tests can pass in their own
 * DestinationFacts, and DestinationProblemText turns the verdict into a line. RunImageJob drives
 * DiskImageCopier, passing its C-style progress callback through ProgressRelay to the cancel flag
 * and the caller's callback, and ImageJob wraps it for a JobControl.
 */
#include "app/jobs/ImageJob.h"

#include <cstdio>

#include "disk/DiskImageCopier.h"
#include "disk/VolumeList.h"
#include "platform/BlockDevices.h"
#include "platform/FileSystem.h"
#include "platform/MountedVolumes.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

constexpr uint64_t kFat32FileLimit = 0xFFFFFFFFull;  // largest file FAT32 can hold
// 2^31 bytes; CheckDestination applies it to FAT file systems other than FAT32.
constexpr uint64_t kFatLimit = 0x80000000ull;

// Gives the folder part of a path: "/mnt/a/img.bin" gives "/mnt/a", "/img.bin" gives "/", and a
// bare "img.bin" gives ".", the working folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Kernel name of the disk that holds a listed volume.
std::string DiskOf(const VolumeEntry& entry) {
  // Reads the disk list afresh on each call, and gives an empty name when no disk has the entry's
  // drive number.
  const std::vector<DiskInfo> disks = ReadDisks();
  for (const DiskInfo& disk : disks) {
    if (disk.driveNumber == entry.driveNumber) return disk.name;
  }
  return {};
}

// Handed to the copier as void*, it points at RunImageJob's locals, so it is valid only while
// RunSource runs.
struct ProgressRelay {
  const std::atomic<bool>* cancel;
  const std::function<void(const ImageProgress&)>* onProgress;
};

int RelayProgress(void* context, int percent, uint64_t done, uint64_t total, int secondsLeft) {
  auto* relay = static_cast<ProgressRelay*>(context);
  // The flag is read before the report is passed on, so once cancel is set the caller gets no
  // further reports and the copier gets kUserCancel back.
  if (relay->cancel != nullptr && relay->cancel->load()) return kUserCancel;
  if (*relay->onProgress) (*relay->onProgress)(ImageProgress{percent, done, total, secondsLeft});
  return 0;
}

}  // namespace

DestinationFacts ProbeDestination(const ImageSource& source, const std::string& imagePath) {
  DestinationFacts facts;
  const std::string folder = FolderOf(imagePath);
  facts.folderExists = IsDirectory(folder);
  // A missing folder ends the probe with the other facts at their defaults; CheckDestination
  // reports kFolderMissing before it looks at them.
  if (!facts.folderExists) return facts;

  uint64_t destinationDevice = 0, sourceDevice = 0;
  // Stays 0 if the call fails; the block-device comparison below does not count 0 as a match.
  GetDeviceIdOfPath(folder, destinationDevice);
  if (!IsBlockDevicePath(source.devicePath)) {
    // An image file as the source: only the file itself is off limits.
    facts.sameDevice = imagePath == source.devicePath;
  } else {
    GetDeviceIdOfPath(source.devicePath, sourceDevice);
    if (destinationDevice != 0 && destinationDevice == sourceDevice) facts.sameDevice = true;
  }
  if (source.wholeDisk && !facts.sameDevice) {
    // Any partition of the disk being copied is off limits too.
    const std::string disk = source.devicePath.rfind("/dev/", 0) == 0 ? source.devicePath.substr(5) : "";
    for (const DiskInfo& info : ReadDisks()) {
      if (info.name != disk) continue;
      for (const PartitionInfo& partition : info.partitions) {
        if (DeviceNumberOfName(partition.name) == destinationDevice) facts.sameDevice = true;
      }
    }
  }
  VolumeEnumerator enumerator;
  enumerator.Enumerate();
  for (const VolumeEntry& entry : enumerator.Flatten()) {
    // Only mounted volumes on the destination's device count, and when several match, the last
    // one's file system is kept.
    if (entry.mountPoint.empty() || DeviceNumberOfName(entry.devicePath.substr(5)) != destinationDevice) continue;
    facts.fileSystem = entry.fileSystem;
    // A volume given as its disk and start sector: the same volume is off limits.
    if (!source.wholeDisk && source.startSector == entry.start && source.devicePath == "/dev/" + DiskOf(entry)) {
      facts.sameDevice = true;
    }
  }
  uint64_t freeBytes = 0, totalBytes = 0;
  if (GetFreeSpace(folder, freeBytes, totalBytes) == kSuccess) {
    facts.freeBytesKnown = true;
    facts.freeBytes = freeBytes;
  }
  return facts;
}

DestinationProblem CheckDestination(const ImageSource& source, const DestinationFacts& facts) {
  if (!facts.folderExists) return DestinationProblem::kFolderMissing;
  if (facts.sameDevice) return DestinationProblem::kSameVolume;
  const uint64_t bytes = source.Bytes();
  // FAT32 is tested first because "FAT32" also contains "FAT". For example, 8,388,608 sectors of
  // 512 bytes make 4,294,967,296 bytes, which is above 0xFFFFFFFF, so the result is kFat32Limit.
  if (facts.fileSystem.find("FAT32") != std::string::npos) {
    if (bytes > kFat32FileLimit) return DestinationProblem::kFat32Limit;
  } else if (facts.fileSystem.find("FAT") != std::string::npos && bytes > kFatLimit) {
    return DestinationProblem::kFatLimit;
  }
  // Free space exactly equal to the image size is refused as well, and unknown free space is never
  // treated as a problem.
  if (facts.freeBytesKnown && facts.freeBytes <= bytes) return DestinationProblem::kNoSpace;
  return DestinationProblem::kNone;
}

std::string DestinationProblemText(DestinationProblem problem) {
  switch (problem) {
    case DestinationProblem::kNone: return "";
    case DestinationProblem::kFolderMissing: return "The destination folder does not exist.";
    case DestinationProblem::kSameVolume:
      return "The image cannot be saved on the disk or volume being copied. Choose another drive.";
    case DestinationProblem::kFat32Limit:
      return "The destination is FAT32, which cannot hold files of 4 GB or more. Choose another drive.";
    case DestinationProblem::kFatLimit:
      return "The destination is FAT, which cannot hold files larger than 2 GB. Choose another drive.";
    case DestinationProblem::kNoSpace: return "There is not enough free space on the destination for the image.";
  }
  return "";
}

std::string FormatImageProgress(const ImageProgress& progress) {
  char text[160];
  // snprintf truncates rather than overflowing, and the fixed text plus two 20-digit counts fits
  // well inside 160 bytes.
  std::snprintf(text, sizeof text, "Copied %d%%  %llu / %llu sectors  ", progress.percent,
                static_cast<unsigned long long>(progress.doneSectors),
                static_cast<unsigned long long>(progress.totalSectors));
  std::string line = text;
  line += progress.secondsLeft < 0 ? "Estimating time left..." : "Time left: " + FormatDuration(progress.secondsLeft);
  return line;
}

ImageJobOutcome RunImageJob(const ImageSource& source, const std::string& imagePath, const std::atomic<bool>* cancel,
                            const std::function<void(const ImageProgress&)>& onProgress) {
  ProgressRelay relay{cancel, &onProgress};
  DiskImageCopier copier;
  const int status = copier.RunSource(source.devicePath, source.startSector, source.sectorCount, imagePath,
                                      RelayProgress, &relay);
  ImageJobOutcome outcome;
  outcome.status = status;
  outcome.unreadableSectors = copier.UnreadableSectors();
  outcome.retriedFromMap = copier.RetriedFromMap();
  // Both paths are filled whatever the result, so after a failure or a cancel the caller can still
  // point the user at the map or the partial image.
  outcome.mapPath = DiskImageCopier::MapPathOf(imagePath);
  outcome.partialPath = DiskImageCopier::PartPathOf(imagePath);
  if (status == kSuccess) {
    outcome.result = ImageJobResult::kFinished;
  } else if (status == kUserCancel) {
    outcome.result = ImageJobResult::kCancelled;
  } else {
    outcome.result = ImageJobResult::kFailed;
  }
  return outcome;
}

JobEnd ImageJob::Run(JobControl& control) {
  outcome_ = RunImageJob(source_, imagePath_, control.Flag(), [&](const ImageProgress& progress) {
    // Held here while a window asks whether to cancel; the copy reads the
    // flag at its next report.
    control.CheckIn();
    if (onProgress_) onProgress_(progress);
    control.Report(JobProgress{progress.percent, FormatImageProgress(progress), imagePath_});
  });
  // outcome_ keeps the details for Outcome(); kFailed falls through to the final return.
  switch (outcome_.result) {
    case ImageJobResult::kFinished: return JobEnd::kFinished;
    case ImageJobResult::kCancelled: return JobEnd::kCancelled;
    case ImageJobResult::kFailed: break;
  }
  return JobEnd::kFailed;
}

}  // namespace pictorix
