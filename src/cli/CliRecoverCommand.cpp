#include <fmt/core.h>

#include <algorithm>
#include <cstdio>

#include "app/jobs/FoundTree.h"
#include "app/jobs/SafeNames.h"
#include "cli/CliCommands.h"
#include "cli/CliTarget.h"
#include "engine/FileCategory.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix::cli {

int RunRecover(const RecoverOptions& options) {
  if (options.destination.empty()) {
    fmt::print(stderr, "pictorix-cli: no destination folder given\n");
    return 1;
  }
  int status = CreateDirectories(options.destination);
  if (status != kSuccess && status != kErrorAlreadyExists) {
    fmt::print(stderr, "pictorix-cli: cannot create '{}': {}\n", options.destination, StatusText(status));
    return 1;
  }
  ScannedTarget scanned = OpenAndScan(options.target, options.progress);
  if (!scanned.error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", scanned.error);
    return 1;
  }
  IFileRecoveryParse& engine = *scanned.engine;
  PrintFoundTree(engine, scanned.description, options.target);
  const int rootDepth = CountPathSeparators(options.destination);
  uint64_t recovered = 0;
  uint64_t failed = 0;
  status = WalkFoundTree(engine, [&](const FoundTreeItem& item) {
    const FoundFileRecord& record = item.record;
    if (record.isDirectory != 0) return 0;
    const std::string name = RecordName(record);
    if (!options.extensions.empty() &&
        std::find(options.extensions.begin(), options.extensions.end(), ExtensionOf(name)) ==
            options.extensions.end()) {
      return 0;
    }
    const RecoveryPath target = ChooseRecoveryPath(options.destination, item.folders, name);
    int result = CreateDirectories(target.folder);
    if (result == kErrorAlreadyExists) result = kSuccess;
    if (result == kSuccess) result = engine.Recover(record, target.path, rootDepth);
    std::string shown;
    for (const std::string& folder : item.folders) shown += PrintableName(folder) + "/";
    shown += PrintableName(name);
    if (result == kSuccess) {
      ++recovered;
      fmt::print("recovered {} -> {}\n", shown, PrintableName(target.path));
      if (target.renamed) fmt::print("  (name changed to be safe on this system)\n");
    } else {
      ++failed;
      fmt::print(stderr, "pictorix-cli: could not recover {} -> {}: {}\n", shown, PrintableName(target.path),
                 StatusText(result));
    }
    return 0;
  });
  fmt::print("{} files recovered, {} failed, into {}\n", recovered, failed, options.destination);
  return failed == 0 && status == 0 ? 0 : 1;
}

}  // namespace pictorix::cli
