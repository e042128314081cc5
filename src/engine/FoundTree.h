#pragma once
// A depth-first walk over what an engine found, folder by folder, with each
// record's folder names from where the walk began. Names are taken as found.
// The walk is guarded against damaged logs: a folder is entered once, a
// folder that is one of its own ancestors is never entered (folders that
// contain each other), and no deeper than kMaxFoundTreeDepth levels, so
// every walk ends.
#include <functional>
#include <string>
#include <vector>

#include "engine/IFileRecoveryParse.h"

namespace pictorix {

// Levels a walk descends at most: deeper than any real folder tree.
inline constexpr int kMaxFoundTreeDepth = 4096;

struct FoundTreeItem {
  FoundFileRecord record;
  int level = 0;                     // the level it is listed at; the walk's first records are at its start level
  std::vector<std::string> folders;  // names of the folders above the record, from where the walk began
  // Where the walker put the folder holding this record (what the visit of
  // that folder set as its `place`; the start's place for the first records).
  std::string parentPlace;
  // Set by the visit of a folder: where its records go (handed to them as
  // `parentPlace`), and whether its contents are walked at all.
  std::string place;
  bool enter = true;
};

// A visit's non-zero answer stops the walk and is returned.
using FoundTreeVisit = std::function<int(FoundTreeItem& item)>;
// The records linked under `folder` (the root when null, then level 0).
using FolderLister = std::function<int(const FoundFileRecord* folder, int level, RecordList& out)>;

// An engine's own ListChildren as a lister.
FolderLister ListerOf(IFileRecoveryParse& engine);

struct FoundTreeStart {
  const FoundFileRecord* folder = nullptr;  // the folder whose contents are walked; null for the root
  int childLevel = 0;                       // the level its records are listed at
  std::string place;                        // the first records' parentPlace
};

// Calls `visit` for every record below `start` in display order: a folder's
// files, then each of its subfolders followed by its contents. A non-zero
// answer of `visit` stops the walk and is returned; otherwise the first
// listing error (the walk goes on past it, so the caller can tell that a
// folder's contents are missing), or 0.
int WalkFoundTree(const FolderLister& list, const FoundTreeStart& start, const FoundTreeVisit& visit);
// Everything `engine` found, from its root.
int WalkFoundTree(IFileRecoveryParse& engine, const FoundTreeVisit& visit);

}  // namespace pictorix
