#pragma once
// How found files are shown: an indented tree, or JSON for scripts.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/jobs/FoundTree.h"

namespace pictorix::cli {

// "deleted", "live", "carved": how the file was found.
const char* FoundHow(const FoundFileRecord& record);
nlohmann::json RecordJson(const FoundFileRecord& record, const std::string& folderPath);
// Folder names joined with "/" and a trailing "/" ("" at the top).
std::string FolderPath(const std::vector<std::string>& folders);

struct TreeCounts {
  uint64_t files = 0;
  uint64_t folders = 0;
};

// Prints every record below `folder` ("" = everything) as an indented tree,
// or collects them into `json` when it is not null. Returns the first
// listing error (0 when all could be read).
int PrintTree(IFileRecoveryParse& engine, const std::string& folder, nlohmann::json* json, TreeCounts& counts);

}  // namespace pictorix::cli
