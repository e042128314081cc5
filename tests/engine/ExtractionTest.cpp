// The shared extraction over a found tree held in memory: files and folders
// written out, what happens when a file, a folder or a listing fails, the
// preview's path limit, and the guarded walk on a log whose folders contain
// each other.
#include "engine/Extraction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/FoundTree.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix {
namespace {

using test::ReadFileBytes;
using test::TempDir;

FoundFileRecord Record(const std::string& name, int32_t key, bool folder, uint64_t size = 0) {
  FoundFileRecord record{};
  record.isDirectory = folder ? 1 : 0;
  record.entryKey = key;
  record.size = size;
  SetRecordName(record, name);
  return record;
}

std::vector<uint8_t> ContentOf(const FoundFileRecord& record) {
  std::vector<uint8_t> bytes(record.size);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + record.entryKey);
  return bytes;
}

// A found tree in memory: folders by entry key, file data made up from the
// key; a file whose key is in `failingFiles` stops with a read fault after
// its first piece, a folder whose key is in `unlistable` cannot be listed.
struct MemoryTree {
  std::map<int32_t, RecordList> children;  // folder key -> its records
  std::set<int32_t> failingFiles;
  std::set<int32_t> unlistable;
  std::vector<int> listedLevels;

  FolderLister Lister() {
    return [this](const FoundFileRecord* folder, int level, RecordList& out) {
      listedLevels.push_back(level);
      out.clear();
      if (folder == nullptr) return kErrorInvalidParameter;
      const int32_t key = folder->entryKey;  // a copy: the record is packed
      if (unlistable.count(key) != 0) return kErrorReadFault;
      const auto it = children.find(key);
      if (it != children.end()) out = it->second;
      return kSuccess;
    };
  }
};

class MemoryReader final : public RecordReader {
 public:
  explicit MemoryReader(const MemoryTree& tree, size_t piece = 3) : tree_(tree), piece_(piece) {}
  int Open(const FoundFileRecord& record, uint64_t limit) override {
    data_ = ContentOf(record);
    if (data_.size() > limit) data_.resize(limit);
    failing_ = tree_.failingFiles.count(int32_t{record.entryKey}) != 0;
    at_ = 0;
    return kSuccess;
  }
  uint64_t Total() const override { return data_.size(); }
  bool Done() const override { return at_ >= data_.size(); }
  int ReadNext(const uint8_t*& data, size_t& length) override {
    if (failing_ && at_ > 0) return kErrorReadFault;
    data = data_.data() + at_;
    length = std::min(piece_, data_.size() - at_);
    at_ += length;
    return kSuccess;
  }

 private:
  const MemoryTree& tree_;
  size_t piece_;
  std::vector<uint8_t> data_;
  bool failing_ = false;
  size_t at_ = 0;
};

// Every file below `folder`, by its path relative to it, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const std::string& folder, const std::string& prefix = "") {
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> names;
  ListFolder(folder, names);
  for (const std::string& name : names) {
    const std::string path = JoinPath(folder, name);
    if (IsDirectory(path)) {
      files.merge(FilesBelow(path, prefix + name + "/"));
    } else {
      files[prefix + name] = ReadFileBytes(path);
    }
  }
  return files;
}

// While a file is written, its real name must not exist yet: every progress
// report checks that, and counts how often it saw the file.
struct NameWatch {
  int reports = 0;
  int seenUnderRealName = 0;
  static int OnProgress(void* context, int, int, int, const std::string& path) {
    auto* watch = static_cast<NameWatch*>(context);
    ++watch->reports;
    if (PathExists(path)) ++watch->seenUnderRealName;
    return 0;
  }
};

