// pictorix-cli scan and ls: scanning a target (deep by default), and listing
// what the last scan of it found without scanning again.
#include <fmt/core.h>

#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cli/CliTarget.h"
#include "deepscan/CProfessionalRecovery.h"

namespace pictorix::cli {
namespace {

int PrintResults(Results& results, const std::string& folder, bool json) {
  TreeCounts counts;
  nlohmann::json list = nlohmann::json::array();
  const int status = PrintTree(*results.target.engine, folder, json ? &list : nullptr, counts);
  const auto* deep = dynamic_cast<const CProfessionalRecovery*>(results.target.engine.get());
  const uint64_t unreadable = deep != nullptr ? deep->UnreadableSectorCount() : 0;
  if (json) {
    const std::string target = results.target.IsImage() ? results.target.imagePath : std::to_string(results.target.driveNumber);
    nlohmann::json out = {{"target", target}, {"scan", results.description},
                          {"complete", !results.cancelled && results.error.empty()}, {"files", counts.files},
                          {"folders", counts.folders}, {"unreadable_sectors", unreadable}, {"records", list}};
    fmt::print("{}\n", out.dump(2));
  } else {
    fmt::print("{} files in {} folders found ({})\n", counts.files, counts.folders, results.description);
    if (unreadable > 0) {
      fmt::print("{} {} could not be read; zeros were scanned in their place (listed in {})\n", unreadable,
                 unreadable == 1 ? "sector" : "sectors", deep->UnreadableSectorLogPath());
    }
  }
  if (status != 0) fmt::print(stderr, "pictorix-cli: part of the scan log could not be read\n");
  return status == 0 ? 0 : 1;
}

}  // namespace

int RunScan(const ScanOptions& options) {
  Results results = ScanForResults(options);
  if (!results.error.empty() && !results.target.engine) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  const int printed = PrintResults(results, "", options.json);
  if (results.cancelled) {
    fmt::print(stderr, "Scan cancelled; what was found is kept. Run the same scan again to continue it.\n");
    return 2;
  }
  if (!results.error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  return printed;
}

int RunList(const ListOptions& options) {
  Results results = LoadResults(options.target);
  if (!results.error.empty()) {
    fmt::print(stderr, "pictorix-cli: {}\n", results.error);
    return 1;
  }
  return PrintResults(results, options.folder, options.json);
}

}  // namespace pictorix::cli
