/*
 * Asks each engine in turn for the records matching the pattern and keeps each with the engine
 * that found it; OnProgress reports the current engine's percent and answers a cancel.
 */
#include "app/jobs/SearchJob.h"

#include "platform/Status.h"

namespace pictorix {

int SearchJob::OnProgress(void* context, int percent, int) {
  auto* job = static_cast<SearchJob*>(context);
  if (job->control_->CheckIn()) return kUserCancel;
  job->control_->Report(JobProgress{percent, "Listing " + std::to_string(percent) + "%", {}});
  return 0;
}

JobEnd SearchJob::Run(JobControl& control) {
  control_ = &control;
  JobEnd end = JobEnd::kFinished;
  for (size_t index = 0; index < engines_.size(); ++index) {
    IFileRecoveryParse* engine = engines_[index];
    // A null engine is skipped before engineStarted_ is called, so that callback never sees its
    // index.
    if (engine == nullptr) continue;
    if (engineStarted_) engineStarted_(index);
    RecordList records;
    engine->SetSearchCallback(OnProgress, this);
    const int status = engine->SearchByExtensions(pattern_, records);
    engine->SetSearchCallback(nullptr, nullptr);
    found_.reserve(found_.size() + records.size());
    // Records are kept even when this engine was cancelled.
    for (const FoundFileRecord& record : records) found_.push_back(FoundItem{record, engine});
    // CancelRequested is also checked, so a cancel the engine did not report as kUserCancel still
    // stops the remaining engines.
    if (status == kUserCancel || control.CancelRequested()) {
      end = JobEnd::kCancelled;
      break;
    }
  }
  control_ = nullptr;
  return end;
}

}  // namespace pictorix
