// pictorix-cli search: the found files of chosen types or categories, from
// the last scan of the target (carved copies of file-system files left out).
#include <fmt/core.h>

#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CliSelection.h"
#include "cli/CliTarget.h"

namespace pictorix::cli {

// Checks the selection before loading the kept scan, so a bad --types or --category fails without
// opening the target. Returns 1 on a bad or empty selection or a load error, and 0 otherwise, even
// when nothing matched.
int RunSearch(const SearchOptions& options) {
  FileSelection selection;
  std::vector<std::string> notes;
  const std::string error = MakeSelection(options.extensions, options.categories, selection, notes);
  // selection.all means neither types nor categories were given. Search refuses this instead of
  // listing everything.
  if (!error.empty() || selection.all) {
    fmt::print(stderr, "pictorix-cli: {}\n", error.empty() ? "give --types or --category" : error);
    return 1;
  }
  // Notes about extensions no category lists are only warnings, and the search still runs with
  // them.
  for (const std::string& note : notes) fmt::print(stderr, "note: {}\n", note);
  Results results = LoadResults(options.target);
  if (!results.error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  const std::vector<SelectedFile> found = SelectFiles(*results.target.engine, selection);
  // Label for the output: "*.jpg|*.png|others" when --category others is added, and just "others"
  // when that was the only choice, since the pattern is then empty.
  const std::string what = selection.pattern.empty() ? "others"
                                                     : selection.pattern + (selection.others ? "|others" : "");
  nlohmann::json list = nlohmann::json::array();
  for (const SelectedFile& file : found) {
    const std::string folder = FolderPath(file.folders);
    if (options.json) {
      list.push_back(RecordJson(file.record, folder));
    } else {
      fmt::print("{}{}  {} bytes  {}  {}\n", PrintableName(folder), PrintableName(RecordName(file.record)),
                 uint64_t{file.record.size}, FoundHow(file.record), file.record.intact != 0 ? "intact" : "damaged");
    }
  }
  if (options.json) {
    PrintJson({{"target", options.target.path}, {"pattern", what}, {"files", found.size()}, {"records", list}});
  } else {
    fmt::print("{} files of {}\n", found.size(), what);
  }
  return 0;
}

}  // namespace pictorix::cli
