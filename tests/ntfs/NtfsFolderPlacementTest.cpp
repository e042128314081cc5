// Placing folders in the found tree: levels, breaks, loops and chains far
// deeper than any real volume has, all without recursion.
#include <gtest/gtest.h>

#include <map>

#include "ntfs/FolderPlacement.h"

namespace pictorix::test {
namespace {

using ntfs::FolderPlacement;

// Folders given as number -> parent; numbers not listed are unusable.
FolderPlacement MakePlacement(std::map<uint64_t, uint64_t> parents, int* reads = nullptr) {
  return FolderPlacement([parents, reads](uint64_t number) {
    if (reads != nullptr) ++*reads;
    FolderPlacement::FolderRecord record;
    const auto it = parents.find(number);
    if (it != parents.end()) {
      record.usable = true;
      record.parent = it->second;
    }
    return record;
  });
}

TEST(NtfsFolderPlacement, LevelsFollowTheChainToTheRoot) {
  int reads = 0;
  FolderPlacement placement = MakePlacement({{20, 5}, {21, 20}, {22, 21}}, &reads);
  EXPECT_EQ(placement.ChildLevel(5), 0);
  EXPECT_EQ(placement.ChildLevel(20), 1);
  EXPECT_EQ(placement.ChildLevel(22), 3);
  EXPECT_EQ(placement.ChildLevel(21), 2);
  EXPECT_EQ(reads, 3);  // each folder read once
  const FolderPlacement::Place* place = placement.Find(22);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->level, 2);
  EXPECT_EQ(place->parent, 21u);
  EXPECT_FALSE(place->lost);
  EXPECT_EQ(placement.Folders().size(), 3u);
}

TEST(NtfsFolderPlacement, ABrokenChainEndsInALostFolderAtTheTop) {
  FolderPlacement placement = MakePlacement({{30, 31}});  // 31 is gone
  EXPECT_EQ(placement.ChildLevel(30), 2);
  const FolderPlacement::Place* lost = placement.Find(31);
  ASSERT_NE(lost, nullptr);
  EXPECT_TRUE(lost->lost);
  EXPECT_EQ(lost->level, 0);
  EXPECT_EQ(lost->parent, 5u);
  EXPECT_EQ(placement.Find(30)->level, 1);
  EXPECT_EQ(placement.Find(30)->parent, 31u);
}

TEST(NtfsFolderPlacement, LoopsAreCut) {
  FolderPlacement placement = MakePlacement({{40, 41}, {41, 40}, {50, 50}});
  const int level = placement.ChildLevel(40);
  EXPECT_GE(level, 1);
  // One folder of the loop became a lost folder; the other hangs below it.
  const FolderPlacement::Place* a = placement.Find(40);
  const FolderPlacement::Place* b = placement.Find(41);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->lost, b->lost);
  // A folder that is its own parent.
  EXPECT_EQ(placement.ChildLevel(50), 1);
  EXPECT_TRUE(placement.Find(50)->lost);
}

TEST(NtfsFolderPlacement, AChainOfAHundredThousandFoldersIsCutAtTheDepthLimit) {
  std::map<uint64_t, uint64_t> parents;
  for (uint64_t n = 100; n < 100100; ++n) parents[n] = n + 1;
  parents[100100] = 5;
  FolderPlacement placement = MakePlacement(parents);
  const int level = placement.ChildLevel(100);
  EXPECT_EQ(level, FolderPlacement::kMaxDepth + 1);
  // Further folders of the same chain reuse what was placed.
  EXPECT_EQ(placement.ChildLevel(101), FolderPlacement::kMaxDepth);
  EXPECT_LE(placement.Folders().size(), static_cast<size_t>(FolderPlacement::kMaxDepth) + 1);
}

}  // namespace
}  // namespace pictorix::test
