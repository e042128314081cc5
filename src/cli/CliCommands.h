#pragma once
// The commands of pictorix-cli. Each returns the process exit code: 0 when
// everything worked, 1 on an error (one line on standard error), 2 when the
// user cancelled.
#include <cstdint>
#include <string>
#include <vector>

namespace pictorix::cli {

// What to scan: an image file or a device, whole or from a start sector.
struct TargetOptions {
  std::string path;
  uint64_t startSector = 0;
  uint64_t sectorCount = 0;  // 0: to the end
  bool partition = false;    // --start or --sectors given
};

enum class ResumeChoice { kAsk, kResume, kRestart };

struct ScanOptions {
  TargetOptions target;
  bool quick = false;
  ResumeChoice resume = ResumeChoice::kAsk;
  bool json = false;
  bool progress = true;
};

struct ListOptions {
  TargetOptions target;
  std::string folder;  // "DCIM/100CANON"; "" for the top
  bool json = false;
};

struct SearchOptions {
  TargetOptions target;
  std::vector<std::string> extensions;  // lower case, without "."
  std::vector<std::string> categories;  // photo, audio, video, document, archive
  bool json = false;
};

enum class RecoverLayout { kCategories, kFolders };

struct RecoverOptions {
  ScanOptions scan;  // how to get results when no finished scan exists
  std::string destination;
  std::vector<std::string> extensions;
  std::vector<std::string> categories;
  RecoverLayout layout = RecoverLayout::kCategories;
  bool allowSameDevice = false;  // write onto the scanned medium all the same
};

struct ScansOptions {
  bool json = false;
};

struct ForgetOptions {
  TargetOptions target;   // the scan of the medium now at this target ...
  std::string job;        // ... or the scan kept in this job folder (its number)
};

struct DisksOptions {
  std::string image;  // an image file (or disk device) whose own partition table is listed; "" for every disk
  bool json = false;
};

struct ImageOptions {
  std::string source;       // a disk device, or any readable file
  std::string destination;  // the image file to write
  uint64_t startSector = 0;
  uint64_t sectorCount = 0;  // 0: to the end of the source
  bool overwrite = false;    // --force: an existing destination file is replaced
  bool progress = true;
};

int RunScan(const ScanOptions& options);
int RunList(const ListOptions& options);
int RunSearch(const SearchOptions& options);
int RunRecover(const RecoverOptions& options);
int RunDisks(const DisksOptions& options);
int RunImage(const ImageOptions& options);
int RunScans(const ScansOptions& options);
int RunForget(const ForgetOptions& options);

}  // namespace pictorix::cli
