#pragma once
// Turning the target named on the command line into a scan target, getting
// the results of a scan of it (scanning when needed), with a progress line
// and Ctrl-C as a clean cancel.
#include <atomic>
#include <string>

#include "app/jobs/ScanJob.h"
#include "cli/CliCommands.h"

namespace pictorix::cli {

// Fills `target` from the options; returns "" or the error line.
std::string ResolveTarget(const TargetOptions& options, ScanTarget& target);

// What a results request found.
struct Results {
  ScanTarget target;
  std::string error;     // one line, "" on success
  bool cancelled = false;
  std::string description;  // "deep scan", "quick scan"
  std::string notice;       // a kept scan of the target was damaged and dropped: why
};

// Scans the target as the options say (deep by default, continuing an
// earlier scan when chosen), with a progress line on standard error.
Results ScanForResults(const ScanOptions& options);
// The results of the last deep scan of the target, without scanning.
Results LoadResults(const TargetOptions& options);

// Set by Ctrl-C while a command runs.
std::atomic<bool>& CancelFlag();
void InstallInterruptHandler();

// A name as it may be printed on a terminal: control characters become "?".
std::string PrintableName(const std::string& name);

}  // namespace pictorix::cli
