#pragma once
// Scanning a list of targets one after the other: each gets its engine from
// the factory (the deep scan unless a quick scan is asked for), an earlier
// unfinished scan is continued or discarded as the caller decides, progress
// is turned into what a progress window or line shows, and a cancel stops
// the job while keeping what was found.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/jobs/Job.h"
#include "app/jobs/ScanProgress.h"
#include "disk/FileSystemDetection.h"
#include "engine/IFileRecoveryParse.h"

namespace pictorix {

struct ScanTarget {
  std::string imagePath;     // an image file (or device) scanned whole; "" for a partition
  int driveNumber = -1;      // a partition: its drive (a disk, or a registered image)
  uint64_t startSector = 0;
  uint64_t sectorCount = 0;
  char16_t driveTag = 0;     // letter or ordinal, copied into every record
  VolumeKind kind = VolumeKind::kNone;  // what the target starts with, set with the engine
  std::unique_ptr<IFileRecoveryParse> engine;  // created by the job

  bool IsImage() const { return !imagePath.empty(); }
};

// The line that names what is being scanned.
std::string ScanStageText(const ScanTarget& target);

struct ScanJobCallbacks {
  std::function<void(const std::string& stage)> onStage;
  std::function<void(const ScanProgressView& view)> onProgress;
  // Asked when an earlier scan of the target can be continued: true continues it.
  std::function<bool(const ScanTarget& target)> continueEarlierScan;
};

class ScanJob : public Job {
 public:
  ScanJob(std::vector<ScanTarget>& targets, bool deep, ScanJobCallbacks callbacks = {}) :
      targets_(targets), deep_(deep), callbacks_(std::move(callbacks)) {}

  // Scans every target in order. A cancel ends the job after the current
  // target (its results are kept: kCancelled); a target without an engine
  // ends it (kFailed, NoEngine() true) and `FailedStatus` tells why
  // (kErrorInvalidData: no FAT or NTFS file system for a quick scan); a scan
  // that ended with an error gives kFailed with LastScanStatus. A quick scan
  // (`deep` false) runs the deep engine without its sweep, so its results
  // are kept like a deep scan's.
  JobEnd Run(JobControl& control) override;
  // Last status of an engine's Scan (0, an error, or kUserCancel).
  int LastScanStatus() const { return lastStatus_; }
  int FailedStatus() const { return failedStatus_; }
  bool NoEngine() const { return failedStatus_ != 0; }
  bool Cancelled() const { return cancelled_; }

 private:
  static int OnProgress(void* context, int percent, int share, int secondsLeft, uint64_t done, uint64_t total,
                        uint64_t found, int reserved);

  std::vector<ScanTarget>& targets_;
  bool deep_;
  ScanJobCallbacks callbacks_;
  JobControl* control_ = nullptr;
  std::string stage_;
  int lastStatus_ = 0;
  int failedStatus_ = 0;
  bool cancelled_ = false;
};

// Opens the engine of a target without scanning (the factory's choice).
int CreateTargetEngine(ScanTarget& target, bool deep);

}  // namespace pictorix
