/*
 * Scans each target in turn. Run names the target, creates its engine through CreateTargetEngine,
 * and refuses a quick scan of a target whose file system or partition table the engine does not
 * know. It then sets a resumable engine's quick mode, continues or discards an earlier scan as the
 * caller decides, and scans with OnProgress attached and this job as its context. OnProgress turns
 * the engine's numbers into a ScanProgressView for the callback and the job's report.
 */
#include "app/jobs/ScanJob.h"

#include "deepscan/CPartitionedDiskRecovery.h"
#include "deepscan/EngineFactory.h"
#include "deepscan/IResumableScan.h"
#include "platform/Status.h"

namespace pictorix {

std::string ScanStageText(const ScanTarget& target) {
  if (target.IsImage()) {
    const size_t slash = target.imagePath.rfind('/');
    // An image is named by what follows its last '/'.
    return "Scanning image file " + (slash == std::string::npos ? target.imagePath : target.imagePath.substr(slash + 1));
  }
  const char16_t tag = target.driveTag;
  if ((tag >= u'A' && tag <= u'Z') || (tag >= u'a' && tag <= u'z')) {
    return std::string("Scanning volume ") + static_cast<char>(tag) + ":";
  }
  // A tag that is no letter is shown as its number: tag 3 gives "Scanning volume 3".
  return "Scanning volume " + std::to_string(static_cast<int>(tag));
}

int CreateTargetEngine(ScanTarget& target, bool deep) {
  // The old engine is dropped first, so a failed creation leaves the target with none.
  target.engine.reset();
  EngineCreation creation =
      target.IsImage() ? EngineFactory::CreateEngineForImage(target.imagePath, target.driveTag, deep)
                       : EngineFactory::CreateEngineForPartition(target.driveNumber, target.startSector,
                                                                 target.sectorCount, target.driveTag, deep);
  target.engine = std::move(creation.engine);
  target.kind = creation.kind;
  // A missing engine with a success status from the factory still fails, as kErrorInvalidData.
  return target.engine ? kSuccess : (creation.status != kSuccess ? creation.status : kErrorInvalidData);
}

int ScanJob::OnProgress(void* context, int percent, int share, int secondsLeft, uint64_t done, uint64_t total,
                        uint64_t found, int) {
  auto* job = static_cast<ScanJob*>(context);
  if (job->control_->CheckIn()) return kUserCancel;
  const ScanProgressView view = MakeScanProgressView(percent, share, secondsLeft, done, total, found);
  if (job->callbacks_.onProgress) job->callbacks_.onProgress(view);
  job->control_->Report(JobProgress{view.shownPercent, FormatScanProgress(view), job->stage_});
  return 0;
}

JobEnd ScanJob::Run(JobControl& control) {
  control_ = &control;
  cancelled_ = false;
  failedStatus_ = 0;
  lastStatus_ = 0;
  for (ScanTarget& target : targets_) {
    stage_ = ScanStageText(target);
    if (callbacks_.onStage) callbacks_.onStage(stage_);
    // The engine is always created for a deep scan; a quick scan is made by SetQuickOnly below.
    int status = CreateTargetEngine(target, true);
    // The quick scan reads file-system records only: a volume it knows, or
    // a partitioned disk whose partitions it knows.
    const bool partitioned = dynamic_cast<CPartitionedDiskRecovery*>(target.engine.get()) != nullptr;
    const bool knownFileSystem =
        target.kind == VolumeKind::kFat || target.kind == VolumeKind::kNtfs || target.kind == VolumeKind::kExfat;
    if (status == kSuccess && !deep_ && !partitioned && !knownFileSystem) {
      status = kErrorInvalidData;
      target.engine.reset();
    }
    // The first target without an engine ends the whole job; targets scanned before it keep their
    // results.
    if (status != kSuccess) {
      failedStatus_ = status;
      control_ = nullptr;
      return JobEnd::kFailed;
    }
    auto* resumable = dynamic_cast<IResumableScan*>(target.engine.get());
    if (resumable != nullptr) {
      resumable->SetQuickOnly(!deep_);
      if (resumable->HasResumeEntry()) {
        const bool keep = callbacks_.continueEarlierScan && callbacks_.continueEarlierScan(target);
        // Without a callback, or when it answers false, the earlier scan is discarded.
        if (!keep) resumable->DiscardResumeEntry();
      }
    }
    target.engine->SetCallbacks(OnProgress, nullptr, this, 100);
    lastStatus_ = target.engine->Scan("");
    target.engine->SetCallbacks(nullptr, nullptr, nullptr, 100);
    // Only a cancel stops the loop; lastStatus_ is overwritten by each later target, so the last
    // target's status decides between kFinished and kFailed.
    if (lastStatus_ == kUserCancel) {
      cancelled_ = true;
      break;
    }
  }
  control_ = nullptr;
  if (cancelled_) return JobEnd::kCancelled;
  return lastStatus_ == kSuccess ? JobEnd::kFinished : JobEnd::kFailed;
}

}  // namespace pictorix
