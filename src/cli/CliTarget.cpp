#include "cli/CliTarget.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "disk/FileSystemDetection.h"
#include "disk/SectorSource.h"
#include "fat/CFastFatRecovery.h"
#include "ntfs/CFastNtfsRecovery.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix::cli {
namespace {

struct ProgressLine {
  std::string target;
  int shown = -1;
};

int ReportScanProgress(void* context, int progress, int /*share*/, int /*secondsLeft*/, uint64_t, uint64_t, uint64_t,
                       int) {
  auto* line = static_cast<ProgressLine*>(context);
  if (progress != line->shown) {
    line->shown = progress;
    fmt::print(stderr, "\rScanning {}: {}%", line->target, progress);
    std::fflush(stderr);
  }
  return 0;
}

std::string OpenError(const std::string& target, int status) {
  switch (status) {
    case kErrorInvalidData:
      return fmt::format("'{}' does not hold a FAT or NTFS file system (or its boot sector is damaged)", target);
    case kErrorAccessDenied:
      return fmt::format("cannot open '{}': {} Reading a disk needs root or membership of the disk group.", target,
                         StatusText(status));
    default:
      return fmt::format("cannot open '{}': {}", target, StatusText(status));
  }
}

// The quick engine of the file system at the start of the target.
int OpenQuickEngine(const std::string& target, std::unique_ptr<IFileRecoveryParse>& engine, std::string& description) {
  SectorSource source;
  int status = source.OpenImageFile(target);
  if (status != kSuccess) return status;
  std::vector<uint8_t> probe(kVolumeProbeBytes, 0);
  uint32_t read = 0;
  source.ReadSectors(probe.data(), static_cast<uint32_t>(std::min<uint64_t>(source.TotalSectors(), 32)), 0, 512, read);
  const VolumeKind kind = ClassifyVolume(probe.data(), size_t{read} * 512);
  if (kind == VolumeKind::kFat) {
    auto fat = std::make_unique<CFastFatRecovery>();
    status = fat->OpenImage(target, 0);
    description = std::string(FatTypeName(fat->Layout().type)) + " volume";
    engine = std::move(fat);
  } else if (kind == VolumeKind::kNtfs) {
    engine = std::make_unique<CFastNtfsRecovery>();
    status = engine->OpenImage(target, 0);
    description = "NTFS volume";
  } else {
    return kErrorInvalidData;
  }
  return status;
}

}  // namespace

const char* FatTypeName(FatType type) {
  switch (type) {
    case FatType::kFat12: return "FAT12";
    case FatType::kFat16: return "FAT16";
    case FatType::kFat32: return "FAT32";
  }
  return "FAT";
}

ScannedTarget OpenAndScan(const std::string& target, bool showProgress) {
  ScannedTarget result;
  if (!PathExists(target)) {
    result.error = OpenError(target, kErrorFileNotFound);
    return result;
  }
  if (IsDirectory(target)) {
    result.error = fmt::format("'{}' is a folder, not an image file or a device", target);
    return result;
  }
  std::unique_ptr<IFileRecoveryParse> engine;
  int status = OpenQuickEngine(target, engine, result.description);
  if (status != kSuccess) {
    result.error = OpenError(target, status);
    return result;
  }
  ProgressLine line{target};
  if (showProgress) engine->SetCallbacks(ReportScanProgress, nullptr, &line, 100);
  status = engine->Scan("");
  if (showProgress && line.shown >= 0) fmt::print(stderr, "\n");
  if (status != kSuccess) {
    result.error = fmt::format("scan of '{}' failed: {}", target, StatusText(status));
    return result;
  }
  engine->SetCallbacks(nullptr, nullptr, nullptr, 100);
  result.engine = std::move(engine);
  return result;
}

}  // namespace pictorix::cli
