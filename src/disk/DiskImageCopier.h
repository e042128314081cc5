#pragma once
// Copies a run of sectors of a disk into an image file, block by block, with
// progress and an estimate of the time left. The disk is only read.
//
// A failing disk is copied whole: sectors that cannot be read are written
// as zeros and the copy goes on. The image is written under a temporary name
// (the image's name + ".part") and takes its own name only when every sector
// was tried; a map beside it (the image's name + ".map") lists what could not
// be read (or, after a cancel, was not tried yet). Run again with the same
// source, range and image, the copy reads only what that map lists.
#include <cstdint>
#include <string>

#include "disk/ByteRanges.h"
#include "disk/SectorSource.h"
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
  // when every sector was tried (UnreadableSectors says how many gave
  // zeros), else the error or the callback's answer.
  int Run(int driveNumber, uint64_t startSector, uint64_t sectorCount, const std::string& imagePath,
          ImageCopyProgress callback, void* context);
  int RunSource(const std::string& sourcePath, uint64_t startSector, uint64_t sectorCount,
                const std::string& imagePath, ImageCopyProgress callback, void* context);

  uint32_t SectorSize() const { return sectorSize_; }
  uint64_t SectorCount() const { return sectorCount_; }
  // Sectors that could not be read, written as zeros (after Run).
  uint64_t UnreadableSectors() const { return unreadable_.TotalBytes() / sectorSize_; }
  // True when this run read only what an earlier run's map listed.
  bool RetriedFromMap() const { return retrying_; }
  static std::string MapPathOf(const std::string& imagePath) { return imagePath + ".map"; }
  static std::string PartPathOf(const std::string& imagePath) { return imagePath + ".part"; }

 private:
  int Copy();
  int CopyRange(uint64_t offset, uint64_t length, bool uncached, uint8_t* buffer);
  int Report();
  int Finish(int status);
  std::string MapHeading() const;
  void Close();

  std::string sourcePath_;
  std::string imagePath_;
  uint32_t sectorSize_ = 512;
  uint64_t startSector_ = 0;
  uint64_t sectorCount_ = 0;
  PlatformFile source_;
  SectorSource reader_;
  PlatformFile image_;
  ImageCopyProgress callback_ = nullptr;
  void* context_ = nullptr;
  // Bytes of the copy (from its first byte): what is still to read, and what
  // could not be read.
  ByteRanges pending_;
  ByteRanges unreadable_;
  bool retrying_ = false;
  uint64_t toRead_ = 0;
  uint64_t done_ = 0;
  uint64_t startTime_ = 0;
  uint64_t lastEstimate_ = 0;
  int secondsLeft_ = -1;
};

}  // namespace pictorix
