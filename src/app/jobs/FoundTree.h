#pragma once
// A depth-first walk over everything an engine found, folder by folder, with
// each record's folder names from the root. Names are taken as found; the
// walk never visits a folder twice, so a damaged log whose folders contain
// each other still ends.
#include <functional>
#include <string>
#include <vector>

#include "engine/IFileRecoveryParse.h"

namespace pictorix {

struct FoundTreeItem {
  FoundFileRecord record;
  int level = 0;                        // depth below the root; top-level records are 0
  std::vector<std::string> folders;     // names of the folders above the record, from the root
};

// Calls `visit` for every record in display order: a folder's files, then
// each of its subfolders followed by its contents. A non-zero answer of
// `visit` stops the walk and is returned; otherwise the first listing error
// (the walk goes on past it), or 0.
int WalkFoundTree(IFileRecoveryParse& engine, const std::function<int(const FoundTreeItem&)>& visit);

}  // namespace pictorix
