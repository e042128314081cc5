#pragma once
// What a file system or a scan target is stored on, followed down through
// loop devices and FUSE mounts (ntfs-3g and the like) to stretches of whole
// disks and to image files, so that a destination folder whose writes would
// land on a scanned medium can be recognised.
#include <cstdint>
#include <string>
#include <vector>

namespace pictorix {

struct StoragePiece {
  enum class Kind { kDiskStretch, kFile };
  Kind kind = Kind::kDiskStretch;
  uint64_t device = 0;    // kDiskStretch: st_rdev of the whole disk; kFile: st_dev of the file
  uint64_t inode = 0;     // kFile only
  uint64_t start512 = 0;  // the stretch of the disk or file, 512-byte units
  uint64_t length512 = 0;
};

using Storage = std::vector<StoragePiece>;

// Everything a write into the folder `path` (or the nearest folder above it
// that exists) can change: the disk stretch of its file system, and for a
// file system kept in an image file, that file and what holds it in turn.
Storage StorageWrittenByFolder(const std::string& path);

// What a scan of `path` (an image file or a block device) reads, from byte
// `offset` for `length` bytes (0: to the end): a disk stretch (and the file
// behind a loop device), or the image file.
Storage StorageReadByTarget(const std::string& path, uint64_t offset, uint64_t length);

// Whether the two share an overlapping stretch of a disk or of a file.
bool StorageOverlaps(const Storage& a, const Storage& b);

}  // namespace pictorix
