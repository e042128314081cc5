// pictorix-cli image: copies a disk, one of its volumes or a free stretch
// into an image file, sector by sector, after checking the destination.
#include <fmt/core.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "app/jobs/ImageJob.h"
#include "cli/CliDetail.h"
#include "cli/CliProgress.h"
#include "cli/CliCommands.h"
#include "cli/CliTarget.h"
#include "disk/DiskImageCopier.h"
#include "platform/DiskAccessBroker.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix::cli {

int RunImage(const ImageOptions& options) {
  // A folder is refused first, before any other check opens the source or looks at the
  // destination.
  if (IsDirectory(options.destination)) {
    fmt::print(stderr, "pictorix-cli: '{}' is a folder; give the image file to write\n", options.destination);
    return 1;
  }
  // An image with its map of unreadable ranges beside it is an earlier copy
  // of a failing medium: running the copy again retries only those ranges.
  const bool continuesEarlierCopy = PathExists(DiskImageCopier::MapPathOf(options.destination));
  // An existing destination is replaced only with --force; the exception is a destination whose
  // map sits beside it, which this run continues.
  if (PathExists(options.destination) && !options.overwrite && !continuesEarlierCopy) {
    fmt::print(stderr, "pictorix-cli: '{}' exists; it is not overwritten without --force\n", options.destination);
    return 1;
  }
  ImageSource source;
  source.devicePath = options.source;
  source.startSector = options.startSector;
  source.sectorCount = options.sectorCount;
  if (const std::string problem = TargetKindProblem(options.source); !problem.empty()) {
    fmt::print(stderr, "{}\n", problem);
    return 1;
  }
  PlatformFile probe;
  // The source is opened read-only here only to learn its logical sector size and byte size. It is
  // closed again before the copy starts.
  int status = probe.Open(options.source, FileMode::kReadOnly);
  if (status != kSuccess) {
    std::error_code error;
    // Access denied on a block device gets advice about device rights. Any other failure,
    // including denial on an ordinary file, gets the status text with its failure detail.
    if (status == kErrorAccessDenied && std::filesystem::is_block_file(options.source, error)) {
      fmt::print(stderr, "pictorix-cli: {}\n", DiskAccessAdvice(options.source));
    } else {
      const std::string message =
          fmt::format("cannot open '{}': {}{}", options.source, StatusText(status),
                      status == kErrorAccessDenied ? " Your user may not read this file; check its permissions." : "");
      fmt::print(stderr, "pictorix-cli: {}\n", WithDetail(message, status));
    }
    return 1;
  }
  probe.GetLogicalSectorSize(source.sectorSize);
  uint64_t bytes = 0;
  probe.GetSize(bytes);
  probe.Close();
  // A trailing partial sector is not counted: 1,000,000 bytes in 512-byte sectors give 1953
  // sectors, and the last 64 bytes are left out.
  const uint64_t sourceSectors = bytes / source.sectorSize;
  // A start equal to the source's sector count passes this check; with no --sectors it then leaves
  // zero sectors to copy.
  if (source.startSector > sourceSectors) {
    fmt::print(stderr, "pictorix-cli: --start {} lies past the end of '{}' ({} sectors)\n", source.startSector,
               options.source, sourceSectors);
    return 1;
  }
  // This cannot underflow, because the check above keeps the start at or below sourceSectors. For
  // example, with 1000 sectors, --start 900 --sectors 200 is refused, since only 100 sectors
  // remain.
  if (source.sectorCount > sourceSectors - source.startSector) {
    fmt::print(stderr, "pictorix-cli: --start {} --sectors {} runs past the end of '{}' ({} sectors)\n",
               source.startSector, source.sectorCount, options.source, sourceSectors);
    return 1;
  }
  if (source.sectorCount == 0) source.sectorCount = sourceSectors - source.startSector;
  // The copy counts as the whole disk only when it starts at sector 0 and covers every sector. An
  // explicit --sectors equal to the full count qualifies as well.
  source.wholeDisk = options.startSector == 0 && source.sectorCount == sourceSectors;

  // ProbeDestination's findings about the destination are judged against the source's range. Any
  // problem stops the command before anything is written.
  const DestinationProblem problem = CheckDestination(source, ProbeDestination(source, options.destination));
  if (problem != DestinationProblem::kNone) {
    fmt::print(stderr, "{}\n", DestinationProblemText(problem));
    return 1;
  }

  // While the job runs, an interrupt goes through the cancel flag given to JobControl, so Ctrl-C
  // ends the job as a cancel with exit code 2. The default handlers are restored once Run returns.
  InstallInterruptHandler();
  JobControl control(CancelFlag());
  ProgressPrinter line(options.progress);
  control.SetProgressSink([&](const JobProgress& progress) { line.Show(progress.percent, progress.line); });
  ImageJob job(source, options.destination);
  job.Run(control);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // The progress line is closed before the outcome is printed, so the closing messages start on a
  // fresh line.
  line.End();
  const ImageJobOutcome& outcome = job.Outcome();
  switch (outcome.result) {
    case ImageJobResult::kFinished:
      fmt::print("image written: {} ({} sectors of {} bytes)\n", options.destination, source.sectorCount,
                 source.sectorSize);
      // A finished copy exits with 0 only when no sector stayed unreadable, including a rerun that
      // read every range the earlier map listed.
      if (outcome.unreadableSectors == 0) {
        if (outcome.retriedFromMap) fmt::print("every sector listed in the earlier map was read this time\n");
        return 0;
      }
      fmt::print("{} sectors could not be read and are zeros in the image; they are listed in {}. "
                 "Run the same command again to retry only those.\n",
                 outcome.unreadableSectors, outcome.mapPath);
      // The image is complete in size but holds zeros where reads failed, so the command still
      // exits with 1.
      return 1;
    case ImageJobResult::kCancelled:
      fmt::print(stderr, "cancelled; the partial image is kept in {} (what is left is listed in {}). "
                 "Run the same command again to continue.\n", outcome.partialPath, outcome.mapPath);
      return 2;
    // A failed job falls through to the status reporting below the switch.
    case ImageJobResult::kFailed: break;
  }
  // A source that disappeared or changed size gets its own message, pointing to the partial image
  // and the map so the copy can be continued.
  if (outcome.status == kErrorDeviceNotConnected) {
    fmt::print(stderr, "'{}' stopped answering or changed size during the copy (removed?). The partial image is "
               "kept in {} (what is left is listed in {}); reconnect it and run the same command again to "
               "continue.\n", options.source, outcome.partialPath, outcome.mapPath);
    return 1;
  }
  fmt::print(stderr, "{}\n",
             WithDetail("the image could not be written: " + StatusText(outcome.status), outcome.status));
  return 1;
}

}  // namespace pictorix::cli
