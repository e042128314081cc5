/*
 * Decides whether a recovery destination shares storage with a scan target, by mapping each one to
 * a Storage value and testing whether the two overlap.
 */
#include "app/jobs/DestinationCheck.h"

#include "platform/DriveMap.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"
#include "platform/StorageStack.h"

namespace pictorix {
namespace {

Storage StorageOfScanTarget(const ScanTarget& target) {
  if (target.IsImage()) return StorageReadByTarget(target.imagePath, 0, 0);
  const std::string disk = DrivePathFromNumber(target.driveNumber);
  if (disk.empty()) return {};
  PlatformFile file;
  // 512 is kept unless the disk opens and reports its own logical sector size.
  uint32_t sectorSize = 512;
  if (file.Open(disk, FileMode::kReadOnly) == kSuccess) file.GetLogicalSectorSize(sectorSize);
  // Sector numbers become bytes: a start of 2048 and a count of 1000 sectors at 512 bytes give
  // offset 1,048,576 and length 512,000.
  return StorageReadByTarget(disk, target.startSector * sectorSize, target.sectorCount * sectorSize);
}

}  // namespace

bool DestinationOnScannedMedium(const std::string& destination, const ScanTarget& target) {
  return StorageOverlaps(StorageWrittenByFolder(destination), StorageOfScanTarget(target));
}

std::string ScanTargetName(const ScanTarget& target) {
  if (target.IsImage()) return target.imagePath;
  return DrivePathFromNumber(target.driveNumber) + " from sector " + std::to_string(target.startSector);
}

}  // namespace pictorix
