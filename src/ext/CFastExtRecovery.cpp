/*
 * Opens the target through a sector source and records where the partition starts and how many
 * sectors it holds; an image counts as one partition from sector 0.
 */
#include "ext/CFastExtRecovery.h"

namespace pictorix {

int CFastExtRecovery::OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t) {
  const int status = drive_.OpenPhysicalDrive(driveNumber);
  if (status != kSuccess) return status;
  partitionStart_ = partitionStart;
  sectorCount_ = sectorCount;
  return kSuccess;
}

int CFastExtRecovery::OpenImage(const std::string& imagePath, char16_t) {
  const int status = drive_.OpenImageFile(imagePath);
  if (status != kSuccess) return status;
  partitionStart_ = 0;
  sectorCount_ = drive_.TotalSectors();
  return kSuccess;
}

}  // namespace pictorix