TEST(Extraction, AFolderIsWrittenWholeWithNumberedNamesAndNoFileUnderItsRealNameBeforeItIsComplete) {
  TempDir out;
  MemoryTree tree;
  const FoundFileRecord top = Record("DCIM", 10, true);
  tree.children[10] = {Record("a.jpg", 1, false, 20), Record("a.jpg", 2, false, 9), Record("SUB", 11, true),
                       Record("../escape.jpg", 3, false, 4)};
  tree.children[11] = {Record("b.jpg", 4, false, 0), Record("c.jpg", 5, false, 64)};
  MemoryReader reader(tree);
  NameWatch watch;
  const std::string destination = out.File("DCIM");
  ASSERT_EQ(ExtractRecord(reader, tree.Lister(), top, destination, 1, NameWatch::OnProgress, &watch), kSuccess);

  const auto files = FilesBelow(destination);
  const std::map<std::string, std::vector<uint8_t>> expected = {
      {"a.jpg", ContentOf(tree.children[10][0])},     {"a(1).jpg", ContentOf(tree.children[10][1])},
      {".._escape.jpg", ContentOf(tree.children[10][3])}, {"SUB/b.jpg", {}},
      {"SUB/c.jpg", ContentOf(tree.children[11][1])},
  };
  EXPECT_EQ(files, expected);
  EXPECT_GT(watch.reports, 0);
  EXPECT_EQ(watch.seenUnderRealName, 0);
  // The folder's records are listed at the level given, its subfolder's one below.
  EXPECT_EQ(tree.listedLevels, (std::vector<int>{1, 2}));
}

TEST(Extraction, AFileThatFailsInsideAFolderLeavesNothingAndTheFolderReportsTheFailure) {
  TempDir out;
  MemoryTree tree;
  const FoundFileRecord top = Record("F", 10, true);
  tree.children[10] = {Record("bad.jpg", 1, false, 50), Record("good.jpg", 2, false, 50)};
  tree.failingFiles = {1};
  MemoryReader reader(tree);
  EXPECT_EQ(ExtractRecord(reader, tree.Lister(), top, out.File("F"), 1, nullptr, nullptr), kErrorReadFault);
  std::vector<std::string> names;
  ASSERT_EQ(ListFolder(out.File("F"), names), kSuccess);
  // Neither the real name nor a temporary one stays behind.
  EXPECT_EQ(names, std::vector<std::string>{"good.jpg"});
}

TEST(Extraction, ACancelInsideAFolderStopsAtOnceAndLeavesNoHalfFile) {
  TempDir out;
  MemoryTree tree;
  const FoundFileRecord top = Record("F", 10, true);
  tree.children[10] = {Record("first.jpg", 1, false, 30), Record("second.jpg", 2, false, 30)};
  MemoryReader reader(tree);
  auto cancelAtSecondPiece = [](void* context, int, int, int, const std::string&) {
    return ++*static_cast<int*>(context) == 2 ? kUserCancel : 0;
  };
  int calls = 0;
  EXPECT_EQ(ExtractRecord(reader, tree.Lister(), top, out.File("F"), 1, cancelAtSecondPiece, &calls), kUserCancel);
  std::vector<std::string> names;
  ASSERT_EQ(ListFolder(out.File("F"), names), kSuccess);
  EXPECT_TRUE(names.empty());
}

TEST(Extraction, AFolderWhoseContentsCannotBeListedIsReportedAndTheRestIsWritten) {
  TempDir out;
  MemoryTree tree;
  const FoundFileRecord top = Record("F", 10, true);
  tree.children[10] = {Record("GONE", 11, true), Record("kept.jpg", 1, false, 8)};
  tree.unlistable = {11};
  MemoryReader reader(tree);
  EXPECT_EQ(ExtractRecord(reader, tree.Lister(), top, out.File("F"), 1, nullptr, nullptr), kErrorReadFault);
  EXPECT_EQ(FilesBelow(out.File("F")).count("kept.jpg"), 1u);
  EXPECT_TRUE(IsDirectory(out.File("F/GONE")));
}

TEST(Extraction, ASubfolderThatCannotBeCreatedIsReportedAndTheRestIsWritten) {
  TempDir out;
  MemoryTree tree;
  // Folders of 250-byte names nested until the path is longer than the
  // platform takes: the deepest cannot be created. Nothing else fails.
  const std::string longName(250, 'd');
  const FoundFileRecord top = Record("F", 10, true);
  tree.children[10] = {Record("top.jpg", 1, false, 8), Record(longName, 11, true)};
  const int32_t depth = static_cast<int32_t>(kMaxPathBytes / longName.size()) + 1;
  for (int32_t key = 11; key < 11 + depth; ++key) tree.children[key] = {Record(longName, key + 1, true)};
  MemoryReader reader(tree);
  EXPECT_EQ(ExtractRecord(reader, tree.Lister(), top, out.File("F"), 1, nullptr, nullptr), kErrorFilenameTooLong);
  EXPECT_EQ(FilesBelow(out.File("F")).count("top.jpg"), 1u);
}

