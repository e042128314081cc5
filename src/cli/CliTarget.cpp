/*
 * Turns a target the user named into a resolved ScanTarget, then either runs a scan job on it or
 * loads the results kept from an earlier scan, and fills the Results that the commands print.
 * ResolveTarget runs first in both paths: it rejects missing paths and wrong file kinds before
 * opening anything, measures the target in its own sectors and checks any --start/--sectors
 * against that size. Failures come back as ready-to-print text built by OpenError or ExtNote.
 * SIGINT and SIGTERM set one process-wide cancel flag that the scan job's control watches. After
 * each scan or load, ScanHistory's pending refusal is taken so that a dropped kept scan gets
 * reported.
 */
#include "cli/CliTarget.h"

#include <fmt/core.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/CliDetail.h"
#include "cli/CliOutput.h"
#include "cli/CliProgress.h"
#include "deepscan/IResumableScan.h"
#include "engine/ScanHistory.h"
#include "platform/Clock.h"
#include "platform/DiskAccessBroker.h"
#include "platform/DriveMap.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"
#include "platform/Terminal.h"

namespace pictorix::cli {
namespace {

// Only stores to the atomic flag, which is all a signal handler can do here. The scan job sees the
// flag through JobControl.
void OnInterrupt(int) { CancelFlag() = true; }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string OpenErrorText(const TargetOptions& options, int status) {
  const std::string& path = options.path;
  std::error_code error;
  // A block device that refuses access gets the platform's disk-access advice.
  if (status == kErrorAccessDenied && std::filesystem::is_block_file(path, error)) return DiskAccessAdvice(path);
  if (status == kErrorAccessDenied) {
    // Reached when is_block_file is false or failed but the path still names a block device; the
    // advice then includes a sudo command line.
    if (IsBlockDevicePath(path)) {
      return fmt::format("cannot open '{}': {} Reading a disk needs root or membership of the disk group "
                         "(e.g. sudo {}).", path, StatusText(status), CommandFor(options));
    }
    return fmt::format("cannot read '{}': {} Your user may not read this file; check its permissions (ls -l) "
                       "or ask its owner for read access.", path, StatusText(status));
  }
  if (status == kErrorInvalidData) {
    return fmt::format("'{}' holds no FAT, exFAT or NTFS file system for a quick scan (a deep scan reads any target)", path);
  }
  // For a partition, the message names the start sector, since the space left after that sector is
  // what was too small.
  if (status == kErrorHandleEof) {
    return options.partition ? fmt::format("'{}' holds less than 16 KiB from sector {}, too little to scan", path,
                                           options.startSector)
                             : fmt::format("'{}' is too small to scan (less than 16 KiB)", path);
  }
  return fmt::format("cannot open '{}': {}", path, StatusText(status));
}

std::string OpenError(const TargetOptions& options, int status) {
  return WithDetail(OpenErrorText(options, status), status);
}

// The scan logs are written while scanning: a folder that cannot take them
// is named before any work starts.
std::string CheckScanLogFolder() {
  // Creates the folder, writes an empty probe file and removes it again. If EnsureDirectory fails,
  // the write is skipped and its status is the one reported.
  const std::string folder = ScanHistory::DefaultScanLogFolder();
  int status = EnsureDirectory(folder);
  const std::string probe = JoinPath(folder, ".write-test");
  if (status == kSuccess) status = ReplaceFileContents(probe, "");
  if (status != kSuccess) {
    return fmt::format("cannot keep scan logs in '{}': {} Make that folder writable, or set XDG_DATA_HOME to a "
                       "folder you may write.", folder, StatusText(status));
  }
  // The removal result is ignored; the folder has already proved writable.
  RemoveFile(probe);
  return {};
}

// The size of the target in its own sectors, or the reason it cannot be read.
int MeasureTarget(const std::string& path, uint64_t& sectors, uint32_t& sectorSize) {
  // The sector size falls back to 512 when the query fails or gives 0. Sectors round down: a
  // 1,000,000-byte image at 512 gives 1953, and the partial sector is not counted.
  PlatformFile file;
  int status = file.Open(path, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  sectorSize = 512;
  file.GetLogicalSectorSize(sectorSize);
  if (sectorSize == 0) sectorSize = 512;
  uint64_t bytes = 0;
  status = file.GetSize(bytes);
  sectors = bytes / sectorSize;
  // Returns GetSize's status. If it failed, bytes stays 0, so sectors is 0.
  return status;
}

bool AskToContinue(const std::string& named, int percent) {
  // Without a terminal there is no one to ask, so the earlier scan is continued.
  if (!IsInteractiveInput()) return true;  // scripts continue what was started
  fmt::print(stderr, "An earlier scan of {} stopped at {}%. Continue it? [Y/n] ", named, percent);
  std::string answer;
  std::getline(std::cin, answer);
  // A bare Enter, end of input, or any answer starting with y/Y means yes. Anything else starts
  // afresh.
  return answer.empty() || answer[0] == 'y' || answer[0] == 'Y';
}

// What a loaded or finished deep engine holds: a finished deep scan, a quick
// scan (kept stopped before the sweep), or a deep scan stopped part way.
void DescribeKept(const IResumableScan& deep, Results& results) {
  // A finished deep scan leaves results.complete as the caller set it.
  if (deep.EarlierScanFinished()) {
    results.description = "deep scan";
    return;
  }
  const int percent = deep.EarlierScanPercent();
  // Percent 0 is read as a kept quick scan and counts as complete. A value of 37 gives "deep scan,
  // stopped at 37%" and is not complete.
  results.description = percent == 0 ? "quick scan" : fmt::format("deep scan, stopped at {}%", percent);
  results.complete = percent == 0;
}

std::string ExtNote(const TargetOptions& options, bool quick) {
  if (quick) {
    return fmt::format("'{}' holds an ext2/3/4 file system: the names of its deleted files cannot come back, and "
                       "the quick scan reads FAT and NTFS only. Run a deep scan ({}), which finds files by their "
                       "contents.", options.path, CommandFor(options));
  }
  return fmt::format("'{}' holds an ext2/3/4 file system: the names and folders of its deleted files cannot come "
                     "back; the deep scan found files by their contents (carved, numbered names).", options.path);
}

}  // namespace

std::atomic<bool>& CancelFlag() {
  // A function-local static, so the signal handler and every JobControl share one flag, created on
  // first use.
  static std::atomic<bool> flag{false};
  return flag;
}

void InstallInterruptHandler() {
  // Cleared before the handlers go in, so an interrupt from an earlier job in the same process
  // does not cancel the new scan.
  CancelFlag() = false;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

// Replaces each C0 control byte and DEL with '?' and keeps the length. Bytes of 0x80 and above
// stay, so UTF-8 names survive.
std::string PrintableName(const std::string& name) {
  std::string printable = name;
  for (char& c : printable) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return printable;
}

std::string TargetKindProblem(const std::string& path) {
  // Looked at before anything is opened: opening a FIFO would wait for a writer.
  std::error_code error;
  // The status call follows symlinks. A lookup error gives not_found or none, which falls to the
  // default and returns "", so regular files and block devices pass here too.
  const auto type = std::filesystem::status(path, error).type();
  const char* kind = nullptr;
  switch (type) {
    case std::filesystem::file_type::directory: kind = "a folder"; break;
    case std::filesystem::file_type::fifo: kind = "a FIFO (named pipe)"; break;
    case std::filesystem::file_type::character: kind = "a character device"; break;
    case std::filesystem::file_type::socket: kind = "a socket"; break;
    default: return {};
  }
  return fmt::format("'{}' is {}, not an image file or a disk", path, kind);
}

std::string TargetText(const TargetOptions& options) {
  // With start 2048 and sectors 0, a partition of disk.img gives "'disk.img' --start 2048".
  // --sectors is added only when it is nonzero.
  std::string text = Quoted(options.path);
  if (options.partition) {
    text += fmt::format(" --start {}", options.startSector);
    if (options.sectorCount != 0) text += fmt::format(" --sectors {}", options.sectorCount);
  }
  return text;
}

std::string CommandFor(const TargetOptions& options, const std::string& command) {
  return "pictorix-cli " + command + " " + TargetText(options);
}

std::string ResolveTarget(const TargetOptions& options, ScanTarget& target) {
  if (!PathExists(options.path)) return OpenError(options, kErrorFileNotFound);
  if (std::string problem = TargetKindProblem(options.path); !problem.empty()) return problem;
  std::error_code error;
  // Resolves symlinks so that the same disk under two names is the same target. If that fails, an
  // absolute, normalised path is used instead.
  std::string path = std::filesystem::canonical(options.path, error).string();
  if (error) path = std::filesystem::absolute(options.path, error).lexically_normal().string();
  uint64_t sectors = 0;
  uint32_t sectorSize = 512;
  if (const int status = MeasureTarget(path, sectors, sectorSize); status != kSuccess) {
    return OpenError(options, status);
  }
  if (!options.partition) {
    target.imagePath = path;
    return {};
  }
  // A partition of a disk, or of a disk image.
  if (options.startSector >= sectors) {
    return fmt::format("--start {} lies past the end of '{}', which has {} sectors of {} bytes", options.startSector,
                       options.path, sectors, sectorSize);
  }
  if (options.sectorCount > sectors - options.startSector) {
    return fmt::format("--start {} --sectors {} runs past the end of '{}', which has {} sectors of {} bytes",
                       options.startSector, options.sectorCount, options.path, sectors, sectorSize);
  }
  // A disk device maps to its drive number, and an image file is registered as a drive. A negative
  // result means the path is not a whole disk, such as a partition device.
  target.driveNumber = IsBlockDevicePath(path) ? DriveNumberFromPath(path) : RegisterImageDrive(path);
  if (target.driveNumber < 0) {
    return fmt::format("'{}' is not a whole disk; give the disk and --start, or the partition alone", options.path);
  }
  target.startSector = options.startSector;
  target.sectorCount = options.sectorCount;
  return {};
}

// Resolves the target and checks the log folder before starting any work. It then runs one scan
// job and turns its outcome into found counts, a final progress line, and error or note texts.
Results ScanForResults(const ScanOptions& options) {
  Results results;
  results.error = ResolveTarget(options.target, results.target);
  if (results.error.empty()) results.error = CheckScanLogFolder();
  if (!results.error.empty()) return results;
  results.description = options.quick ? "quick scan" : "deep scan";
  std::vector<ScanTarget> targets;
  // The target is moved into the job's list and moved back after Run, now holding the engine the
  // job created.
  targets.push_back(std::move(results.target));

  ProgressPrinter line(options.progress);
  ScanProgressView lastCounted;  // the last report with sector counts
  ScanJobCallbacks callbacks;
  callbacks.onProgress = [&](const ScanProgressView& view) {
    // Only reports that carry counters are kept, so the final line can reuse the last sector
    // counts.
    if (view.showCounters) lastCounted = view;
  };
  callbacks.continueEarlierScan = [&](const ScanTarget& target) {
    // An explicit resume choice skips the question entirely.
    if (options.resume != ResumeChoice::kAsk) return options.resume == ResumeChoice::kResume;
    auto* deep = dynamic_cast<IResumableScan*>(target.engine.get());
    // A finished earlier scan only reloads its results, so it is taken without asking.
    if (deep != nullptr && deep->EarlierScanFinished()) return true;  // only reloads its results
    // A non-resumable engine is asked about with 0%.
    return AskToContinue(TargetText(options.target), deep != nullptr ? deep->EarlierScanPercent() : 0);
  };
  InstallInterruptHandler();
  JobControl control(CancelFlag());
  control.SetProgressSink([&](const JobProgress& progress) { line.Show(progress.percent, progress.line); });
  ScanJob job(targets, !options.quick, std::move(callbacks));
  job.Run(control);
  results.target = std::move(targets.front());
  if (results.target.engine) {
    // The deep engines add what they put together at the end of the sweep,
    // and hide copies of what was found twice: the last line shows the
    // count the listing holds.
    results.found = CountListed(*results.target.engine);
    ScanProgressView last = lastCounted;
    // The found count is replaced by the listed count, and the time text is cleared. The line
    // shows 100% unless the scan was cancelled.
    last.filesFound = results.found;
    last.timeText.clear();
    if (!job.Cancelled()) last.shownPercent = 100;
    line.ShowFinal(last.shownPercent, FormatScanProgress(last));
  }
  line.End();
  // Taken after the run, which also empties it, so a kept scan dropped during the job is reported
  // once, on stderr.
  const std::string refusal = ScanHistory::Instance().TakeRefusal();
  if (!refusal.empty()) {
    fmt::print(stderr, "pictorix-cli: the kept scan of '{}' was dropped: {}; scanned afresh\n", options.target.path, refusal);
  }
  if (job.NoEngine()) {
    // A quick scan of ext gets the advice to scan deep. Any other target without an engine gets
    // the job's failed status as open-error text.
    results.error = options.quick && results.target.kind == VolumeKind::kExt ? ExtNote(options.target, true)
                                                                              : OpenError(options.target, job.FailedStatus());
    return results;
  }
  results.cancelled = job.Cancelled();
  // Complete only when the scan was not cancelled and ended in success.
  results.complete = !results.cancelled && job.LastScanStatus() == kSuccess;
  // A device that vanished gets its own advice to reconnect and rerun, which continues the kept
  // scan.
  if (!results.cancelled && job.LastScanStatus() == kErrorDeviceNotConnected) {
    results.error = fmt::format("'{}' stopped answering or changed size in the middle of the scan (removed?); "
                                "the scan is incomplete. What was found is kept: reconnect it and run the same "
                                "scan again to continue.", options.target.path);
  } else if (!results.cancelled && job.LastScanStatus() != kSuccess) {
    results.error = WithDetail(
        fmt::format("the scan of '{}' failed: {}", options.target.path, StatusText(job.LastScanStatus())),
        job.LastScanStatus());
  }
  // Deep scans of ext still succeed, but the note says why names and folders are lost.
  if (!options.quick && results.target.kind == VolumeKind::kExt) results.note = ExtNote(options.target, false);
  return results;
}

// Builds the engine and reloads the kept scan without scanning again.
Results LoadResults(const TargetOptions& options) {
  Results results;
  results.error = ResolveTarget(options, results.target);
  if (!results.error.empty()) return results;
  const int status = CreateTargetEngine(results.target, true);
  if (status != kSuccess) {
    results.error = OpenError(options, status);
    return results;
  }
  auto* deep = dynamic_cast<IResumableScan*>(results.target.engine.get());
  // A refusal is checked before LoadResults and turns into an error that tells the user to run the
  // scan command.
  results.notice = ScanHistory::Instance().TakeRefusal();
  if (!results.notice.empty()) {
    results.notice = fmt::format("the kept scan of '{}' was dropped: {}", options.path, results.notice);
    results.error = fmt::format("{}; run: {}", results.notice, CommandFor(options));
    return results;
  }
  // An engine without resume support, or a failed reload, both count as "no scan found".
  if (deep == nullptr || deep->LoadResults() != kSuccess) {
    results.error = fmt::format("no scan of '{}' was found; run: {}", options.path, CommandFor(options));
    return results;
  }
  DescribeKept(*deep, results);
  // The same listed count as a fresh scan shows, so ls and scan agree.
  results.found = CountListed(*results.target.engine);
  if (results.target.kind == VolumeKind::kExt) results.note = ExtNote(options, false);
  return results;
}

}  // namespace pictorix::cli
