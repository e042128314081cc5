#pragma once
// The deep exFAT engine: the deep scan offers it every sector it reads
// (TakeSectors); entry sets found there (file, stream extension and name
// entries with a right set checksum, live or deleted) are kept in a compact
// list, and at the end of the sweep they are placed into folders: a set
// belongs to the folder whose clusters hold its sector, folders whose own
// set was never found become lost folders. The geometry comes from the exFAT
// boot region at the start of the area (a card formatted again keeps the
// same one). Files are written out from their first cluster on, contiguous,
// as the FAT of a formatted card holds no chain.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/StoreBackedEngine.h"
#include "exfat/ExfatEntrySet.h"
#include "exfat/ExfatVolume.h"

namespace pictorix {

class CProfessionalExfatRecovery : public StoreBackedEngine {
 public:
  // Entry sets kept for one scan; what passes is left out (bounded memory).
  static constexpr size_t kMaxSets = 1u << 18;
  static constexpr int kMaxDepth = 512;

  CProfessionalExfatRecovery() = default;
  ~CProfessionalExfatRecovery() override;
  CProfessionalExfatRecovery(const CProfessionalExfatRecovery&) = delete;
  CProfessionalExfatRecovery& operator=(const CProfessionalExfatRecovery&) = delete;

  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) override;

  // A new scan log ("Pro_Exfat_..." when `logName` is empty); clears the scan state.
  int BeginLog(const std::string& logName);
  // Whether the sector at `bytes` could hold an entry set: a file entry
  // type byte in one of its slots. Cheap; no checksum is computed.
  static bool MayHoldEntrySet(const uint8_t* sector, size_t sectorSize);
  // Keeps the entry sets that begin in the sector at `bytes` (absolute
  // sector `sectorNumber`); `available` bytes follow from there, so a set
  // may run on into the next sectors. Returns the number of sets kept.
  int TakeSector(const uint8_t* bytes, size_t available, uint64_t sectorNumber);
  // Places the kept sets into folders and writes them to the log.
  int FinishScan();

  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  uint32_t SectorSize() const { return sectorSize_; }
  bool HasGeometry() const { return geometryKnown_; }

 private:
  struct FoundSet {
    uint64_t sector = 0;  // absolute sector of the file entry
    uint32_t slot = 0;    // its 32-byte slot in that sector
    ExfatEntrySet set;
  };

  int OpenArea(uint64_t start, uint64_t sectorCount, char16_t driveLetter);
  RelationKey KeyFor(const FoundFileRecord* record, int level) const override;
  // The cluster that holds absolute sector `sector`; 0 outside the heap.
  uint32_t ClusterOf(uint64_t sector) const;
  FoundFileRecord RecordOf(const ExfatEntrySet& set) const;

  ExfatVolume volume_;
  bool opened_ = false;
  bool geometryKnown_ = false;
  int openStatus_ = kErrorInvalidHandle;
  uint32_t sectorSize_ = 512;
  char16_t driveLetter_ = 0;
  bool scanning_ = false;
  std::vector<FoundSet> sets_;
  std::unordered_set<uint64_t> seen_;  // (sector, slot) of kept sets
};

}  // namespace pictorix
