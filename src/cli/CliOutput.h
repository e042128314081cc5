#pragma once
// How found files are shown: an indented tree, or JSON for scripts.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "engine/FoundTree.h"

namespace pictorix::cli {

// "deleted", "lost" (outside today's file system), "existing", "carved":
// how the file was found.
const char* FoundHow(const FoundFileRecord& record);
// A record as JSON; its times in ISO 8601 with their offset.
nlohmann::json RecordJson(const FoundFileRecord& record, const std::string& folderPath);
// Prints JSON on standard output; names that are not valid UTF-8 (read from
// damaged media) have their bad bytes replaced, never stop the output.
void PrintJson(const nlohmann::json& json);
// Folder names joined with "/" and a trailing "/" ("" at the top).
std::string FolderPath(const std::vector<std::string>& folders);

struct TreeCounts {
  uint64_t files = 0;
  uint64_t folders = 0;
  bool folderFound = false;  // the folder asked for was among the records
};

// Prints every record below `folder` ("" = everything) as an indented tree,
// or collects them into `json` when it is not null. Folder names found on
// FAT match without regard to case, as FAT itself looks them up. Returns the
// first listing error (0 when all could be read).
int PrintTree(IFileRecoveryParse& engine, const std::string& folder, nlohmann::json* json, TreeCounts& counts);
// The files and folders a listing of everything shows (and a recovery of
// everything writes): copies hidden by the engine are not counted.
uint64_t CountListed(IFileRecoveryParse& engine);

}  // namespace pictorix::cli
