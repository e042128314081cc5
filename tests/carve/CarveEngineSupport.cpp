/*
 * Builds raw images in memory and walks them through the carving engine sector by sector, the way
 * the deep scan does. A gtest environment points XDG_DATA_HOME at a temporary folder for the whole
 * test program. WalkImage clears the shared transport-stream ranges, then calls CarveHit at each
 * position and advances by the skip count it returns. It collects hit sectors until the end of the
 * source, a short read, or a cancel.
 */
#include "CarveEngineSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix::test {
namespace {

// Scan logs and preview files of the tests go to a private data folder,
// never to the user's.
class DataHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The folder lives from SetUp to TearDown, so it spans every test in the program.
    folder_ = std::make_unique<TempDir>();
    ::setenv("XDG_DATA_HOME", folder_->Path().c_str(), 1);
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<TempDir> folder_;
};

// Registering the environment during static initialisation lets gtest own and run it without any
// call from main.
[[maybe_unused]] auto* const kDataHome = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

}  // namespace

void RawImage::AddRandom(uint64_t sectors) {
  // Each byte is the low 8 bits of a draw from the seeded generator, so the same seed always gives
  // the same image.
  for (uint64_t i = 0; i < sectors * sectorSize_; ++i) bytes_.push_back(static_cast<uint8_t>(random_()));
}

void RawImage::AddZeros(uint64_t sectors) { bytes_.resize(bytes_.size() + sectors * sectorSize_, 0); }

uint64_t RawImage::AddFile(const std::vector<uint8_t>& file) {
  const uint64_t first = NextSector();
  bytes_.insert(bytes_.end(), file.begin(), file.end());
  // Pads the image to a whole sector. With 512-byte sectors, a 700-byte file added at sector 0
  // leaves 1024 bytes, so the next file starts at sector 2.
  bytes_.resize((bytes_.size() + sectorSize_ - 1) / sectorSize_ * sectorSize_, 0);
  return first;
}

WalkResult WalkImage(CFileTypeRecovery& engine, SectorSource& source, uint32_t sectorSize, uint64_t total) {
  WalkResult result;
  // Sectors are counted in the walk's size, not the source's. For example, 8 native sectors of
  // 4096 bytes walked at 512 give 64 positions.
  const uint64_t sectors = source.TotalSectors() * source.NativeSectorSize() / sectorSize;
  if (total == 0) total = sectors;
  std::vector<uint8_t> sector(sectorSize);
  // A new sweep forgets the transport streams of earlier ones.
  SharedCarveState().carvedTsRanges.clear();
  uint64_t position = 0;
  while (position < sectors) {
    uint32_t got = 0;
    source.ReadSectors(sector.data(), 1, position, sectorSize, got);
    // A short read ends the walk without setting a status.
    if (got != 1) break;
    // Skip starts at 1 for each sector. After a hit, the engine may raise it to jump past the
    // carved file.
    uint64_t skip = 1;
    const int status =
        engine.CarveHit(sector.data(), sectorSize, CarveHitContext{position, &source, sectorSize, position, total, -1},
                        skip, result.found);
    if (status == kUserCancel) {
      result.status = status;
      result.stoppedAt = position;
      break;
    }
    // Statuses other than success and cancel just move on without recording a hit.
    if (status == kSuccess) result.hits.push_back(position);
    position += skip;
  }
  return result;
}

std::string CarvedName(uint64_t sector, const std::string& extension) {
  return std::to_string(sector) + "." + extension;
}

}  // namespace pictorix::test
