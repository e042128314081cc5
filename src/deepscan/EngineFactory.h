#pragma once
// Picks and opens the engine for a target from what its first 16 KiB hold:
// the quick engine of its file system, or the deep-scan engine for every
// target. It lives beside the deep scan because it creates engines of every
// kind and the deep scan itself asks it for its quick engine.
#include <memory>
#include <string>

#include "disk/FileSystemDetection.h"
#include "engine/IFileRecoveryParse.h"

namespace pictorix {

struct EngineCreation {
  std::unique_ptr<IFileRecoveryParse> engine;  // none when the target cannot be used
  VolumeKind kind = VolumeKind::kNone;
  int status = 0;  // why there is no engine: the read error, or 0 for "no known file system"
};

class EngineFactory {
 public:
  // A partition of drive `driveNumber` (a disk, or an image registered with
  // RegisterImageDrive). Data the system still caches for a mounted volume is
  // written out first so that the raw reads see it.
  static EngineCreation CreateEngineForPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                                 char16_t driveLetter, bool deep);
  // A whole image file (or device) whose volume starts at its first sector.
  // A whole disk, or an image of one, that holds a partition table and no
  // file system at its start gets, from either call, the engine that scans
  // it partition by partition (CPartitionedDiskRecovery).
  static EngineCreation CreateEngineForImage(const std::string& imagePath, char16_t driveLetter, bool deep);

  // The quick engine of the volume that starts at the target's first sector,
  // never the partitioned one: what the deep scan of one area runs first.
  static EngineCreation CreateVolumeEngineForPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                                                       char16_t driveLetter);
  static EngineCreation CreateVolumeEngineForImage(const std::string& imagePath, char16_t driveLetter);

  // The kind of the volume at the start of `bytes` (16 KiB read at its start).
  static VolumeKind Classify(const uint8_t* bytes, size_t length) { return ClassifyVolume(bytes, length); }
};

}  // namespace pictorix
