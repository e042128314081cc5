#pragma once
// The deep exFAT engine: the deep scan offers it every sector that may hold
// an entry set (TakeSector); entry sets found there (file, stream extension
// and name entries with a right set checksum, live or deleted) go to a
// hidden file beside the scan log (DeepExfatSetFile), which a checkpoint
// makes part of the scan's saved state, so that a scan continued later
// finds them again. At the end of the sweep they are placed into folders: a
// set belongs to the folder whose clusters hold its sector, folders whose
// own set was never found become lost folders. The geometry comes from the
// exFAT boot region at the start of the area (a card formatted again keeps
// the same one) or, when it is gone, from the sets themselves
// (DeepExfatGeometry). Files are written out from their first cluster on,
// contiguous, as the FAT of a formatted card holds no chain.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/StoreBackedEngine.h"
#include "exfat/DeepExfatSetFile.h"
#include "exfat/ExfatEntrySet.h"
#include "exfat/ExfatVolume.h"

namespace pictorix {

class CProfessionalExfatRecovery : public StoreBackedEngine {
 public:
  static constexpr int kMaxDepth = 512;

  // What the end of the scan keeps in memory: an index entry per folder
  // (beyond the bound, folders show as lost folders and their files stay
  // listed) and a key per file to list a file found twice once (beyond the
  // bound, files are listed without that check).
  struct MemoryBounds {
    size_t folders = size_t{1} << 18;
    size_t fileKeys = size_t{1} << 19;
  };

  CProfessionalExfatRecovery() = default;
  ~CProfessionalExfatRecovery() override;
  CProfessionalExfatRecovery(const CProfessionalExfatRecovery&) = delete;
  CProfessionalExfatRecovery& operator=(const CProfessionalExfatRecovery&) = delete;

  int OpenImage(const std::string& imagePath, char16_t driveLetter) override;
  int OpenPartition(int driveNumber, uint64_t partitionStart, uint64_t sectorCount, char16_t driveLetter) override;

  // A new scan log ("Pro_Exfat_..." when `logName` is empty), or the earlier
  // log `logName` with the sets its scan had found as of its last checkpoint.
  int BeginLog(const std::string& logName);
  // Whether the sector at `bytes` could hold an entry set: a file entry
  // type byte in one of its slots. Cheap; no checksum is computed.
  static bool MayHoldEntrySet(const uint8_t* sector, size_t sectorSize);
  // Keeps the entry sets that begin in the sector at `bytes` (absolute
  // sector `sectorNumber`); `available` bytes follow from there, so a set
  // may run on into the next sectors, and past them (the end of a read) the
  // rest of a set is read from the target. Returns the number of sets kept.
  int TakeSector(const uint8_t* bytes, size_t available, uint64_t sectorNumber);
  // Writes the log and makes the sets found so far part of the scan's
  // saved state: 0 or the write failure.
  [[nodiscard]] int Checkpoint();
  // Places the sets found (in this run and before a continue) into folders
  // and writes them to the log, in place of what an earlier end of the same
  // scan wrote there.
  int FinishScan();

  int Recover(const FoundFileRecord& record, const std::string& destination, int rootDepth) override;
  int ExtractForPreview(const FoundFileRecord& record, std::string& filePath, uint8_t* buffer, uint32_t& byteCount,
                        PreviewProgressCallback callback, void* context) override;

  uint32_t SectorSize() const { return sectorSize_; }
  bool HasGeometry() const { return geometryKnown_; }
  const ExfatGeometry& Geometry() const { return volume_.geometry; }
  // Sets found so far by the scan under way.
  uint32_t FoundSetCount() const { return sets_.Count(); }
  void SetMemoryBounds(const MemoryBounds& bounds) { bounds_ = bounds; }

 private:
  // A folder whose own set was found: its first cluster, the clusters it
  // spans and its set's index in the set file.
  struct FolderIndex {
    uint64_t sector = 0;  // where its own set lies
    uint32_t first = 0;
    uint32_t span = 1;
    uint32_t set = 0;
  };
  // The folders and their places, built at the end of the scan (DeepExfatTree.cpp).
  struct Tree {
    std::vector<FolderIndex> folders;               // by first cluster
    std::unordered_map<uint32_t, uint32_t> parentOf;  // folder id -> parent id (0: the top)
    std::unordered_map<uint32_t, int> depth;
    std::vector<uint32_t> lost;
  };

  int OpenArea(uint64_t start, uint64_t sectorCount, char16_t driveLetter);
  RelationKey KeyFor(const FoundFileRecord* record, int level) const override;
  // The cluster that holds absolute sector `sector`; 0 outside the heap.
  uint32_t ClusterOf(uint64_t sector) const;
  FoundFileRecord RecordOf(const DeepExfatSet& set) const;
  // Reads the set at `offset` of sector `sectorNumber` whole from the target.
  const uint8_t* ReadAcross(uint64_t sectorNumber, size_t offset, size_t wanted, size_t& length);
  void WorkOutGeometry();
  // Empties the log, whose tree an earlier end of this scan wrote.
  int RestartLog();

  // --- the folder tree (DeepExfatTree.cpp)
  int BuildTree(Tree& tree);
  uint32_t FolderHolding(const Tree& tree, uint64_t sector) const;
  void PlaceLostFolder(Tree& tree, uint32_t holder);
  void ComputeDepths(Tree& tree);
  void AppendAndLink(const Tree& tree, const FoundFileRecord& record, uint32_t parent, const std::string* folderName);
  int WriteFolders(const Tree& tree);
  // Indexes of file sets that repeat a file listed before them, ascending.
  int RepeatedFiles(std::vector<uint32_t>& repeats);
  int WriteFiles(const Tree& tree);

  ExfatVolume volume_;
  bool opened_ = false;
  bool geometryKnown_ = false;
  bool bootGeometry_ = false;
  int openStatus_ = kErrorInvalidHandle;
  uint32_t sectorSize_ = 512;
  char16_t driveLetter_ = 0;
  bool scanning_ = false;
  bool rewriteLog_ = false;  // the log holds a tree made from the set file's sets
  DeepExfatSetFile sets_;
  MemoryBounds bounds_;
  std::vector<uint8_t> across_;  // a set read whole past the end of a read
};

}  // namespace pictorix
