#include "disk/DiskImageCopier.h"

#include <memory>
#include <new>

#include "platform/Clock.h"
#include "platform/DriveMap.h"
#include "platform/Status.h"

namespace pictorix {

int DiskImageCopier::Open(int driveNumber, uint64_t startSector, uint64_t sectorCount,
                          const std::string& imagePath, ImageCopyProgress callback, void* context) {
  const std::string path = DrivePathFromNumber(driveNumber);
  if (path.empty()) return kErrorFileNotFound;
  return OpenSource(path, startSector, sectorCount, imagePath, callback, context);
}

int DiskImageCopier::OpenSource(const std::string& sourcePath, uint64_t startSector, uint64_t sectorCount,
                                const std::string& imagePath, ImageCopyProgress callback, void* context) {
  Close();
  startSector_ = startSector;
  sectorCount_ = sectorCount;
  callback_ = callback;
  context_ = context;
  sectorSize_ = 512;

  int status = source_.Open(sourcePath, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  status = source_.GetLogicalSectorSize(sectorSize_);
  if (status != kSuccess) return status;
  uint64_t bytes = 0;
  status = source_.GetSize(bytes);
  if (status != kSuccess) return status;
  uint64_t driveSectors = bytes / sectorSize_;
  if (driveSectors == 0) {
    DriveGeometry geometry;
    if (source_.GetGeometry(geometry) == kSuccess) {
      driveSectors = geometry.cylinders * geometry.tracksPerCylinder * geometry.sectorsPerTrack;
    }
  }
  if (startSector_ > driveSectors) return kErrorInvalidParameter;
  // A count of 0 means "to the end of the drive" from the start sector; a
  // count past the end would copy bytes the drive does not have.
  if (sectorCount_ == 0) sectorCount_ = driveSectors - startSector_;
  if (sectorCount_ > driveSectors - startSector_) return kErrorInvalidParameter;

  uint64_t sourceId = 0, imageDevice = 0;
  source_.GetDeviceId(sourceId);
  // The image is created or emptied: an older, longer image must not keep a
  // tail of sectors that do not belong to this copy.
  status = image_.Open(imagePath, FileMode::kWriteCreateTruncate);
  if (status != kSuccess) return status;
  if (image_.IsBlockDevice() && image_.GetDeviceId(imageDevice) == kSuccess && imageDevice == sourceId) {
    return kErrorInvalidParameter;  // never write onto the disk being copied
  }
  return kSuccess;
}

int DiskImageCopier::Run(int driveNumber, uint64_t startSector, uint64_t sectorCount, const std::string& imagePath,
                         ImageCopyProgress callback, void* context) {
  const std::string path = DrivePathFromNumber(driveNumber);
  if (path.empty()) return kErrorFileNotFound;
  return RunSource(path, startSector, sectorCount, imagePath, callback, context);
}

int DiskImageCopier::RunSource(const std::string& sourcePath, uint64_t startSector, uint64_t sectorCount,
                               const std::string& imagePath, ImageCopyProgress callback, void* context) {
  int status = OpenSource(sourcePath, startSector, sectorCount, imagePath, callback, context);
  if (status == kSuccess) status = Copy();
  if (status == kSuccess) status = image_.Flush();
  Close();
  return status;
}

int DiskImageCopier::Copy() {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBlockSize]);
  if (!buffer) return kErrorNotEnoughMemory;
  const uint64_t startTime = TickCountMs();
  uint64_t lastEstimate = startTime;
  int secondsLeft = -1;

  const uint64_t totalBytes = sectorCount_ * sectorSize_;
  const uint64_t sourceOffset = startSector_ * sectorSize_;
  uint64_t done = 0;
  while (done < totalBytes) {
    const size_t block = static_cast<size_t>(std::min<uint64_t>(kBlockSize, totalBytes - done));
    size_t got = 0;
    int status = source_.ReadAt(sourceOffset + done, buffer.get(), block, got);
    const size_t whole = got / sectorSize_ * sectorSize_;
    if (whole > 0) {
      int writeStatus = image_.WriteAt(done, buffer.get(), whole);
      if (writeStatus != kSuccess) return writeStatus;
      done += whole;
    }
    if (status != kSuccess || whole < block) return kErrorReadFault;

    const uint64_t now = TickCountMs();
    if (now - lastEstimate >= kEstimateIntervalMs) {
      const uint64_t elapsed = (now - startTime) / 1000;
      uint64_t rate = elapsed == 0 ? 0 : done / elapsed;
      if (rate == 0) rate = 1;
      const uint64_t left = (totalBytes - done) / rate;
      secondsLeft = left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
      lastEstimate = now;
    }
    if (callback_ != nullptr) {
      const int percent = static_cast<int>(done * 100 / totalBytes);
      int answer = callback_(context_, percent, done / sectorSize_, totalBytes / sectorSize_, secondsLeft);
      if (answer != 0) return answer;
    }
  }
  return kSuccess;
}

void DiskImageCopier::Close() {
  source_.Close();
  image_.Close();
}

}  // namespace pictorix
