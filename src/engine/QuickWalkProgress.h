#pragma once
// What the quick scans of FAT and exFAT volumes share: the options they run
// with, and how their folder walks report progress: position 1 at the start,
// then one step (from 2, or from 21 when the walk is 9% of a larger job, up
// to 79) at most every five seconds while folders are read, 80 while the
// folders on the way to what was found are stored, 100 at the end.
#include <cstdint>
#include <functional>

#include "engine/IFileRecoveryParse.h"
#include "engine/ScanLogStore.h"

namespace pictorix {

struct QuickScanOptions {
  char16_t driveLetter = 0;
  ScanProgressCallback callback = nullptr;
  void* context = nullptr;
  int share = 100;  // the scan's part of the job's progress, handed back in each report
};

class QuickWalkProgress {
 public:
  static constexpr uint64_t kReportIntervalMs = 5000;

  explicit QuickWalkProgress(const QuickScanOptions& options);

  // The first report: 0, or the callback's non-zero answer.
  int Start();
  // After each folder read: a report once the interval has passed.
  int FolderRead();
  // The end of a walk that ended with `status`: when it is 0, reports 80,
  // runs `storeFolders` and reports 100; then writes `store` out. The
  // callback's non-zero answer, else the write's status.
  int Finish(int status, const std::function<void()>& storeFolders, ScanLogStore& store);

 private:
  int Report(int position, int extra);

  QuickScanOptions options_;
  uint64_t lastReport_ = 0;
  int position_ = 2;
  int extra_ = 99;
};

}  // namespace pictorix
