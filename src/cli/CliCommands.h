#pragma once
// The commands of pictorix-cli. Each returns the process exit code: 0 when
// everything worked, 1 when the target could not be scanned or a file could
// not be recovered.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/IFileRecoveryParse.h"

namespace pictorix::cli {

struct ScanOptions {
  std::string target;
  bool progress = true;
};

struct RecoverOptions {
  std::string target;
  std::string destination;
  std::vector<std::string> extensions;  // lower-case, without "."; empty = every file
  bool progress = true;
};

struct DisksOptions {
  bool json = false;
};

struct ImageOptions {
  std::string source;       // a disk device, or any readable file
  std::string destination;  // the image file to write
  uint64_t startSector = 0;
  uint64_t sectorCount = 0;  // 0: to the end of the source
  bool progress = true;
};

// Lists disks, volumes and free stretches.
int RunDisks(const DisksOptions& options);
// Copies the source into an image file; 2 when cancelled.
int RunImage(const ImageOptions& options);

// Scans the target and prints the tree of found files.
int RunScan(const ScanOptions& options);
// Scans the target, prints the tree, and writes the found files (or those of the chosen
// extensions) under the destination folder, recreating their folders.
int RunRecover(const RecoverOptions& options);

// Prints the tree of found files (name, size, times, intact) and a count;
// the first listing error, or 0.
int PrintFoundTree(IFileRecoveryParse& engine, const std::string& description, const std::string& target);

// A name as it may be printed on a terminal: control characters become "?".
std::string PrintableName(const std::string& name);

}  // namespace pictorix::cli
