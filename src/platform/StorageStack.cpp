#include "platform/StorageStack.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/BlockNode.h"
#include "platform/MountedVolumes.h"

namespace pictorix {
namespace {

// Stacks deeper than this (an image in a file system in an image ...) are
// not followed further; real ones are two or three levels.
constexpr int kMaxDepth = 8;

void AddFileSystemOfDevice(uint64_t device, int depth, Storage& out);

constexpr uint64_t kWholeFile = UINT64_MAX / 1024;

// A stretch of the file `info`; with `depth` >= 0 also what holds that file,
// since writing into an image writes into the file system that holds it.
void AddFile(const struct stat& info, uint64_t start512, uint64_t length512, int depth, Storage& out) {
  StoragePiece piece;
  piece.kind = StoragePiece::Kind::kFile;
  piece.device = info.st_dev;
  piece.inode = info.st_ino;
  piece.start512 = start512;
  piece.length512 = length512;
  out.push_back(piece);
  if (depth >= 0) AddFileSystemOfDevice(info.st_dev, depth + 1, out);
}

// A block device: its stretch of the whole disk, and when the disk is a
// loop device, the same stretch of the file behind it (followed further
// down with `depth` >= 0).
void AddBlockDevice(uint64_t device, int depth, Storage& out) {
  BlockNode node;
  if (!DescribeBlockNode(device, node)) return;
  StoragePiece piece;
  piece.device = node.disk;
  piece.start512 = node.start512;
  piece.length512 = node.size512;
  out.push_back(piece);
  const std::string backing = LoopBackingFile(node.diskName);
  struct stat info {};
  if (!backing.empty() && ::stat(backing.c_str(), &info) == 0) {
    AddFile(info, LoopOffsetBytes(node.diskName) / 512 + node.start512, node.size512, depth, out);
  }
}

void AddFileSystemOfDevice(uint64_t device, int depth, Storage& out) {
  if (depth > kMaxDepth) return;
  BlockNode node;
  if (major(device) != 0 && DescribeBlockNode(device, node)) {
    AddBlockDevice(device, depth, out);
    return;
  }
  // No block device of that number (FUSE, network, tmpfs ...): the mount
  // table names what the file system was mounted from.
  const std::string source = MountSourceOfDevice(device);
  struct stat info {};
  if (source.empty() || source[0] != '/' || ::stat(source.c_str(), &info) != 0) return;
  if (S_ISBLK(info.st_mode)) {
    AddBlockDevice(info.st_rdev, depth, out);
  } else if (S_ISREG(info.st_mode)) {
    AddFile(info, 0, kWholeFile, depth, out);
  }
}

}  // namespace

Storage StorageWrittenByFolder(const std::string& path) {
  Storage out;
  // A destination that is not there yet is created in the nearest folder above it.
  std::error_code error;
  std::filesystem::path existing = std::filesystem::absolute(path.empty() ? "." : path, error).lexically_normal();
  struct stat info {};
  while (::stat(existing.c_str(), &info) != 0) {
    if (!existing.has_relative_path()) return out;
    existing = existing.parent_path();
  }
  AddFileSystemOfDevice(info.st_dev, 0, out);
  return out;
}

Storage StorageReadByTarget(const std::string& path, uint64_t offset, uint64_t length) {
  Storage out;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return out;
  // Only the file behind an image or a loop device counts, not what holds
  // that file: writing other files beside an image never changes the image.
  if (S_ISREG(info.st_mode)) {
    AddFile(info, 0, kWholeFile, -1, out);
  } else if (S_ISBLK(info.st_mode)) {
    AddBlockDevice(info.st_rdev, -1, out);
  }
  const uint64_t skip = offset / 512;
  for (StoragePiece& stretch : out) {
    stretch.start512 += std::min(skip, stretch.length512);
    stretch.length512 -= std::min(skip, stretch.length512);
    if (length != 0) stretch.length512 = std::min(stretch.length512, (length + 511) / 512);
  }
  return out;
}

bool StorageOverlaps(const Storage& a, const Storage& b) {
  for (const StoragePiece& x : a) {
    for (const StoragePiece& y : b) {
      if (x.kind != y.kind || x.device != y.device || x.inode != y.inode) continue;
      if (x.start512 < y.start512 + y.length512 && y.start512 < x.start512 + x.length512) return true;
    }
  }
  return false;
}

}  // namespace pictorix
