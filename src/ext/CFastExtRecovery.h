#pragma once
// The quick engine chosen for an ext-family volume. The system recognises
// ext volumes but does not read them: this engine opens the target read-only
// so that it behaves like every other engine, and its scan finds nothing.
#include <cstdint>
#include <string>

#include "disk/SectorSource.h"
#include "engine/IFileRecoveryParse.h"

namespace pictorix {

class CFastExtRecovery final : public IFileRecoveryParse {
 public:
  CFastExtRecovery() = default;

  // Opens drive `driveNumber` read-only and keeps the partition's place; the
  // drive letter is not needed. Returns the open status.
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount,
                    char16_t driveLetter) override;
  // Opens an image file read-only; the partition is the whole image.
  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;

  bool IsOpen() const { return drive_.IsOpen(); }
  uint64_t PartitionStart() const { return partitionStart_; }
  uint64_t SectorCount() const { return sectorCount_; }

 private:
  SectorSource drive_;
  uint64_t partitionStart_ = 0;
  uint64_t sectorCount_ = 0;
};

}  // namespace pictorix
