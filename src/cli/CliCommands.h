#pragma once
// The commands of pictorix-cli. Each returns the process exit code: 0 when
// everything worked, 1 when the target could not be scanned or a file could
// not be recovered.
#include <string>
#include <vector>

#include "fat/CFastFatRecovery.h"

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

// Scans the target and prints the tree of found files.
int RunScan(const ScanOptions& options);
// Scans the target, prints the tree, and writes the found files (or those of the chosen
// extensions) under the destination folder, recreating their folders.
int RunRecover(const RecoverOptions& options);

// Prints the tree of found files (name, size, times, intact) and a count;
// the first listing error, or 0.
int PrintFoundTree(CFastFatRecovery& engine, const std::string& target);

// A name as it may be printed on a terminal: control characters become "?".
std::string PrintableName(const std::string& name);

}  // namespace pictorix::cli
