/*
 * Gives each fuzz process one private temporary folder and a bounded way to use what an engine
 * found. WorkFolder makes the folder on its first call and points XDG_DATA_HOME at it, so every
 * later scan log lands there. WriteInput puts inputs in that folder. ExerciseFindings sweeps free
 * ranges, walks the tree with a shared budget, then searches by extensions.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace pictorix::fuzz {

const std::string& WorkFolder() {
  // The lambda runs only on the first call; mkdtemp fills the XXXXXX in place, and a failure
  // aborts the process.
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pictorix-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    // Scan logs of the engines land here, never in the user's data folder.
    ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    return pattern;
  }();
  return folder;
}

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = WorkFolder() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  // An empty input still gives an empty file, since the write is skipped.
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return path;
}

namespace {

constexpr int kMaxDepth = 8;

void WalkFolder(IFileRecoveryParse& engine, const FoundFileRecord* folder, int level, const std::string& recoverInto,
                int& budget) {
  RecordList children;
  if (engine.ListChildren(folder, level, children) != 0) return;
  int count = 0;
  engine.CountFiles(folder, level, count);
  for (const FoundFileRecord& child : children) {
    // The budget is passed by reference, so it caps all children across every folder together at
    // 200, not per folder.
    if (--budget < 0) return;
    std::string path;
    engine.GetFullPath(child, path);
    if (child.isDirectory != 0) {
      if (level < kMaxDepth) WalkFolder(engine, &child, level + 1, recoverInto, budget);
      continue;
    }
    uint8_t buffer[4096];
    uint32_t bytes = sizeof buffer;
    std::string preview;
    engine.ExtractForPreview(child, preview, buffer, bytes, nullptr, nullptr);
    // Recovery runs when the budget left is a multiple of four, for example at 196 and 192.
    if (!recoverInto.empty() && budget % 4 == 0) {
      engine.Recover(child, recoverInto + "/" + std::to_string(child.recordNumber), 0);
    }
  }
}

}  // namespace

void ExerciseFindings(IFileRecoveryParse& engine, const std::string& recoverInto) {
  uint64_t start = 0;
  uint64_t length = 0;
  // kStatusRan is the walk going on; length 0 ends it.
  for (int i = 0; i < 64 && engine.NextFreeRange(start, length) == kStatusRan && length != 0; ++i) start += length;
  int budget = 200;
  WalkFolder(engine, nullptr, 0, recoverInto, budget);
  RecordList found;
  engine.SearchByExtensions("*.jpg|*.png|*.mp4|*.txt|*.bin|*.avi|*.mp3|*.doc", found);
}

}  // namespace pictorix::fuzz
