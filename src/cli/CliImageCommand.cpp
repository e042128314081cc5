// pictorix-cli image: copies a disk, one of its volumes or a free stretch
// into an image file, sector by sector, after checking the destination.
#include <fmt/core.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "app/jobs/ImageJob.h"
#include "cli/CliCommands.h"
#include "platform/DiskAccessBroker.h"
#include "platform/FileSystem.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix::cli {
namespace {

std::atomic<bool> imageCancel{false};

void OnInterrupt(int) { imageCancel = true; }

}  // namespace

int RunImage(const ImageOptions& options) {
  ImageSource source;
  source.devicePath = options.source;
  source.startSector = options.startSector;
  source.sectorCount = options.sectorCount;
  PlatformFile probe;
  int status = probe.Open(options.source, FileMode::kReadOnly);
  if (status != kSuccess) {
    std::error_code error;
    if (status == kErrorAccessDenied && std::filesystem::is_block_file(options.source, error)) {
      fmt::print(stderr, "{}\n", DiskAccessAdvice(options.source));
    } else {
      fmt::print(stderr, "cannot open '{}': {}\n", options.source, StatusText(status));
    }
    return 1;
  }
  probe.GetLogicalSectorSize(source.sectorSize);
  uint64_t bytes = 0;
  probe.GetSize(bytes);
  probe.Close();
  const uint64_t sourceSectors = bytes / source.sectorSize;
  if (source.startSector > sourceSectors) {
    fmt::print(stderr, "start sector {} lies beyond the end of '{}' ({} sectors)\n", source.startSector,
               options.source, sourceSectors);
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
  int lastPercent = -1;
  const ImageJobOutcome outcome =
      RunImageJob(source, options.destination, &imageCancel, [&](const ImageProgress& progress) {
        if (!options.progress || progress.percent == lastPercent) return;
        lastPercent = progress.percent;
        fmt::print(stderr, "\r{}   ", FormatImageProgress(progress));
        std::fflush(stderr);
      });
  std::signal(SIGINT, SIG_DFL);
  if (options.progress && lastPercent >= 0) fmt::print(stderr, "\n");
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
