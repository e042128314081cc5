#include "app/jobs/RecoveryJob.h"

#include "app/jobs/RecoveredTimes.h"
#include "engine/FileCategory.h"
#include "engine/RecoveryPaths.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"
#include "platform/TextCodec.h"

namespace pictorix {
namespace {

// A file that the engine reported as written must really be there, whole.
int VerifyWritten(const FoundFileRecord& record, const std::string& path) {
  if (record.isDirectory != 0) return IsDirectory(path) ? kSuccess : kErrorPathNotFound;
  PlatformFile file;
  int status = file.Open(path, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  uint64_t size = 0;
  status = file.GetSize(size);
  if (status != kSuccess) return status;
  return size == record.size ? kSuccess : kErrorHandleEof;
}

}  // namespace

std::string RecoveryDestination(const std::string& destinationRoot, const FoundFileRecord& record) {
  const std::string name = RecordName(record);
  const std::string folder =
      JoinPath(destinationRoot, CategoryFolderName(CategoryOf(ExtensionOf(name))));
  std::string path = FreeChildPath(folder, SafePathComponent(name));
  if (path.size() > kMaxDestinationPath) path = TruncateUtf8(path, kMaxDestinationPath);
  return path;
}

int RecoveryJob::OnExtractProgress(void* context, int percent, int scale, int, const std::string& path) {
  auto* job = static_cast<RecoveryJob*>(context);
  if (job->cancel_ != nullptr && job->cancel_->load()) return kUserCancel;
  if (job->progress_ != nullptr && *job->progress_) (*job->progress_)(path, percent * scale / 100);
  return 0;
}

bool RecoveryJob::RecoverOne(const RecoveryItem& item, const std::string& destination, RecoverySummary& summary,
                             const OutcomeSink& onOutcome) {
  RecoveryOutcome outcome;
  outcome.destination = destination;
  if (item.engine == nullptr) {
    outcome.status = kErrorInvalidParameter;
  } else {
    const size_t slash = destination.rfind('/');
    if (slash != std::string::npos && slash > 0) outcome.status = EnsureDirectory(destination.substr(0, slash));
    if (outcome.status == kSuccess) {
      item.engine->SetCallbacks(nullptr, OnExtractProgress, this, 100);
      outcome.status = item.engine->Recover(item.record, destination, CountPathSeparators(root_));
      if (outcome.status == kUserCancel) {
        summary.cancelled = true;
        return false;
      }
      if (outcome.status == kSuccess) outcome.status = VerifyWritten(item.record, destination);
      if (outcome.status == kSuccess) SetRecoveredTimes(item.record, destination);
    }
  }
  outcome.text = outcome.status == kSuccess ? "Success" : StatusText(outcome.status);
  ++summary.done;
  if (outcome.status != kSuccess) ++summary.failed;
  if (onOutcome) onOutcome(outcome, summary);
  return true;
}

RecoverySummary RecoveryJob::Run(const std::vector<RecoveryItem>& items, const OutcomeSink& onOutcome,
                                 const ProgressSink& onProgress) {
  RecoverySummary summary;
  summary.total = static_cast<int>(items.size());
  progress_ = &onProgress;
  for (const RecoveryItem& item : items) {
    if (cancel_ != nullptr && cancel_->load()) {
      summary.cancelled = true;
      break;
    }
    if (!RecoverOne(item, RecoveryDestination(root_, item.record), summary, onOutcome)) break;
  }
  progress_ = nullptr;
  return summary;
}

RecoverySummary RecoveryJob::RunAt(const RecoveryItem& item, const std::string& destination,
                                   const OutcomeSink& onOutcome, const ProgressSink& onProgress) {
  RecoverySummary summary;
  summary.total = 1;
  progress_ = &onProgress;
  if (cancel_ != nullptr && cancel_->load()) {
    summary.cancelled = true;
  } else {
    RecoverOne(item, destination, summary, onOutcome);
  }
  progress_ = nullptr;
  return summary;
}

}  // namespace pictorix
