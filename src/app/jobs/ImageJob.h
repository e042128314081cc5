#pragma once
// Copying a whole disk, one of its volumes or a free stretch into an image
// file: the checks made on the destination before the copy, and the copy
// itself with progress, cancel and a result the caller can act on.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/jobs/Job.h"

namespace pictorix {

struct ImageSource {
  std::string devicePath;   // the disk ("/dev/sdb") or an image file
  uint64_t startSector = 0;
  uint64_t sectorCount = 0;  // 0: to the end of the disk
  uint32_t sectorSize = 512;
  bool wholeDisk = false;    // the whole disk rather than one volume of it
  uint64_t Bytes() const { return sectorCount * sectorSize; }
};

enum class DestinationProblem {
  kNone,
  kFolderMissing,  // the destination's folder does not exist
  kSameVolume,     // the image would be written onto what is being copied
  kFat32Limit,     // a FAT32 destination cannot hold a file of 4 GiB or more
  kFatLimit,       // a FAT12/16 destination cannot hold more than 2 GiB
  kNoSpace,        // the destination's free space is not larger than the image
};

// What the checks need to know about the destination; replaceable for tests.
struct DestinationFacts {
  bool folderExists = false;
  bool sameDevice = false;       // destination lies on the source volume (or disk)
  std::string fileSystem;        // "FAT32", "FAT", "NTFS", "ext4", ... ("" unknown)
  bool freeBytesKnown = false;
  uint64_t freeBytes = 0;
};

DestinationFacts ProbeDestination(const ImageSource& source, const std::string& imagePath);
DestinationProblem CheckDestination(const ImageSource& source, const DestinationFacts& facts);
// One line for the user, in English.
std::string DestinationProblemText(DestinationProblem problem);

struct ImageProgress {
  int percent = 0;
  uint64_t doneSectors = 0;
  uint64_t totalSectors = 0;
  int secondsLeft = -1;  // -1 until the first estimate
};
// "Copied 42%  123456 / 300000 sectors  Time left: 3 Min 5 Sec"
std::string FormatImageProgress(const ImageProgress& progress);

enum class ImageJobResult { kFinished = 1, kCancelled = 2, kFailed = 3 };

struct ImageJobOutcome {
  ImageJobResult result = ImageJobResult::kFailed;
  int status = 0;  // 0, kUserCancel or the error that ended the copy
  // Sectors that could not be read and are zeros in the image; they are
  // listed in mapPath, and running the same copy again retries only them.
  uint64_t unreadableSectors = 0;
  std::string mapPath;
  // Where the image is while it is not complete (after a cancel or an error).
  std::string partialPath;
  bool retriedFromMap = false;  // this run read only what an earlier map listed
};

// Runs the copy on the calling thread. `cancel` is polled at every progress
// report; `onProgress` receives each report (may be empty).
ImageJobOutcome RunImageJob(const ImageSource& source, const std::string& imagePath, const std::atomic<bool>* cancel,
                            const std::function<void(const ImageProgress&)>& onProgress);

// The copy as a job: RunImageJob with the control's cancel and check-ins;
// each report goes to `onProgress` (the sector counts) and, as a line, to
// the control.
class ImageJob : public Job {
 public:
  ImageJob(ImageSource source, std::string imagePath, std::function<void(const ImageProgress&)> onProgress = {}) :
      source_(std::move(source)), imagePath_(std::move(imagePath)), onProgress_(std::move(onProgress)) {}

  JobEnd Run(JobControl& control) override;
  const ImageJobOutcome& Outcome() const { return outcome_; }

 private:
  ImageSource source_;
  std::string imagePath_;
  std::function<void(const ImageProgress&)> onProgress_;
  ImageJobOutcome outcome_;
};

}  // namespace pictorix
