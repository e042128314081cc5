#pragma once
// Turning the target named on the command line into a scan target, getting
// the results of a scan of it (scanning when needed), with a progress line
// and Ctrl-C as a clean cancel.
#include <atomic>
#include <string>

#include "app/jobs/ScanJob.h"
#include "cli/CliCommands.h"

namespace pictorix::cli {

// "" for a regular file or a block device (or a missing path), else the
// error line for a folder, FIFO, socket or character device.
std::string TargetKindProblem(const std::string& path);

// Fills `target` from the options; returns "" or the error line. A target
// reached through a symbolic link is the file or device the link names, so
// its scans are the same ones.
std::string ResolveTarget(const TargetOptions& options, ScanTarget& target);

// "'card.img' --start 2048 --sectors 4096": the target as the user named it.
std::string TargetText(const TargetOptions& options);
// "pictorix-cli scan 'card.img' --start 2048 --sectors 4096": the command
// that scans this target again (`command` in place of "scan").
std::string CommandFor(const TargetOptions& options, const std::string& command = "scan");

// What a results request found.
struct Results {
  ScanTarget target;
  std::string error;     // one line (and its detail line), "" on success
  bool cancelled = false;
  bool complete = true;     // false when the scan was cancelled, failed or is still unfinished
  std::string description;  // "deep scan", "quick scan"
  std::string note;         // a line for the user beside the results (e.g. on ext file systems)
  uint64_t found = 0;       // entries the engines hold, the count the progress line shows
  std::string notice;       // a kept scan of the target was damaged and dropped: why
};

// Scans the target as the options say (deep by default, continuing an
// earlier scan when chosen), with a progress line on standard error.
Results ScanForResults(const ScanOptions& options);
// The results of the last scan of the target (deep, or quick), without scanning.
Results LoadResults(const TargetOptions& options);

// Set by Ctrl-C while a command runs.
std::atomic<bool>& CancelFlag();
void InstallInterruptHandler();

// A name as it may be printed on a terminal: control characters become "?".
std::string PrintableName(const std::string& name);

}  // namespace pictorix::cli
