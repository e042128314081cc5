/*
 * Turns found-file records into the indented text and the JSON that the listing commands print.
 * PrintTree walks the engine's found tree through WalkFoundTree and keeps the items under the
 * requested folder. It counts them into TreeCounts, then either appends a RecordJson object or
 * prints one indented line per item. FoundHow and FolderPath supply the fields that both forms
 * share. CountListed walks the same tree only to count what it yields.
 */
#include "cli/CliOutput.h"

#include <fmt/core.h>

#include <algorithm>

#include "cli/CliTarget.h"
#include "engine/FileCategory.h"
#include "engine/RecordTimes.h"

namespace pictorix::cli {
namespace {

// Both FAT source kinds decide where folder names are matched without regard to case.
bool FoundOnFat(const FoundFileRecord& record) {
  return record.sourceKind == kSourceQuickFat || record.sourceKind == kSourceDeepFat;
}

// Only the ASCII letters A–Z are lowered. Other bytes, UTF-8 included, stay as they are, so
// non-ASCII letters still compare with their case.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

const char* FoundHow(const FoundFileRecord& record) {
  // The carved check comes first, so a carved record reads "carved" even when its deleted flag is
  // set.
  if (record.sourceKind == kSourceCarved) return "carved";
  if (record.deleted != 0) return "deleted";
  // A live entry the sweep found that today's file system does not reach
  // (the quick engine lists what it reaches; the deep scan hides those
  // copies): a folder of a card formatted since, a folder whose parent was
  // overwritten. It is no longer on the card, whatever its entry says.
  const bool sweptUp = record.sourceKind == kSourceDeepFat || record.sourceKind == kSourceDeepNtfs ||
                       record.sourceKind == kSourceDeepExfat;
  return sweptUp ? "lost" : "existing";
}

std::string FolderPath(const std::vector<std::string>& folders) {
  std::string path;
  for (const std::string& folder : folders) path += folder + "/";
  return path;
}

nlohmann::json RecordJson(const FoundFileRecord& record, const std::string& folderPath) {
  // Kinds 0 to 4 index this table. The exFAT kinds are matched by name, and any other value gives
  // "unknown".
  static const char* const kSources[] = {"quick-ntfs", "quick-fat", "deep-ntfs", "deep-fat", "carved"};
  const int kind = record.sourceKind;
  return {{"name", RecordName(record)},
          {"folder", folderPath},
          {"isFolder", record.isDirectory != 0},
          {"size", uint64_t{record.size}},
          {"found", FoundHow(record)},
          {"deleted", record.deleted != 0},
          {"carved", record.sourceKind == kSourceCarved},
          {"intact", record.intact != 0},
          {"source", kind >= 0 && kind <= 4 ? kSources[kind] : kind == kSourceQuickExfat ? "quick-exfat"
                                                     : kind == kSourceDeepExfat ? "deep-exfat"
                                                                                : "unknown"},
          {"created", FormatRecordTimeIso(record, record.created)},
          {"modified", FormatRecordTimeIso(record, record.lastWrite)},
          {"sector", uint64_t{record.entrySector}}};
}

void PrintJson(const nlohmann::json& json) {
  fmt::print("{}\n", json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

int PrintTree(IFileRecoveryParse& engine, const std::string& folder, nlohmann::json* json, TreeCounts& counts) {
  // The prefix is given a trailing "/" so that "DCIM" matches "DCIM/100CANON/" but not "DCIMX/".
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const std::string lowerPrefix = AsciiLower(prefix);
  const auto inFolder = [&](const FoundFileRecord& record, const std::string& full) {
    // An exact byte prefix is tried first. Only records found on FAT fall back to comparing the
    // lowered first prefix.size() characters.
    if (full.rfind(prefix, 0) == 0) return true;
    return FoundOnFat(record) && AsciiLower(full.substr(0, prefix.size())) == lowerPrefix;
  };
  return WalkFoundTree(engine, [&](const FoundTreeItem& item) {
    const std::string path = FolderPath(item.folders);
    const std::string full = path + RecordName(item.record) + (item.record.isDirectory != 0 ? "/" : "");
    if (!prefix.empty() && !inFolder(item.record, full)) return 0;
    // Folder paths end in "/", so the requested folder itself has the prefix's length. It marks
    // folderFound but is neither listed nor counted.
    if (!prefix.empty() && full.size() == prefix.size()) {  // the folder asked for itself
      counts.folderFound = true;
      return 0;
    }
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
    // Depth counts folders below the requested one. With prefix "DCIM/" (one slash), a file in
    // DCIM/100CANON has two folders, so depth 1 and two spaces of indent.
    const size_t depth = item.folders.size() - std::count(prefix.begin(), prefix.end(), '/');
    const std::string indent(depth * 2, ' ');
    if (record.isDirectory != 0) {
      fmt::print("{}{}/{}\n", indent, PrintableName(RecordName(record)), record.deleted != 0 ? "  (deleted)" : "");
    } else {
      fmt::print("{}{}  {} bytes  {}  created {}  modified {}  {}\n", indent, PrintableName(RecordName(record)),
                 uint64_t{record.size}, FoundHow(record), FormatRecordTimeLocal(record, record.created),
                 FormatRecordTimeLocal(record, record.lastWrite), record.intact != 0 ? "intact" : "damaged");
    }
    // The callback always returns 0, so PrintTree's result is whatever WalkFoundTree itself
    // reports.
    return 0;
  });
}

uint64_t CountListed(IFileRecoveryParse& engine) {
  uint64_t listed = 0;
  // Every item the walk yields is counted, folders included.
  WalkFoundTree(engine, [&](const FoundTreeItem&) {
    ++listed;
    return 0;
  });
  return listed;
}

}  // namespace pictorix::cli
