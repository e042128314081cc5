#pragma once
// Copies a run of sectors of a disk into an image file, block by block, with
// progress and an estimate of the time left. The disk is only read.
#include <cstdint>
#include <string>

#include "platform/PlatformFile.h"

namespace pictorix {

// (context, percent, done sectors, total sectors, seconds left or -1) → 0 to go on.
using ImageCopyProgress = int (*)(void* context, int percent, uint64_t doneSectors, uint64_t totalSectors,
                                  int secondsLeft);

class DiskImageCopier {
 public:
  static constexpr size_t kBlockSize = 65536;
  static constexpr uint64_t kEstimateIntervalMs = 5000;

  // Opens drive `driveNumber` and the image file. A sector count of 0 copies
  // from the start sector to the end of the drive.
  int Open(int driveNumber, uint64_t startSector, uint64_t sectorCount, const std::string& imagePath,
           ImageCopyProgress callback, void* context);
  // The same with the source named by its device path (or any readable file).
  int OpenSource(const std::string& sourcePath, uint64_t startSector, uint64_t sectorCount,
                 const std::string& imagePath, ImageCopyProgress callback, void* context);
  // Open, then copy; both files are closed when it returns. The result is 0
  // when every sector was copied, else the error or the callback's answer.
  int Run(int driveNumber, uint64_t startSector, uint64_t sectorCount, const std::string& imagePath,
          ImageCopyProgress callback, void* context);
  int RunSource(const std::string& sourcePath, uint64_t startSector, uint64_t sectorCount,
                const std::string& imagePath, ImageCopyProgress callback, void* context);

  uint32_t SectorSize() const { return sectorSize_; }
  uint64_t SectorCount() const { return sectorCount_; }

 private:
  int Copy();
  void Close();

  uint32_t sectorSize_ = 512;
  uint64_t startSector_ = 0;
  uint64_t sectorCount_ = 0;
  PlatformFile source_;
  PlatformFile image_;
  ImageCopyProgress callback_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace pictorix
