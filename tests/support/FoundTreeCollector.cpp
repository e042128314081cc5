/*
 * Walks an engine's found tree and maps each record by a key made of its folders joined with "/"
 * and its name. emplace keeps the first record at any path, and the walk must return status 0.
 */
#include "support/FoundTreeCollector.h"

#include <gtest/gtest.h>

#include "engine/FoundTree.h"

namespace pictorix::test {

std::map<std::string, FoundFileRecord> CollectTree(IFileRecoveryParse& engine) {
  std::map<std::string, FoundFileRecord> found;
  const int status = WalkFoundTree(engine, [&](const FoundTreeItem& item) {
    std::string path;
    for (const std::string& folder : item.folders) path += folder + "/";
    found.emplace(path + RecordName(item.record), item.record);
    return 0;
  });
  EXPECT_EQ(status, 0) << "a folder could not be listed";
  return found;
}

}  // namespace pictorix::test
