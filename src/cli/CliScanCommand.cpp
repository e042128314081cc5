#include <fmt/core.h>

#include <cstdio>

#include "app/jobs/FoundTree.h"
#include "cli/CliCommands.h"
#include "cli/CliTarget.h"
#include "engine/FileCategory.h"

namespace pictorix::cli {

std::string PrintableName(const std::string& name) {
  std::string printable = name;
  for (char& c : printable) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return printable;
}

int PrintFoundTree(IFileRecoveryParse& engine, const std::string& description, const std::string& target) {
  uint64_t files = 0;
  uint64_t folders = 0;
  fmt::print("{} in {}\n", description, target);
  const int status = WalkFoundTree(engine, [&](const FoundTreeItem& item) {
    const std::string indent(static_cast<size_t>(item.folders.size()) * 2, ' ');
    const FoundFileRecord& record = item.record;
    if (record.isDirectory != 0) {
      ++folders;
      fmt::print("{}{}/{}\n", indent, PrintableName(RecordName(record)), record.deleted != 0 ? "  (deleted)" : "");
      return 0;
    }
    ++files;
    fmt::print("{}{}  {} bytes  created {}  modified {}  {}\n", indent, PrintableName(RecordName(record)),
               uint64_t{record.size}, FormatRecordTime(record.created), FormatRecordTime(record.lastWrite),
               record.intact != 0 ? "intact" : "damaged");
    return 0;
  });
  fmt::print("{} files in {} folders found\n", files, folders);
  if (status != 0) fmt::print(stderr, "pictorix-cli: part of the scan log could not be read\n");
  return status;
}

int RunScan(const ScanOptions& options) {
  ScannedTarget scanned = OpenAndScan(options.target, options.progress);
  if (!scanned.error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", scanned.error);
    return 1;
  }
  return PrintFoundTree(*scanned.engine, scanned.description, options.target) == 0 ? 0 : 1;
}

}  // namespace pictorix::cli