TEST(Extraction, FoldersThatContainEachOtherAreWrittenOnce) {
  TempDir out;
  MemoryTree tree;
  // A damaged log: A holds B, B holds A again, and both hold a file.
  const FoundFileRecord top = Record("A", 10, true);
  tree.children[10] = {Record("B", 11, true), Record("a.jpg", 1, false, 4)};
  tree.children[11] = {Record("A", 10, true), Record("B", 11, true), Record("b.jpg", 2, false, 4)};
  MemoryReader reader(tree);
  ASSERT_EQ(ExtractRecord(reader, tree.Lister(), top, out.File("A"), 1, nullptr, nullptr), kSuccess);
  const auto files = FilesBelow(out.File("A"));
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.count("a.jpg"), 1u);
  EXPECT_EQ(files.count("B/b.jpg"), 1u);
}

TEST(Extraction, AFileRecordIsWrittenToItsDestinationWithItsFolderCreated) {
  TempDir out;
  MemoryTree tree;
  MemoryReader reader(tree);
  const FoundFileRecord file = Record("x.jpg", 4, false, 1000);
  std::vector<int> percents;
  auto onProgress = [](void* context, int percent, int, int, const std::string&) {
    static_cast<std::vector<int>*>(context)->push_back(percent);
    return 0;
  };
  ASSERT_EQ(ExtractRecord(reader, FolderLister{}, file, out.File("new/x.jpg"), 0, onProgress, &percents), kSuccess);
  EXPECT_EQ(ReadFileBytes(out.File("new/x.jpg")), ContentOf(file));
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
}

// The preview writes into the scan-log folder below $XDG_DATA_HOME.
class PreviewFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
  }
  void TearDown() override {
    if (hadOld_) {
      ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  TempDir data_;

 private:
  bool hadOld_ = false;
  std::string old_;
};

TEST_F(PreviewFolder, APhotoGoesToAFileWhereverThePlatformCanOpenItAndNoFurther) {
  MemoryTree tree;
  MemoryReader reader(tree);
  const FoundFileRecord photo = Record("p.jpg", 9, false, 100);
  // Longer than the 260 bytes of other systems, well within this one's limit.
  const std::string deep = data_.File(std::string(250, 'x'));
  ::setenv("XDG_DATA_HOME", deep.c_str(), 1);
  std::string filePath;
  uint32_t byteCount = 0;
  ASSERT_EQ(ExtractRecordForPreview(reader, photo, filePath, nullptr, byteCount, nullptr, nullptr), kSuccess);
  EXPECT_GT(filePath.size(), 260u);
  EXPECT_EQ(ReadFileBytes(filePath), ContentOf(photo));

  // A data folder whose preview path the platform cannot open.
  const std::string tooDeep = data_.File(std::string(kMaxPathBytes, 'y'));
  ::setenv("XDG_DATA_HOME", tooDeep.c_str(), 1);
  EXPECT_EQ(ExtractRecordForPreview(reader, photo, filePath, nullptr, byteCount, nullptr, nullptr),
            kErrorFilenameTooLong);
  EXPECT_TRUE(filePath.empty());
}

TEST_F(PreviewFolder, OtherFilesFillTheBufferUpToItsSize) {
  MemoryTree tree;
  MemoryReader reader(tree);
  const FoundFileRecord text = Record("notes.txt", 3, false, 100);
  std::vector<uint8_t> buffer(40, 0);
  std::string filePath = "stale";
  uint32_t byteCount = static_cast<uint32_t>(buffer.size());
  ASSERT_EQ(ExtractRecordForPreview(reader, text, filePath, buffer.data(), byteCount, nullptr, nullptr), kSuccess);
  EXPECT_TRUE(filePath.empty());
  ASSERT_EQ(byteCount, 40u);
  const auto content = ContentOf(text);
  EXPECT_EQ(buffer, std::vector<uint8_t>(content.begin(), content.begin() + 40));
}

}  // namespace
}  // namespace pictorix
