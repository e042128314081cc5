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

#include "engine/IFileRecoveryParse.h"
#include "engine/SafeFileWrite.h"  // DestinationFailureOf

namespace pictorix {

struct RecoveryItem {
  FoundFileRecord record;
  IFileRecoveryParse* engine = nullptr;  // the engine that found the record
};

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

class RecoveryJob {
 public:
  // Called after each file with its outcome and the running counts.
  using OutcomeSink = std::function<void(const RecoveryOutcome&, const RecoverySummary&)>;
  // Called while a file is written: (destination, percent of that file).
  using ProgressSink = std::function<void(const std::string&, int)>;

  RecoveryJob(std::string destinationRoot, const std::atomic<bool>* cancel) :
      root_(std::move(destinationRoot)), cancel_(cancel) {}

  RecoverySummary Run(const std::vector<RecoveryItem>& items, const OutcomeSink& onOutcome,
                      const ProgressSink& onProgress = {});
  // One file to a destination path chosen by the caller (made safe already).
  RecoverySummary RunAt(const RecoveryItem& item, const std::string& destination, const OutcomeSink& onOutcome,
                        const ProgressSink& onProgress = {});

 private:
  // Writes one item to `destination`; false when the job must end (cancelled,
  // or the destination can take no more).
  bool RecoverOne(const RecoveryItem& item, const std::string& destination, RecoverySummary& summary,
                  const OutcomeSink& onOutcome);

  static int OnExtractProgress(void* context, int percent, int scale, int status, const std::string& path);

  std::string root_;
  const std::atomic<bool>* cancel_;
  const ProgressSink* progress_ = nullptr;
  std::string shownDestination_;  // the real name of the file being written
};

}  // namespace pictorix
