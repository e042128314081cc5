// pictorix-cli search: the found files of chosen types or categories, from
// the last scan of the target (carved copies of file-system files left out).
#include <fmt/core.h>

#include "app/jobs/ScanProgress.h"
#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CliTarget.h"
#include "engine/FileCategory.h"

namespace pictorix::cli {

std::string SearchPatternOf(const std::vector<std::string>& extensions, const std::vector<std::string>& categories,
                            std::string& error) {
  std::vector<std::string> all = extensions;
  if (!ExtensionsOfCategories(categories, all)) {
    error = "unknown category; use photo, audio, video, document or archive";
    return {};
  }
  return BuildExtensionPattern(all);
}

int RunSearch(const SearchOptions& options) {
  std::string error;
  const std::string pattern = SearchPatternOf(options.extensions, options.categories, error);
  if (!error.empty() || pattern.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", error.empty() ? "give --types or --category" : error);
    return 1;
  }
  Results results = LoadResults(options.target);
  if (!results.error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  IFileRecoveryParse& engine = *results.target.engine;
  RecordList found;
  engine.SearchByExtensions(pattern, found);
  nlohmann::json list = nlohmann::json::array();
  for (const FoundFileRecord& record : found) {
    std::string folder;
    engine.GetFullPath(record, folder);
    if (options.json) {
      list.push_back(RecordJson(record, folder));
    } else {
      fmt::print("{}{}  {} bytes  {}  {}\n", PrintableName(folder), PrintableName(RecordName(record)),
                 uint64_t{record.size}, FoundHow(record), record.intact != 0 ? "intact" : "damaged");
    }
  }
  if (options.json) {
    fmt::print("{}\n", nlohmann::json{{"pattern", pattern}, {"files", found.size()}, {"records", list}}.dump(2));
  } else {
    fmt::print("{} files of {}\n", found.size(), pattern);
  }
  return 0;
}

}  // namespace pictorix::cli
