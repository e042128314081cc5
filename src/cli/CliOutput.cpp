#include "cli/CliOutput.h"

#include <fmt/core.h>

#include <algorithm>

#include "cli/CliTarget.h"
#include "engine/FileCategory.h"
#include "engine/RecordTimes.h"

namespace pictorix::cli {

const char* FoundHow(const FoundFileRecord& record) {
  if (record.sourceKind == kSourceCarved) return "carved";
  return record.deleted != 0 ? "deleted" : "found";
}

std::string FolderPath(const std::vector<std::string>& folders) {
  std::string path;
  for (const std::string& folder : folders) path += folder + "/";
  return path;
}

nlohmann::json RecordJson(const FoundFileRecord& record, const std::string& folderPath) {
  static const char* const kSources[] = {"quick-ntfs", "quick-fat", "deep-ntfs", "deep-fat", "carved"};
  const int kind = record.sourceKind;
  return {{"name", RecordName(record)},
          {"folder", folderPath},
          {"isFolder", record.isDirectory != 0},
          {"size", uint64_t{record.size}},
          {"deleted", record.deleted != 0},
          {"intact", record.intact != 0},
          {"source", kind >= 0 && kind <= 4 ? kSources[kind] : "unknown"},
          {"created", FormatRecordTimeIso(record, record.created)},
          {"modified", FormatRecordTimeIso(record, record.lastWrite)},
          {"sector", uint64_t{record.entrySector}}};
}

int PrintTree(IFileRecoveryParse& engine, const std::string& folder, nlohmann::json* json, TreeCounts& counts) {
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  return WalkFoundTree(engine, [&](const FoundTreeItem& item) {
    const std::string path = FolderPath(item.folders);
    const std::string full = path + RecordName(item.record) + (item.record.isDirectory != 0 ? "/" : "");
    if (!prefix.empty() && full.rfind(prefix, 0) != 0) return 0;
    if (full == prefix) return 0;  // the folder asked for itself
    const FoundFileRecord& record = item.record;
    if (record.isDirectory != 0) {
      ++counts.folders;
    } else {
      ++counts.files;
    }
    if (json != nullptr) {
      json->push_back(RecordJson(record, path));
      return 0;
    }
    const size_t depth = item.folders.size() - std::count(prefix.begin(), prefix.end(), '/');
    const std::string indent(depth * 2, ' ');
    if (record.isDirectory != 0) {
      fmt::print("{}{}/{}\n", indent, PrintableName(RecordName(record)), record.deleted != 0 ? "  (deleted)" : "");
    } else {
      fmt::print("{}{}  {} bytes  {}  created {}  modified {}  {}\n", indent, PrintableName(RecordName(record)),
                 uint64_t{record.size}, FoundHow(record), FormatRecordTimeLocal(record, record.created),
                 FormatRecordTimeLocal(record, record.lastWrite), record.intact != 0 ? "intact" : "damaged");
    }
    return 0;
  });
}

}  // namespace pictorix::cli
