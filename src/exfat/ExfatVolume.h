#pragma once
// An opened exFAT volume: the boot region's geometry, the FAT (read as a
// table of 32-bit entries through the FAT code), the allocation bitmap and
// the up-case table, with the reads every exFAT walk needs: a stream of
// clusters chained or contiguous, and which of the two a file's data takes.
#include <cstdint>
#include <vector>

#include "disk/ExfatBootRegion.h"
#include "engine/FoundFileRecord.h"
#include "fat/FatClusterBitmap.h"
#include "fat/FatFileReader.h"
#include "fat/FatVolume.h"

namespace pictorix {

// Directories larger than this are read only up to it.
inline constexpr uint64_t kMaxExfatDirectoryBytes = 256ull * 1024 * 1024;

struct ExfatVolume {
  FatVolume fat;                  // source, partition place, sector reads, FAT entries
  ExfatGeometry geometry;
  std::vector<uint16_t> upcase;   // 65536 entries, or empty when the table cannot be read
  FatClusterBitmap bitmap;        // the allocation bitmap; not loaded when unreadable
};

// Reads and checks the boot region at `partitionStart` (in the source's own
// sectors; the source is open), then the FAT window, the allocation bitmap
// and the up-case table from the root directory. kErrorInvalidData when the
// boot region is not exFAT; a missing bitmap or up-case table leaves the
// volume usable without them.
int OpenExfatVolume(ExfatVolume& volume, uint64_t partitionStart, uint64_t sectorCount);

// Takes `geometry` as the volume's, and its layout as the FAT code's (where
// clusters lie; the FAT itself is not opened).
void ApplyExfatLayout(ExfatVolume& volume, const ExfatGeometry& geometry);

// A record that reads `size` bytes from `firstCluster` (the reader's input).
FoundFileRecord ExfatStreamRecord(const ExfatVolume& volume, uint32_t firstCluster, uint64_t size);

// How the clusters of a stream follow each other: contiguous when the stream
// says it has no FAT chain; through the FAT while the chain holds a cluster
// for every part of the file (and, for a deleted file, only clusters the
// bitmap shows free, so they still belong to it); contiguous otherwise, as
// a deleted file whose FAT entries were cleared most likely lay.
FatClusterOrder ExfatClusterOrder(ExfatVolume& volume, uint32_t firstCluster, uint64_t size, bool noFatChain,
                                  bool deleted);

// Whether every cluster of the stream is free in the allocation bitmap (true
// without a bitmap, and for an empty stream).
bool ExfatClustersFree(ExfatVolume& volume, uint32_t firstCluster, uint64_t size, FatClusterOrder order);

// Reads at most `limit` bytes of a stream into `out`. The status of the first
// failing read; what arrived before it stays in `out`.
int ReadExfatStream(ExfatVolume& volume, uint32_t firstCluster, uint64_t size, FatClusterOrder order, uint64_t limit,
                    std::vector<uint8_t>& out);

}  // namespace pictorix
