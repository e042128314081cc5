// pictorix-cli scan and ls: scanning a target (deep by default), and listing
// what the last scan of it found without scanning again.
#include <fmt/core.h>

#include "cli/CliCommands.h"
#include "cli/CliDetail.h"
#include "cli/CliOutput.h"
#include "cli/CliTarget.h"
#include "deepscan/IResumableScan.h"
#include "platform/Status.h"

namespace pictorix::cli {
namespace {

// Walks the engine's tree first, limited to `folder` when it is not empty, because the summary's
// file and folder counts and folderFound come from that walk. It then prints either one JSON
// object or a text line, and returns 0 only when the walk returned 0 and any asked-for folder was
// found.
int PrintResults(Results& results, const TargetOptions& named, const std::string& folder, bool json) {
  TreeCounts counts;
  nlohmann::json list = nlohmann::json::array();
  const int status = PrintTree(*results.target.engine, folder, json ? &list : nullptr, counts);
  // Only engines that implement IResumableScan report unreadable sectors, and all others count as
  // 0. So the text warning below runs only when `resumable` is non-null.
  const auto* resumable = dynamic_cast<const IResumableScan*>(results.target.engine.get());
  const uint64_t unreadable = resumable != nullptr ? resumable->UnreadableSectorCount() : 0;
  // A missing folder is detected only after the walk, and the records gathered for JSON are then
  // dropped, so stdout gets nothing.
  if (!folder.empty() && !counts.folderFound) {
    fmt::print(stderr, "pictorix-cli: no folder '{}' was found in the scan of {}; {} lists the found folders\n",
               folder, TargetText(named), CommandFor(named, "ls"));
    return 1;
  }
  if (json) {
    // The target as the user named it, with the partition when one was given.
    nlohmann::json out = {{"target", named.path}, {"scan", results.description},
                          {"complete", results.complete && !results.cancelled},
                          {"found", results.found}, {"files", counts.files}, {"folders", counts.folders},
                          {"unreadable_sectors", unreadable}, {"records", list}};
    // Image targets never get these keys, so JSON readers must treat start and sectors as
    // optional.
    if (named.partition) {
      out["start"] = named.startSector;
      out["sectors"] = named.sectorCount;
    }
    if (!results.note.empty()) out["note"] = results.note;
    PrintJson(out);
  } else {
    fmt::print("{} found: {} files in {} folders ({})\n", results.found, counts.files, counts.folders,
               results.description);
    if (unreadable > 0) {
      fmt::print("{} {} could not be read; zeros were scanned in their place (listed in {})\n", unreadable,
                 unreadable == 1 ? "sector" : "sectors", resumable->UnreadableSectorLogPath());
    }
  }
  // The note goes to stderr in both modes, so the JSON on stdout stays a single object.
  if (!results.note.empty()) fmt::print(stderr, "{}\n", results.note);
  if (status != 0) {
    fmt::print(stderr, "pictorix-cli: {}\n",
               WithDetail("part of the scan log could not be read: " + StatusText(status), status));
  }
  // Any nonzero status from the walk becomes exit code 1, even though the summary was already
  // printed.
  return status == 0 ? 0 : 1;
}

}  // namespace

// Exit codes: 1 when no engine could be made, 2 on cancel (after printing what was found), 1 when
// a scan with an engine reported an error, otherwise what printing returned.
int RunScan(const ScanOptions& options) {
  Results results = ScanForResults(options);
  // An error that still left an engine means a scan that ran and failed part way, so its findings
  // are printed first and the error after them.
  if (!results.error.empty() && !results.target.engine) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  const int printed = PrintResults(results, options.target, "", options.json);
  if (results.cancelled) {
    fmt::print(stderr, "Scan cancelled; what was found is kept. To continue it: {}\n", CommandFor(options.target));
    return 2;
  }
  if (!results.error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  return printed;
}

// Lists the kept results without scanning. Any load error, including a kept scan that was dropped,
// ends with 1 before anything is printed.
int RunList(const ListOptions& options) {
  Results results = LoadResults(options.target);
  if (!results.error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  return PrintResults(results, options.target, options.folder, options.json);
}

}  // namespace pictorix::cli
