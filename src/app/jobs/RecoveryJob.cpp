/*
 * Recovers each chosen found item through its own engine and keeps running counts. Run walks the
 * items in order, takes each destination from the caller's chooser or from RecoveryDestination,
 * and hands it to RecoverOne. RecoverOne creates the folder, has the engine write a file under a
 * temporary name, checks the result, gives it its real name, sets its times and passes the outcome
 * to the sink. While an engine writes, it reaches this job through OnExtractProgress and the
 * context pointer, so control_ and shownDestination_ matter only during Run. The job stops at a
 * cancel, or when DestinationFailureOf marks a status as a destination failure.
 */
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
  // A folder record is written as a tree, so only its existence is checked and its size is never
  // compared.
  if (record.isDirectory != 0) return IsDirectory(path) ? kSuccess : kErrorPathNotFound;
  PlatformFile file;
  int status = file.Open(path, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  uint64_t size = 0;
  status = file.GetSize(size);
  if (status != kSuccess) return status;
  // Any size other than the record's counts as incomplete: a record of 4096 bytes written as 4000
  // bytes gives kErrorHandleEof.
  return size == record.size ? kSuccess : kErrorHandleEof;
}

}  // namespace

// A count of 1 takes the singular: "Written with 1 unreadable sector (zeros in their place)".
std::string UnreadableSectorsText(uint64_t sectors) {
  return "Written with " + std::to_string(sectors) + (sectors == 1 ? " unreadable sector" : " unreadable sectors") +
         " (zeros in their place)";
}

// The three statuses a user can act on get advice; any other status is named by its StatusText.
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
  // The cut is applied to the whole path after FreeChildPath chose a free name.
  if (path.size() > kMaxDestinationPath) path = TruncateUtf8(path, kMaxDestinationPath);
  return path;
}

void RecoveryJob::ReportFile(int filePercent) {
  const int total = summary_.total > 0 ? summary_.total : 1;
  // Each finished file counts 100 and the current one its own percent: 4 files, 1 done, current at
  // 50 gives (100 + 50) / 4 = 37. A total of 0 is taken as 1 so nothing is divided by zero.
  const int percent = static_cast<int>((static_cast<int64_t>(summary_.done) * 100 + filePercent) / total);
  control_->Report(JobProgress{percent,
                               "Recovering " + std::to_string(summary_.done + 1) + " of " +
                                   std::to_string(summary_.total) + ": " + shownDestination_,
                               shownDestination_});
}

int RecoveryJob::OnExtractProgress(void* context, int percent, int scale, int, const std::string& path) {
  auto* job = static_cast<RecoveryJob*>(context);
  // Returning kUserCancel tells the engine to stop writing.
  if (job->control_->CheckIn()) return kUserCancel;
  // The file is written under a temporary name: show the name it will take.
  if (job->shownDestination_.empty()) job->shownDestination_ = path;
  // The file's percent is scaled by `scale`: 40 with scale 50 gives 20.
  job->ReportFile(percent * scale / 100);
  return 0;
}

bool RecoveryJob::RecoverOne(const RecoveryItem& item, const std::string& destination) {
  RecoveryOutcome outcome;
  outcome.destination = destination;
  if (item.engine == nullptr) {
    outcome.status = kErrorInvalidParameter;
  } else {
    const size_t slash = destination.rfind('/');
    // The folder is everything before the last '/'; with no slash, or one only at the start, "."
    // is used.
    const std::string folder = slash != std::string::npos && slash > 0 ? destination.substr(0, slash) : ".";
    outcome.status = EnsureDirectory(folder);
    if (outcome.status == kSuccess) {
      // A folder is written as a tree by its engine; a file goes to a
      // temporary name first.
      const bool isFile = item.record.isDirectory == 0;
      // The temporary name is in the same folder as the destination.
      const std::string written = isFile ? TemporaryPathIn(folder) : destination;
      shownDestination_ = destination;
      item.engine->SetCallbacks(nullptr, OnExtractProgress, this, 100);
      {
        // Sectors that cannot be read are written as zeros and counted.
        SalvageScope salvage;
        outcome.status = item.engine->Recover(item.record, written, CountPathSeparators(root_));
        outcome.unreadableSectors = salvage.UnreadableSectors();
      }
      // The engine outlives this job: it keeps no pointer to it.
      item.engine->SetCallbacks(nullptr, nullptr, nullptr, 100);
      shownDestination_.clear();
      // Verification runs only after the engine reported success.
      if (outcome.status == kSuccess) outcome.status = VerifyWritten(item.record, written);
      if (isFile && outcome.status == kSuccess) outcome.status = PublishWithoutReplacing(written, outcome.destination);
      // Any failure of a file, including a cancel or a failed check or rename, removes the
      // temporary file.
      if (isFile && outcome.status != kSuccess) RemoveFile(written);
      // The file (or folder) takes the times the file system gave it.
      if (outcome.status == kSuccess) SetRecoveredTimes(item.record, outcome.destination);
      // A cancel returns before the item is counted or sent to the sink, so summary_.done leaves
      // it out.
      if (outcome.status == kUserCancel) {
        summary_.cancelled = true;
        return false;
      }
    }
  }
  outcome.text = outcome.status != kSuccess       ? StatusText(outcome.status)
                 : outcome.unreadableSectors > 0 ? UnreadableSectorsText(outcome.unreadableSectors)
                                                 : "Success";
  ++summary_.done;
  // A file with unreadable sectors is counted in withUnreadable, not failed, so Succeeded() counts
  // only plain successes.
  if (outcome.status != kSuccess) {
    ++summary_.failed;
  } else if (outcome.unreadableSectors > 0) {
    ++summary_.withUnreadable;
    summary_.unreadableSectors += outcome.unreadableSectors;
  }
  // Set again for each item; since Run stops at the first non-zero value, the value kept is the
  // one that ended the job.
  summary_.destinationFailure = DestinationFailureOf(outcome.status, root_);
  if (onOutcome_) onOutcome_(outcome, summary_);
  return summary_.destinationFailure == 0;
}

JobEnd RecoveryJob::Run(JobControl& control) {
  control_ = &control;
  // Each Run starts from fresh counts.
  summary_ = RecoverySummary{};
  summary_.total = static_cast<int>(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    // A cancel is checked before each item as well as during its writing.
    if (control.CheckIn()) {
      summary_.cancelled = true;
      break;
    }
    const std::string destination =
        chooseDestination_ ? chooseDestination_(i, items_[i]) : RecoveryDestination(root_, items_[i].record);
    if (!RecoverOne(items_[i], destination)) break;
  }
  control_ = nullptr;
  if (summary_.cancelled) return JobEnd::kCancelled;
  // Files that failed alone still give kFinished.
  return summary_.destinationFailure != 0 ? JobEnd::kFailed : JobEnd::kFinished;
}

}  // namespace pictorix
