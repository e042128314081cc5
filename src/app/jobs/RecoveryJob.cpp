#include "app/jobs/RecoveryJob.h"

#include <atomic>

#include "app/jobs/RecoveredTimes.h"
#include "disk/SalvageScope.h"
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

std::string UnreadableSectorsText(uint64_t sectors) {
  return "Written with " + std::to_string(sectors) + (sectors == 1 ? " unreadable sector" : " unreadable sectors") +
         " (zeros in their place)";
}

std::string DestinationFailureText(int destinationFailure, const std::string& destinationRoot) {
  switch (destinationFailure) {
    case kErrorDiskFull: return "the destination '" + destinationRoot + "' is full; recovery stopped. Free some space or choose another folder, then recover again.";
    case kErrorWriteProtect: return "the destination '" + destinationRoot + "' is read-only; recovery stopped. Choose a folder you can write to.";
    case kErrorPathNotFound: return "the destination '" + destinationRoot + "' is gone (removed or unmounted); recovery stopped.";
    default: return "the destination '" + destinationRoot + "' cannot take more files: " + StatusText(destinationFailure);
  }
}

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
  // The file is written under a temporary name: show the name it will take.
  const std::string& shown = job->shownDestination_.empty() ? path : job->shownDestination_;
  if (job->progress_ != nullptr && *job->progress_) (*job->progress_)(shown, percent * scale / 100);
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
    const std::string folder = slash != std::string::npos && slash > 0 ? destination.substr(0, slash) : ".";
    outcome.status = EnsureDirectory(folder);
    if (outcome.status == kSuccess) {
      // A folder is written as a tree by its engine; a file goes to a
      // temporary name first.
      const bool isFile = item.record.isDirectory == 0;
      const std::string written = isFile ? TemporaryPathIn(folder) : destination;
      shownDestination_ = destination;
      item.engine->SetCallbacks(nullptr, OnExtractProgress, this, 100);
      {
        // Sectors that cannot be read are written as zeros and counted.
        SalvageScope salvage;
        outcome.status = item.engine->Recover(item.record, written, CountPathSeparators(root_));
        outcome.unreadableSectors = salvage.UnreadableSectors();
      }
      shownDestination_.clear();
      if (outcome.status == kSuccess) outcome.status = VerifyWritten(item.record, written);
      if (isFile && outcome.status == kSuccess) outcome.status = PublishWithoutReplacing(written, outcome.destination);
      if (isFile && outcome.status != kSuccess) RemoveFile(written);
      // The file (or folder) takes the times the file system gave it.
      if (outcome.status == kSuccess) SetRecoveredTimes(item.record, outcome.destination);
      if (outcome.status == kUserCancel) {
        summary.cancelled = true;
        return false;
      }
    }
  }
  outcome.text = outcome.status != kSuccess       ? StatusText(outcome.status)
                 : outcome.unreadableSectors > 0 ? UnreadableSectorsText(outcome.unreadableSectors)
                                                 : "Success";
  ++summary.done;
  if (outcome.status != kSuccess) {
    ++summary.failed;
  } else if (outcome.unreadableSectors > 0) {
    ++summary.withUnreadable;
  }
  summary.destinationFailure = DestinationFailureOf(outcome.status, root_);
  if (onOutcome) onOutcome(outcome, summary);
  return summary.destinationFailure == 0;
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
