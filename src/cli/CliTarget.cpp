#include "cli/CliTarget.h"

#include <fmt/core.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "deepscan/CProfessionalRecovery.h"
#include "engine/ScanHistory.h"
#include "platform/Clock.h"
#include "platform/DriveMap.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "platform/Terminal.h"

namespace pictorix::cli {
namespace {

void OnInterrupt(int) { CancelFlag() = true; }

std::string OpenError(const std::string& path, int status) {
  if (status == kErrorAccessDenied) {
    return fmt::format("cannot open '{}': {} Reading a disk needs root or membership of the disk group.", path,
                       StatusText(status));
  }
  if (status == kErrorInvalidData) {
    return fmt::format("'{}' holds no FAT or NTFS file system for a quick scan (a deep scan reads any target)", path);
  }
  if (status == kErrorHandleEof) return fmt::format("'{}' is too small to scan (less than 16 KiB)", path);
  return fmt::format("cannot open '{}': {}", path, StatusText(status));
}

// The progress line, redrawn at most five times a second (the deep scan
// reports after every 64 KiB it reads) and whenever the percent changes.
struct ProgressLine {
  bool enabled = false;
  bool drawn = false;
  std::string last;
  int lastPercent = -1;
  uint64_t lastTick = 0;
  void Show(const ScanProgressView& view) {
    if (!enabled) return;
    const uint64_t now = TickCountMs();
    if (view.shownPercent == lastPercent && now - lastTick < 200) return;
    std::string text = FormatScanProgress(view);
    if (text == last) return;
    last = text;
    lastPercent = view.shownPercent;
    lastTick = now;
    fmt::print(stderr, "\r{:<90}", text);
    std::fflush(stderr);
    drawn = true;
  }
  void End() {
    if (drawn) fmt::print(stderr, "\n");
    drawn = false;
  }
};

bool AskToContinue(const ScanTarget& target, int percent) {
  if (!IsInteractiveInput()) return true;  // scripts continue what was started
  fmt::print(stderr, "An earlier scan of {} stopped at {}%. Continue it? [Y/n] ", target.IsImage() ? target.imagePath
             : DrivePathFromNumber(target.driveNumber), percent);
  std::string answer;
  std::getline(std::cin, answer);
  return answer.empty() || answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

std::atomic<bool>& CancelFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

void InstallInterruptHandler() {
  CancelFlag() = false;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

std::string PrintableName(const std::string& name) {
  std::string printable = name;
  for (char& c : printable) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return printable;
}

std::string ResolveTarget(const TargetOptions& options, ScanTarget& target) {
  if (!PathExists(options.path)) return OpenError(options.path, kErrorFileNotFound);
  if (IsDirectory(options.path)) return fmt::format("'{}' is a folder, not an image file or a device", options.path);
  std::error_code error;
  const std::string path = std::filesystem::absolute(options.path, error).lexically_normal().string();
  if (!options.partition) {
    target.imagePath = path;
    return {};
  }
  // A partition of a disk, or of a disk image.
  target.driveNumber = IsBlockDevicePath(path) ? DriveNumberFromPath(path) : RegisterImageDrive(path);
  if (target.driveNumber < 0) {
    return fmt::format("'{}' is not a whole disk; give the disk and --start, or the partition alone", options.path);
  }
  target.startSector = options.startSector;
  target.sectorCount = options.sectorCount;
  return {};
}

Results ScanForResults(const ScanOptions& options) {
  Results results;
  results.error = ResolveTarget(options.target, results.target);
  if (!results.error.empty()) return results;
  results.description = options.quick ? "quick scan" : "deep scan";
  std::vector<ScanTarget> targets;
  targets.push_back(std::move(results.target));

  ProgressLine line;
  line.enabled = options.progress;
  ScanJobCallbacks callbacks;
  callbacks.onProgress = [&](const ScanProgressView& view) { line.Show(view); };
  callbacks.continueEarlierScan = [&](const ScanTarget& target) {
    if (options.resume != ResumeChoice::kAsk) return options.resume == ResumeChoice::kResume;
    auto* deep = dynamic_cast<CProfessionalRecovery*>(target.engine.get());
    if (deep != nullptr && deep->EarlierScanFinished()) return true;  // only reloads its results
    return AskToContinue(target, deep != nullptr ? deep->EarlierScanPercent() : 0);
  };
  InstallInterruptHandler();
  ScanJob job(&CancelFlag());
  const ScanJobResult outcome = job.Run(targets, !options.quick, callbacks);
  line.End();
  results.target = std::move(targets.front());
  const std::string refusal = ScanHistory::Instance().TakeRefusal();
  if (!refusal.empty()) {
    fmt::print(stderr, "pictorix-cli: the kept scan of '{}' was dropped: {}; scanned afresh\n", options.target.path, refusal);
  }
  if (outcome == ScanJobResult::kNoEngine) {
    results.error = OpenError(options.target.path, job.FailedStatus());
    return results;
  }
  results.cancelled = job.Cancelled();
  if (!results.cancelled && job.LastScanStatus() != kSuccess) {
    results.error = fmt::format("the scan of '{}' failed: {}", options.target.path, StatusText(job.LastScanStatus()));
  }
  return results;
}

Results LoadResults(const TargetOptions& options) {
  Results results;
  results.error = ResolveTarget(options, results.target);
  if (!results.error.empty()) return results;
  const int status = CreateTargetEngine(results.target, true);
  if (status != kSuccess) {
    results.error = OpenError(options.path, status);
    return results;
  }
  auto* deep = dynamic_cast<CProfessionalRecovery*>(results.target.engine.get());
  results.notice = ScanHistory::Instance().TakeRefusal();
  if (!results.notice.empty()) {
    results.notice = fmt::format("the kept scan of '{}' was dropped: {}", options.path, results.notice);
    results.error = fmt::format("{}; run: pictorix-cli scan '{}'", results.notice, options.path);
  } else if (deep == nullptr || deep->LoadResults() != kSuccess) {
    results.error = fmt::format("no scan of '{}' was found; run: pictorix-cli scan '{}'", options.path, options.path);
  }
  results.description = "deep scan";
  return results;
}

}  // namespace pictorix::cli
