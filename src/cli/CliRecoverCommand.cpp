// pictorix-cli recover: writes found files into a destination folder, in
// category folders ("photo", "video", ...) or in the folders they were
// found in, never overwriting, with one outcome per file and a summary.
#include <fmt/core.h>

#include <algorithm>

#include "app/jobs/FoundTree.h"
#include "app/jobs/RecoveredTimes.h"
#include "app/jobs/RecoveryJob.h"
#include "app/jobs/SafeNames.h"
#include "app/jobs/ScanProgress.h"
#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CliTarget.h"
#include "deepscan/CProfessionalRecovery.h"
#include "engine/FileCategory.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix::cli {

std::string SearchPatternOf(const std::vector<std::string>& extensions, const std::vector<std::string>& categories,
                            std::string& error);

namespace {

// Results of a finished scan, or of a scan run (or continued) now.
Results ResultsForRecovery(const RecoverOptions& options) {
  if (!options.scan.quick && options.scan.resume != ResumeChoice::kRestart) {
    Results loaded = LoadResults(options.scan.target);
    auto* deep = dynamic_cast<CProfessionalRecovery*>(loaded.target.engine.get());
    if (loaded.error.empty() && deep != nullptr && deep->EarlierScanFinished()) return loaded;
  }
  return ScanForResults(options.scan);
}

}  // namespace

int RunRecover(const RecoverOptions& options) {
  if (options.destination.empty()) {
    fmt::print(stderr, "pictorix-cli: no destination folder given (--to DIR)\n");
    return 1;
  }
  std::string error;
  const bool filtered = !options.extensions.empty() || !options.categories.empty();
  const std::string pattern = filtered ? SearchPatternOf(options.extensions, options.categories, error) : "";
  if (!error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", error);
    return 1;
  }
  int status = CreateDirectories(options.destination);
  if (status != kSuccess && status != kErrorAlreadyExists) {
    fmt::print(stderr, "pictorix-cli: cannot create '{}': {}\n", options.destination, StatusText(status));
    return 1;
  }
  Results results = ResultsForRecovery(options);
  if (!results.error.empty() || !results.target.engine) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  if (results.cancelled) {
    fmt::print(stderr, "Scan cancelled; nothing was recovered. Run the command again to continue the scan.\n");
    return 2;
  }
  IFileRecoveryParse& engine = *results.target.engine;

  // The files to write: those of the chosen types (carved copies of
  // file-system files left out), or everything found.
  std::vector<RecoveryItem> items;
  std::vector<std::vector<std::string>> folders;
  std::vector<FoundTreeItem> foundFolders;  // their times are set after their contents
  if (filtered) {
    RecordList found;
    engine.SearchByExtensions(pattern, found);
    for (const FoundFileRecord& record : found) {
      std::string path;
      engine.GetFullPath(record, path);
      std::vector<std::string> parts;
      for (size_t start = 0, slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        parts.push_back(path.substr(start, slash - start));
      }
      items.push_back({record, &engine});
      folders.push_back(parts);
    }
  } else {
    // Everything found through a file system, and the carved files that are
    // not a second copy of one of them (the search leaves those out).
    std::vector<std::string> carvedExtensions;
    WalkFoundTree(engine, [&](const FoundTreeItem& item) {
      if (item.record.isDirectory != 0) {
        foundFolders.push_back(item);
        return 0;
      }
      if (item.record.sourceKind == kSourceCarved) {
        const std::string extension = ExtensionOf(RecordName(item.record));
        if (std::find(carvedExtensions.begin(), carvedExtensions.end(), extension) == carvedExtensions.end()) {
          carvedExtensions.push_back(extension);
        }
        return 0;
      }
      items.push_back({item.record, &engine});
      folders.push_back(item.folders);
      return 0;
    });
    if (!carvedExtensions.empty()) {
      RecordList found;
      engine.SearchByExtensions(BuildExtensionPattern(carvedExtensions), found);
      for (const FoundFileRecord& record : found) {
        if (record.sourceKind != kSourceCarved) continue;
        items.push_back({record, &engine});
        folders.emplace_back();
      }
    }
  }

  InstallInterruptHandler();
  RecoverySummary summary;
  const auto report = [&](const RecoveryOutcome& outcome, const RecoverySummary&) {
    if (outcome.status == kSuccess) {
      fmt::print("recovered {}\n", PrintableName(outcome.destination));
    } else {
      fmt::print(stderr, "failed    {}: {}\n", PrintableName(outcome.destination), outcome.text);
    }
  };
  if (options.layout == RecoverLayout::kCategories) {
    RecoveryJob job(options.destination, &CancelFlag());
    summary = job.Run(items, report);
  } else {
    // One file at a time into its found folders.
    RecoveryJob job(options.destination, &CancelFlag());
    for (size_t i = 0; i < items.size() && !summary.cancelled; ++i) {
      const std::string name = RecordName(items[i].record);
      const RecoveryPath path = ChooseRecoveryPath(options.destination, folders[i], name);
      if (path.renamed) {
        fmt::print("{}{}: name changed to be safe on this system\n", PrintableName(FolderPath(folders[i])),
                   PrintableName(name));
      }
      RecoverySummary one = job.RunAt(items[i], path.path, report);
      summary.total += one.total;
      summary.done += one.done;
      summary.failed += one.failed;
      summary.cancelled = one.cancelled;
    }
    SetRecoveredFolderTimes(options.destination, foundFolders);
  }
  fmt::print("{} of {} files recovered, {} failed, into {}\n", summary.Succeeded(), summary.total, summary.failed,
             options.destination);
  if (summary.cancelled) {
    fmt::print(stderr, "Recovery cancelled.\n");
    return 2;
  }
  return summary.failed == 0 ? 0 : 1;
}

}  // namespace pictorix::cli
