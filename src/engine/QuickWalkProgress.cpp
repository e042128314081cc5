#include "engine/QuickWalkProgress.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

constexpr int kLastWalkPosition = 79;
// The walk's share when it is part of a larger job, and where its steps start then.
constexpr int kPartShare = 9;
constexpr int kPartFirstPosition = 21;

}  // namespace

QuickWalkProgress::QuickWalkProgress(const QuickScanOptions& options)
    : options_(options), position_(options.share == kPartShare ? kPartFirstPosition : 2) {}

int QuickWalkProgress::Report(int position, int extra) {
  if (options_.callback == nullptr) return 0;
  return options_.callback(options_.context, position, options_.share, extra, 0, 0, 0, 0);
}

int QuickWalkProgress::Start() {
  lastReport_ = TickCountMs();
  return Report(1, -1);
}

int QuickWalkProgress::FolderRead() {
  const uint64_t now = TickCountMs();
  if (now - lastReport_ < kReportIntervalMs) return 0;
  lastReport_ = now;
  int status = 0;
  if (options_.share == 100) {
    status = Report(position_, extra_);
    extra_ = std::max(extra_ - 1, 11);
  } else if (options_.share == kPartShare) {
    status = Report(position_, -1);
  }
  position_ = std::min(position_ + 1, kLastWalkPosition);
  return status;
}

int QuickWalkProgress::Finish(int status, const std::function<void()>& storeFolders, ScanLogStore& store) {
  if (status == 0) {
    status = Report(80, 10);
    if (status == 0) storeFolders();
  }
  if (status == 0) status = Report(100, 0);
  // A scan whose log could not be written has not succeeded.
  const int flushed = store.Flush();
  return status != kSuccess ? status : flushed;
}

}  // namespace pictorix
