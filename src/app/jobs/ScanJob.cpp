#include "app/jobs/ScanJob.h"

#include "deepscan/CProfessionalRecovery.h"
#include "deepscan/EngineFactory.h"
#include "platform/Status.h"

namespace pictorix {

std::string ScanStageText(const ScanTarget& target) {
  if (target.IsImage()) {
    const size_t slash = target.imagePath.rfind('/');
    return "Scanning image file " + (slash == std::string::npos ? target.imagePath : target.imagePath.substr(slash + 1));
  }
  const char16_t tag = target.driveTag;
  if ((tag >= u'A' && tag <= u'Z') || (tag >= u'a' && tag <= u'z')) {
    return std::string("Scanning volume ") + static_cast<char>(tag) + ":";
  }
  return "Scanning volume " + std::to_string(static_cast<int>(tag));
}

int CreateTargetEngine(ScanTarget& target, bool deep) {
  target.engine.reset();
  EngineCreation creation =
      target.IsImage() ? EngineFactory::CreateEngineForImage(target.imagePath, target.driveTag, deep)
                       : EngineFactory::CreateEngineForPartition(target.driveNumber, target.startSector,
                                                                 target.sectorCount, target.driveTag, deep);
  target.engine = std::move(creation.engine);
  target.kind = creation.kind;
  return target.engine ? kSuccess : (creation.status != kSuccess ? creation.status : kErrorInvalidData);
}

int ScanJob::OnProgress(void* context, int percent, int share, int secondsLeft, uint64_t done, uint64_t total,
                        uint64_t found, int) {
  auto* job = static_cast<ScanJob*>(context);
  if (job->cancel_ != nullptr && job->cancel_->load()) return kUserCancel;
  if (job->callbacks_ != nullptr && job->callbacks_->onProgress) {
    job->callbacks_->onProgress(MakeScanProgressView(percent, share, secondsLeft, done, total, found));
  }
  return 0;
}

ScanJobResult ScanJob::Run(std::vector<ScanTarget>& targets, bool deep, const ScanJobCallbacks& callbacks) {
  callbacks_ = &callbacks;
  cancelled_ = false;
  for (ScanTarget& target : targets) {
    if (callbacks.onStage) callbacks.onStage(ScanStageText(target));
    int status = CreateTargetEngine(target, true);
    if (status == kSuccess && !deep && target.kind != VolumeKind::kFat && target.kind != VolumeKind::kNtfs) {
      status = kErrorInvalidData;  // the quick scan reads FAT and NTFS records only
      target.engine.reset();
    }
    if (status != kSuccess) {
      failedStatus_ = status;
      callbacks_ = nullptr;
      return ScanJobResult::kNoEngine;
    }
    auto* deepEngine = dynamic_cast<CProfessionalRecovery*>(target.engine.get());
    if (deepEngine != nullptr) {
      deepEngine->SetQuickOnly(!deep);
      if (deepEngine->HasResumeEntry()) {
        const bool keep = callbacks.continueEarlierScan && callbacks.continueEarlierScan(target);
        if (!keep) deepEngine->DiscardResumeEntry();
      }
    }
    target.engine->SetCallbacks(OnProgress, nullptr, this, 100);
    lastStatus_ = target.engine->Scan("");
    target.engine->SetCallbacks(nullptr, nullptr, nullptr, 100);
    if (lastStatus_ == kUserCancel) {
      cancelled_ = true;
      break;
    }
  }
  callbacks_ = nullptr;
  return ScanJobResult::kRan;
}

}  // namespace pictorix
