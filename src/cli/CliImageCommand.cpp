// pictorix-cli image: copies a disk, one of its volumes or a free stretch
// into an image file, sector by sector, after checking the destination.
#include <fmt/core.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "app/jobs/ImageJob.h"
#include "cli/CliProgress.h"
#include "cli/CliCommands.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix::cli {
namespace {

std::atomic<bool> imageCancel{false};

void OnInterrupt(int) { imageCancel = true; }

}  // namespace

int RunImage(const ImageOptions& options) {
  if (IsDirectory(options.destination)) {
    fmt::print(stderr, "pictorix-cli: '{}' is a folder; give the image file to write\n", options.destination);
    return 1;
  }
  if (PathExists(options.destination) && !options.overwrite) {
    fmt::print(stderr, "pictorix-cli: '{}' exists; it is not overwritten without --force\n", options.destination);
    return 1;
  }
  ImageSource source;
  source.devicePath = options.source;
  source.startSector = options.startSector;
  source.sectorCount = options.sectorCount;
  PlatformFile probe;
  int status = probe.Open(options.source, FileMode::kReadOnly);
  if (status != kSuccess) {
    fmt::print(stderr, "pictorix-cli: cannot open '{}': {}{}\n", options.source, StatusText(status),
               status == kErrorAccessDenied ? (IsBlockDevicePath(options.source)
                                                   ? " Reading a disk needs root or membership of the disk group."
                                                   : " Your user may not read this file; check its permissions.")
                                            : "");
    return 1;
  }
  probe.GetLogicalSectorSize(source.sectorSize);
  uint64_t bytes = 0;
  probe.GetSize(bytes);
  probe.Close();
  const uint64_t sourceSectors = bytes / source.sectorSize;
  if (source.startSector > sourceSectors) {
    fmt::print(stderr, "pictorix-cli: --start {} lies past the end of '{}' ({} sectors)\n", source.startSector,
               options.source, sourceSectors);
    return 1;
  }
  if (source.sectorCount > sourceSectors - source.startSector) {
    fmt::print(stderr, "pictorix-cli: --start {} --sectors {} runs past the end of '{}' ({} sectors)\n",
               source.startSector, source.sectorCount, options.source, sourceSectors);
    return 1;
  }
  if (source.sectorCount == 0) source.sectorCount = sourceSectors - source.startSector;
  source.wholeDisk = options.startSector == 0 && source.sectorCount == sourceSectors;

  const DestinationProblem problem = CheckDestination(source, ProbeDestination(source, options.destination));
  if (problem != DestinationProblem::kNone) {
    fmt::print(stderr, "{}\n", DestinationProblemText(problem));
    return 1;
  }

  imageCancel = false;
  std::signal(SIGINT, OnInterrupt);
  ProgressPrinter line(options.progress);
  const ImageJobOutcome outcome =
      RunImageJob(source, options.destination, &imageCancel, [&](const ImageProgress& progress) {
        line.Show(progress.percent, FormatImageProgress(progress));
      });
  std::signal(SIGINT, SIG_DFL);
  line.End();
  switch (outcome.result) {
    case ImageJobResult::kFinished:
      fmt::print("image written: {} ({} sectors of {} bytes)\n", options.destination, source.sectorCount,
                 source.sectorSize);
      return 0;
    case ImageJobResult::kCancelled:
      fmt::print(stderr, "cancelled; the partial image is kept in {}\n", options.destination);
      return 2;
    case ImageJobResult::kFailed: break;
  }
  fmt::print(stderr, "the image could not be written: {}\n", StatusText(outcome.status));
  return 1;
}

}  // namespace pictorix::cli
