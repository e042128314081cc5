#pragma once
// Helpers for the tests of the carving engine: raw images laid out sector by
// sector, a walk over an image the way the deep scan hands sectors to the
// carver, and a private data folder for scan logs and preview files.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "carve/CFileTypeRecovery.h"
#include "disk/SectorSource.h"

namespace pictorix::test {

// A raw image without a file system: runs of random bytes, runs of zeros and
// files, each file starting at a sector boundary and padded with zeros.
class RawImage {
 public:
  explicit RawImage(uint32_t sectorSize = 512, uint32_t seed = 1) : sectorSize_(sectorSize), random_(seed) {}

  void AddRandom(uint64_t sectors);
  void AddZeros(uint64_t sectors);
  // Returns the file's first sector.
  uint64_t AddFile(const std::vector<uint8_t>& file);
  uint64_t NextSector() const { return bytes_.size() / sectorSize_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  uint32_t sectorSize_;
  std::mt19937 random_;
  std::vector<uint8_t> bytes_;
};

struct WalkResult {
  int status = 0;                // kUserCancel when a carve was cancelled, else 0
  uint64_t found = 0;            // found count as the walk kept it
  uint64_t stoppedAt = 0;        // the sector where a cancel happened
  std::vector<uint64_t> hits;    // sectors where CarveHit recorded a file
};

// Hands every sector of `source` to `engine.CarveHit`, in order, moving on by
// one sector or by the skip count after a hit, as the deep scan does.
// `total` is the progress total handed on (the source's sectors when 0).
WalkResult WalkImage(CFileTypeRecovery& engine, SectorSource& source, uint32_t sectorSize = 512,
                     uint64_t total = 0);

// The name of a carved file as the engine forms it.
std::string CarvedName(uint64_t sector, const std::string& extension);

}  // namespace pictorix::test
