#pragma once
// Recovering chosen found files into a destination folder: one subfolder per
// category ("photo", "audio", ...), names made safe and numbered "name(1).ext"
// so nothing is overwritten, one outcome per file, and counts. Each file is
// written under a hidden temporary name beside its destination and takes its
// real name only when complete, so a failed or cancelled file leaves nothing
// under a real name; a destination that can take no more (full, read-only,
// gone) ends the job after its first failure.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/jobs/FoundItem.h"
#include "app/jobs/Job.h"
#include "engine/IFileRecoveryParse.h"
#include "engine/SafeFileWrite.h"  // DestinationFailureOf

namespace pictorix {

using RecoveryItem = FoundItem;

struct RecoveryOutcome {
  std::string destination;  // where the file was (or would have been) written
  int status = 0;           // 0, an error, or kUserCancel
  std::string text;         // "Success", UnreadableSectorsText or the error's English text
  // Sectors of the file that could not be read: written whole, with zeros
  // in their place (status 0, but not a plain success).
  uint64_t unreadableSectors = 0;
};

struct RecoverySummary {
  int total = 0;
  int done = 0;
  int failed = 0;
  int withUnreadable = 0;  // written whole, but with unreadable sectors as zeros
  uint64_t unreadableSectors = 0;  // of all those files together
  bool cancelled = false;
  // Not 0 when the destination could take no more files: the status of the
  // failure that ended the job (kErrorDiskFull, kErrorWriteProtect,
  // kErrorPathNotFound when the folder is gone).
  int destinationFailure = 0;
  int Succeeded() const { return done - failed - withUnreadable; }
};

// "Written with 3 unreadable sectors (zeros in their place)"
std::string UnreadableSectorsText(uint64_t sectors);
// The one message for a job ended that way.
std::string DestinationFailureText(int destinationFailure, const std::string& destinationRoot);

// Longest destination path, in bytes, that the job hands to an engine.
inline constexpr size_t kMaxDestinationPath = 520;

// The destination of a record: root/category/safe name, numbered when taken,
// cut to kMaxDestinationPath bytes.
std::string RecoveryDestination(const std::string& destinationRoot, const FoundFileRecord& record);

class RecoveryJob : public Job {
 public:
  // Called after each file with its outcome and the running counts.
  using OutcomeSink = std::function<void(const RecoveryOutcome&, const RecoverySummary&)>;

  // The items go into their category folders under `destinationRoot`
  // (RecoveryDestination) unless SetDestinations gives their paths.
  RecoveryJob(std::string destinationRoot, std::vector<RecoveryItem> items, OutcomeSink onOutcome = {}) :
      root_(std::move(destinationRoot)), items_(std::move(items)), onOutcome_(std::move(onOutcome)) {}

  // Where item `index` is written, chosen (and made safe) by the caller just
  // before it is written: the layout of the folders the files were found in.
  using DestinationChooser = std::function<std::string(size_t index, const RecoveryItem& item)>;
  void SetDestinationChooser(DestinationChooser chooser) { chooseDestination_ = std::move(chooser); }

  // Writes the items in order. Progress reports carry the real name of the
  // file being written as their item. kCancelled after a cancel, kFailed
  // when the destination could take no more (Summary().destinationFailure),
  // else kFinished (files that failed alone are counted in the summary).
  JobEnd Run(JobControl& control) override;
  const RecoverySummary& Summary() const { return summary_; }

 private:
  // Writes one item to `destination`; false when the job must end (cancelled,
  // or the destination can take no more).
  bool RecoverOne(const RecoveryItem& item, const std::string& destination);
  void ReportFile(int filePercent);

  static int OnExtractProgress(void* context, int percent, int scale, int status, const std::string& path);

  std::string root_;
  std::vector<RecoveryItem> items_;
  OutcomeSink onOutcome_;
  DestinationChooser chooseDestination_;
  RecoverySummary summary_;
  JobControl* control_ = nullptr;
  std::string shownDestination_;  // the real name of the file being written
};

}  // namespace pictorix
