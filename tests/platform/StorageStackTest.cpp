// Overlaps of disk and file stretches, what an image target and a folder
// beside it are stored on, and renaming that never replaces.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "platform/StorageStack.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

StoragePiece Stretch(StoragePiece::Kind kind, uint64_t device, uint64_t inode, uint64_t start, uint64_t length) {
  StoragePiece piece;
  piece.kind = kind;
  piece.device = device;
  piece.inode = inode;
  piece.start512 = start;
  piece.length512 = length;
  return piece;
}

TEST(StorageStack, OverlapsOfStretches) {
  using Kind = StoragePiece::Kind;
  const Storage partition1 = {Stretch(Kind::kDiskStretch, 8, 0, 2048, 1000)};
  const Storage partition2 = {Stretch(Kind::kDiskStretch, 8, 0, 3048, 1000)};
  const Storage wholeDisk = {Stretch(Kind::kDiskStretch, 8, 0, 0, 100000)};
  const Storage otherDisk = {Stretch(Kind::kDiskStretch, 9, 0, 2048, 1000)};
  const Storage image = {Stretch(Kind::kFile, 8, 77, 0, 5000)};
  const Storage sameInodeOtherDevice = {Stretch(Kind::kFile, 9, 77, 0, 5000)};
  EXPECT_FALSE(StorageOverlaps(partition1, partition2));  // neighbours
  EXPECT_TRUE(StorageOverlaps(partition1, wholeDisk));
  EXPECT_TRUE(StorageOverlaps(wholeDisk, partition2));
  EXPECT_FALSE(StorageOverlaps(partition1, otherDisk));
  EXPECT_FALSE(StorageOverlaps(partition1, image));  // a file and a disk stretch are never compared
  EXPECT_TRUE(StorageOverlaps(image, {Stretch(Kind::kFile, 8, 77, 4000, 10)}));
  EXPECT_FALSE(StorageOverlaps(image, sameInodeOtherDevice));
  EXPECT_FALSE(StorageOverlaps({}, image));
}

TEST(StorageStack, AnImageTargetAndAFolderBesideIt) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("card.img"), std::vector<uint8_t>(4096, 1));
  const Storage target = StorageReadByTarget(dir.File("card.img"), 0, 0);
  ASSERT_EQ(target.size(), 1u);
  EXPECT_EQ(target[0].kind, StoragePiece::Kind::kFile);
  // Writing beside the image changes the file system that holds it, never the image.
  EXPECT_FALSE(StorageOverlaps(StorageWrittenByFolder(dir.File("out/photo")), target));
  EXPECT_TRUE(StorageReadByTarget(dir.File("missing.img"), 0, 0).empty());
}

TEST(FileSystem, RenameNoReplaceNeverOverwrites) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("a"), {1});
  test::WriteFileBytes(dir.File("b"), {2});
  EXPECT_EQ(RenameNoReplace(dir.File("a"), dir.File("b")), kErrorAlreadyExists);
  EXPECT_EQ(test::ReadFileBytes(dir.File("b")), std::vector<uint8_t>{2});
  EXPECT_EQ(RenameNoReplace(dir.File("a"), dir.File("c")), kSuccess);
  EXPECT_FALSE(PathExists(dir.File("a")));
  EXPECT_EQ(test::ReadFileBytes(dir.File("c")), std::vector<uint8_t>{1});
}

}  // namespace
}  // namespace pictorix
