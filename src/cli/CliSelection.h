#pragma once
// Which found files a search or a recovery takes: extensions (--types),
// categories (--category, "others" included), or everything; checked before
// any work so that a mistyped value is named at once.
#include <string>
#include <vector>

#include "engine/IFileRecoveryParse.h"

namespace pictorix::cli {

struct FileSelection {
  std::string pattern;  // "*.jpg|*.png" of the chosen extensions and categories
  bool others = false;  // files of no category ("others" folder of a recovery)
  bool all = false;     // nothing chosen: every file
};

// Fills `selection` from lower-case values without "."; returns "" or the
// error naming the value that is neither an extension nor a category.
// Extensions no category lists are allowed (a file system keeps any name)
// and named in `notes`.
std::string MakeSelection(const std::vector<std::string>& extensions, const std::vector<std::string>& categories,
                          FileSelection& selection, std::vector<std::string>& notes);

struct SelectedFile {
  FoundFileRecord record;
  std::vector<std::string> folders;  // where it was found, from the root
};

// The found files the selection takes. Carved files that repeat a file found
// through a file system are left out; hidden photos (content contradicting
// the type) are too, as in every listing.
std::vector<SelectedFile> SelectFiles(IFileRecoveryParse& engine, const FileSelection& selection);

}  // namespace pictorix::cli
