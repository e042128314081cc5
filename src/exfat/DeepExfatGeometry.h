#pragma once
// The geometry of an exFAT volume whose boot region is gone, worked out from
// the entry sets the deep scan found. Folders are whole clusters, so the
// sizes of the folders' entry sets bound the cluster size; a folder's first
// cluster holds its first entry set at its first slot, so each pair of a
// folder's first cluster and a sector that begins with an entry set names
// one possible cluster heap offset, and the offset that most folders agree
// on wins. Files whose extension has a known signature confirm it: their
// first cluster must begin with their type's bytes.
#include <cstdint>

#include "disk/ExfatBootRegion.h"
#include "disk/SectorSource.h"
#include "exfat/DeepExfatSetFile.h"

namespace pictorix {

struct DeepExfatArea {
  SectorSource* source = nullptr;
  uint32_t sectorSize = 512;
  uint64_t base = 0;  // first sector of the scanned area
  uint64_t end = 0;   // first sector after it
};

// Bounds of the samples the estimate is made from.
inline constexpr size_t kExfatGeometryFolders = 1024;
inline constexpr size_t kExfatGeometryStarts = 65536;
inline constexpr size_t kExfatGeometryFiles = 32;

// The geometry (sector size, sectors per cluster, cluster heap offset from
// `area.base`, cluster count, volume length; no root cluster) that at least
// two found sets confirm. False when the sets do not tell it.
bool WorkOutExfatGeometry(const DeepExfatSetFile& sets, const DeepExfatArea& area, ExfatGeometry& geometry);

}  // namespace pictorix
