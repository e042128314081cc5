// pictorix-cli recover: writes found files into a destination folder, in
// category folders ("photo", "video", ...) or in the folders they were
// found in, never overwriting, with one outcome per file and a summary.
#include <fmt/core.h>

#include <algorithm>

#include "app/jobs/DestinationCheck.h"
#include "engine/FoundTree.h"
#include "app/jobs/RecoveredTimes.h"
#include "app/jobs/RecoveryJob.h"
#include "app/jobs/SafeNames.h"
#include "app/jobs/ScanProgress.h"
#include "cli/CliCommands.h"
#include "cli/CliDetail.h"
#include "cli/CliOutput.h"
#include "cli/CliSelection.h"
#include "cli/CliTarget.h"
#include "deepscan/IResumableScan.h"
#include "engine/FileCategory.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix::cli {
namespace {

// Results of a kept scan that suits the command (a finished deep scan; for
// --quick also a kept quick scan), or of a scan run (or continued) now.
Results ResultsForRecovery(const RecoverOptions& options) {
  if (options.scan.resume != ResumeChoice::kRestart) {
    Results loaded = LoadResults(options.scan.target);
    auto* deep = dynamic_cast<IResumableScan*>(loaded.target.engine.get());
    if (loaded.error.empty() && deep != nullptr && (deep->EarlierScanFinished() || (options.scan.quick && loaded.complete))) {
      return loaded;
    }
    if (!loaded.notice.empty()) fmt::print(stderr, "pictorix-cli: {}; scanning afresh\n", loaded.notice);
  }
  return ScanForResults(options.scan);
}

}  // namespace

int RunRecover(const RecoverOptions& options) {
  if (options.destination.empty()) {
    fmt::print(stderr, "pictorix-cli: no destination folder given (--to DIR)\n");
    return 1;
  }
  FileSelection selection;
  std::vector<std::string> notes;
  const std::string error = MakeSelection(options.extensions, options.categories, selection, notes);
  if (!error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", error);
    return 1;
  }
  if (PathExists(options.destination) && !IsDirectory(options.destination)) {
    fmt::print(stderr, "pictorix-cli: '{}' is a file; the destination must be a folder (a missing one is created)\n",
               options.destination);
    return 1;
  }
  // Before anything is created: a destination on the scanned medium itself
  // can overwrite the deleted files this recovery is after.
  ScanTarget scanned;
  if (!options.allowSameDevice && ResolveTarget(options.scan.target, scanned).empty() &&
      DestinationOnScannedMedium(options.destination, scanned)) {
    fmt::print(stderr,
               "pictorix-cli: '{}' is on the medium being recovered from ('{}'): writing there can overwrite the "
               "deleted files you are recovering. Choose a folder on another disk, or add --allow-same-device to "
               "write there anyway.\n",
               PrintableName(options.destination), PrintableName(ScanTargetName(scanned)));
    return 1;
  }
  int status = CreateDirectories(options.destination);
  if (status == kErrorWriteProtect || status == kErrorDiskFull) {
    fmt::print(stderr, "pictorix-cli: {}\n", DestinationFailureText(status, options.destination));
    return 1;
  }
  if (status != kSuccess && status != kErrorAlreadyExists) {
    fmt::print(stderr, "pictorix-cli: {}\n",
               WithDetail(fmt::format("cannot create the folder '{}': {}", options.destination, StatusText(status)),
                          status));
    return 1;
  }
  for (const std::string& note : notes) fmt::print(stderr, "note: {}\n", note);
  Results results = ResultsForRecovery(options);
  if (!results.error.empty() || !results.target.engine) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  if (results.cancelled) {
    fmt::print(stderr, "Scan cancelled; nothing was recovered. Run the command again to continue the scan.\n");
    return 2;
  }
  if (!results.note.empty()) fmt::print(stderr, "{}\n", results.note);
  IFileRecoveryParse& engine = *results.target.engine;

  // The files to write: those of the chosen types (carved copies of
  // file-system files left out), or everything found.
  std::vector<RecoveryItem> items;
  std::vector<std::vector<std::string>> folders;
  for (SelectedFile& file : SelectFiles(engine, selection)) {
    items.push_back({file.record, &engine});
    folders.push_back(std::move(file.folders));
  }
  // In the folders layout the found folders take their times after their contents.
  std::vector<FoundTreeItem> foundFolders;
  if (options.layout == RecoverLayout::kFolders) {
    WalkFoundTree(engine, [&](const FoundTreeItem& item) {
      if (item.record.isDirectory != 0) foundFolders.push_back(item);
      return 0;
    });
  }
  InstallInterruptHandler();
  const auto report = [&](const RecoveryOutcome& outcome, const RecoverySummary&) {
    if (outcome.status == kSuccess && outcome.unreadableSectors > 0) {
      fmt::print("damaged   {}: {}\n", PrintableName(outcome.destination), outcome.text);
    } else if (outcome.status == kSuccess) {
      fmt::print("recovered {}\n", PrintableName(outcome.destination));
    } else {
      fmt::print(stderr, "failed    {}: {}\n", PrintableName(outcome.destination),
                 WithDetail(outcome.text, outcome.status));
    }
    ClearFailureDetail();  // each file's detail is its own
  };
  RecoveryJob job(options.destination, std::move(items), report);
  if (options.layout == RecoverLayout::kFolders) {
    // Each file into the folders it was found in.
    job.SetDestinationChooser([&](size_t index, const RecoveryItem& item) {
      const std::string name = RecordName(item.record);
      const RecoveryPath path = ChooseRecoveryPath(options.destination, folders[index], name);
      if (path.renamed) {
        fmt::print("{}{}: name changed to be safe on this system\n", PrintableName(FolderPath(folders[index])),
                   PrintableName(name));
      }
      return path.path;
    });
  }
  JobControl control(CancelFlag());
  job.Run(control);
  if (options.layout == RecoverLayout::kFolders) SetRecoveredFolderTimes(options.destination, foundFolders);
  const RecoverySummary& summary = job.Summary();
  if (summary.destinationFailure != 0) {
    fmt::print(stderr, "pictorix-cli: {}\n", DestinationFailureText(summary.destinationFailure, options.destination));
  }
  if (summary.withUnreadable > 0) {
    fmt::print("{} of {} files recovered, {} with unreadable sectors, {} failed, into {}\n", summary.Succeeded(),
               summary.total, summary.withUnreadable, summary.failed, options.destination);
  } else {
    fmt::print("{} of {} files recovered, {} failed, into {}\n", summary.Succeeded(), summary.total, summary.failed,
               options.destination);
  }
  if (summary.cancelled) {
    fmt::print(stderr, "Recovery cancelled.\n");
    return 2;
  }
  return summary.failed == 0 && summary.withUnreadable == 0 ? 0 : 1;
}

}  // namespace pictorix::cli
