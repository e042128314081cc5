#pragma once
// The deep FAT scan: FAT directory sectors met anywhere on a target, in
// ascending sector order, are placed into clusters of one or more volume
// geometries that the scan works out itself (from the boot sector at the
// start of the target, or from pairs of directory start sectors), long names
// split across sectors are joined, every file entry (live or deleted) goes to
// the scan log at once, and at the end the folders above the files are
// written, those whose own entry was never found as "LostFolder<cluster>".
//
// Folder identities. A folder's id (its records' entry key and the parent id
// of its children) is its first cluster. Folders of a second, third ...
// volume (geometry) carry the geometry's index in bits 28-30 of the id, so
// that two volumes on one target never share folders; the first geometry's
// ids are plain cluster numbers. Every volume's root has the one root id.
//
// What is kept in memory, and its bounds (see the constants below): the
// geometries, the directory starts not placed by any geometry, the long-name
// tails, one small index entry per kept leftover sector, per pending file or
// folder and per found folder, the set of folders needed above the files,
// and caches of folder levels and first sectors. Sector copies, pending
// records and folder records themselves live in scratch files beside the
// scan log (DeepFatSpillFile). What passes a bound is handled at once with
// what is known (leftovers) or left out (folders beyond the bound then show
// as lost folders).
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "disk/SectorSource.h"
#include "engine/FoundFileRecord.h"
#include "engine/ScanLogStore.h"
#include "fat/DeepFatGeometry.h"
#include "fat/DeepFatSpillFile.h"

namespace pictorix {

struct DeepFatTarget {
  SectorSource* source = nullptr;
  uint32_t sectorSize = 512;  // bytes per sector of the target
  uint64_t base = 0;          // first sector of the scanned area
  uint64_t end = 0;           // first sector after it; nothing at or beyond it is read
  char16_t driveLetter = 0;
};

class DeepFatScan {
 public:
  static constexpr size_t kMaxGeometries = 8;  // ids tag the geometry in 3 bits
  static constexpr size_t kMaxDirectoryStarts = 4096;
  static constexpr size_t kMaxTails = 256;
  static constexpr uint64_t kMaxLeftoverBytes = 128ull << 20;  // sector copies in the scratch file
  static constexpr size_t kMaxPending = 1u << 18;
  static constexpr size_t kMaxFolders = 1u << 18;
  static constexpr size_t kMaxNeeded = 1u << 18;
  static constexpr size_t kMaxCacheEntries = 1u << 16;
  static constexpr int kMaxDepth = 512;  // folder levels followed through ".."

  // `scratchPrefix`: path prefix of the scratch files (a hidden name in the
  // job folder).
  DeepFatScan(const DeepFatTarget& target, ScanLogStore& store, std::string scratchPrefix);

  // The boot sector at the start of the target, when it is a FAT boot
  // sector, gives the first geometry and the root cluster. A boot sector that
  // is not FAT is no error; a read error is returned.
  int ReadBootSector();
  // `sector` holds one sector (the target's sector size) at `number`.
  int TakeDirectoryStart(const uint8_t* sector, uint64_t number);
  int TakeDirectorySector(const uint8_t* sector, uint64_t number);
  // Places the leftover sectors and pending files and writes the folders.
  int Finish();

  const std::vector<DeepFatGeometry>& Geometries() const { return geometries_; }
  // Parent id of the top level: the FAT32 root cluster from the boot
  // sector, else 0 (the FAT12/16 root, and any root found without one).
  uint32_t RootId() const { return rootId_; }

 private:
  enum class StartKind { kDirectoryStart, kVolumeLabel, kOther, kUnreadable };

  // The cluster and first sector of the directory data being read, so that
  // the following sectors of the same cluster (and directory data that runs
  // on without a gap into the next cluster) are read as the same directory.
  struct Context {
    bool valid = false;
    int geometry = -1;
    uint32_t cluster = 0;  // 0: the root
    uint64_t first = 0;    // first sector of the cluster
    uint64_t last = 0;     // last sector read in this context
  };
  // An unfinished long-name sequence at the end of a buffer, waiting for the
  // sector that continues it.
  struct Tail {
    uint8_t checksum = 0;
    uint8_t lastOrder = 0;  // first byte of its last piece (0xE5 when deleted)
    int geometry = -1;
    uint32_t cluster = 0;
    uint64_t position = 0;
    uint64_t sector = 0;  // sector holding the tail's last bytes
    std::vector<uint8_t> bytes;
  };
  struct Leftover {
    uint64_t sector = 0;
    uint32_t slot = 0;
    bool used = false;
    uint8_t firstEntry[32] = {};
  };
  // A file or folder entry read before any geometry placed its directory.
  struct Pending {
    uint64_t position = 0;  // first sector of the directory it was found in
    uint32_t parentCluster = 0;
    uint32_t childCluster = 0;  // folders: their first cluster
    uint32_t slot = 0;
    bool folder = false;
    bool placed = false;
  };
  struct Folder {
    uint32_t parentId = 0;
    uint32_t slot = 0;
  };
  // One buffer to parse: a sector, or a long-name tail joined with the
  // sector that continues it.
  struct Buffer {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    uint32_t cluster = 0;
    uint64_t position = 0;
    int geometry = -1;
    uint64_t dataSector = 0;  // sector of bytes[dataOffset]
    size_t dataOffset = 0;    // bytes in front of it come from the tail's sector
    uint64_t tailSector = 0;
  };

  // --- sweep (DeepFatScan.cpp)
  int FindGeometryPlacing(uint32_t cluster, uint64_t sector) const;
  // The geometry that places a directory start (`geometry`, -1 when none
  // does); false when none places it with its ".." confirmed.
  bool ChooseStartGeometry(uint32_t cluster, uint64_t sector, uint32_t parent, int& geometry);
  bool StartNamesCluster(int geometry, uint32_t cluster);
  int DeriveGeometry(const DeepFatDirectoryStart& start);
  int AddGeometry(const DeepFatGeometry& geometry);
  void RememberStart(const DeepFatDirectoryStart& start);
  bool InContext(const Context& context, uint64_t sector) const;
  void ParseInContext(Context& context, const uint8_t* sector, uint64_t number);
  void StartContext(Context& context, int geometry, uint32_t cluster, uint64_t first, const uint8_t* sector,
                    uint64_t number);
  bool JoinWithTail(const uint8_t* sector, uint64_t number);
  bool TailContinuesWith(const Tail& tail, const uint8_t* entry, uint64_t number) const;
  bool SameCluster(int geometry, uint64_t a, uint64_t b) const;
  void KeepTail(Tail tail);
  void KeepLeftover(const uint8_t* sector, uint64_t number);
  void PlaceLeftover(const uint8_t* sector, uint64_t number, Context& context);
  void ProcessLeftovers();
  int ChooseGeometryFor(uint64_t sector) const;
  int OpenScratch(DeepFatSpillFile& file, const char* suffix, size_t recordSize);

  // --- entries (DeepFatEntries.cpp)
  // Parses a buffer and then joins its unfinished long name with kept
  // leftover sectors that continue it. Returns the directory cluster that
  // the buffer was found to belong to.
  uint32_t ParseWithTails(const Buffer& buffer);
  uint32_t ParseBuffer(const Buffer& buffer, std::optional<Tail>& tail);
  uint32_t ResolveIdentity(const uint8_t* bytes, size_t length, uint32_t cluster, int geometry);
  void TakeFolderEntry(const uint8_t* entry, const std::string& name, uint32_t directory, int geometry,
                       uint64_t position, uint64_t entrySector);
  void TakeFileEntry(const uint8_t* entry, const std::string& name, uint32_t directory, int geometry, uint64_t position,
                     uint64_t entrySector);
  void FillCommon(FoundFileRecord& record, const uint8_t* entry, const std::string& name, uint64_t entrySector) const;
  // The cluster of a deleted entry whose high word may be lost: `stored`
  // itself, or the first candidate with another high word whose first sector
  // (read into probe_) fits.
  uint32_t SearchHighWord(uint32_t stored, bool deleted, int geometry,
                          const std::function<bool(uint64_t sector)>& firstSectorFits);
  uint32_t FolderCluster(uint32_t stored, bool deleted, int geometry);
  uint32_t FileCluster(uint32_t stored, bool deleted, const std::string& extension, int geometry);
  bool FirstClusterMatches(uint32_t cluster, const std::string& extension, int geometry);
  void AddPending(const FoundFileRecord& record, uint32_t parent, uint32_t child, bool folder, uint64_t position);

  // --- tree (DeepFatTree.cpp)
  uint32_t FolderId(int geometry, uint32_t cluster) const;
  bool IsRoot(int geometry, uint32_t cluster) const;
  StartKind KindOfCluster(int geometry, uint32_t cluster);
  int LevelOf(int geometry, uint32_t cluster);
  int ParentOf(int geometry, uint32_t cluster, uint32_t& parent);
  // The parent that a ".." entry names (0: the root).
  uint32_t ParentNamed(int geometry, uint32_t dotDot);
  void StoreFile(FoundFileRecord record, uint32_t directory, int geometry);
  void StoreFileWithoutGeometry(FoundFileRecord record, uint32_t directory);
  void AppendAndLink(const FoundFileRecord& record, uint32_t parentId, int level, const std::string* folderName);
  void RememberFolder(uint32_t id, uint32_t parentId, const FoundFileRecord& record);
  bool WouldLoop(uint32_t id, uint32_t parentId) const;
  void NoteNeeded(int geometry, uint32_t cluster);
  void PlacePending(int geometry);
  void PlaceRemainingPending();
  void Place(Pending& pending, int geometry);
  void CompleteNeeded();
  void WriteFolders();

  // --- reading
  // Reads up to `count` sectors at `sector` (never past the end of the
  // target area); `got` is the number of whole sectors that arrived.
  int Read(uint64_t sector, uint32_t count, std::vector<uint8_t>& buffer, uint32_t& got);

  DeepFatTarget target_;
  ScanLogStore& store_;
  std::string scratchPrefix_;

  std::vector<DeepFatGeometry> geometries_;
  uint32_t rootId_ = 0;
  int bootGeometry_ = -1;
  uint32_t bootRootCluster_ = 0;
  std::deque<DeepFatDirectoryStart> starts_;
  Context run_;
  Context overflow_;  // leftovers placed at once when no more can be kept
  std::deque<Tail> tails_;
  std::vector<Leftover> leftovers_;
  bool leftoversSorted_ = true;
  DeepFatSpillFile leftoverFile_;
  std::vector<Pending> pending_;
  DeepFatSpillFile pendingFile_;
  std::unordered_map<uint32_t, Folder> folders_;
  DeepFatSpillFile folderFile_;
  std::set<uint32_t> needed_;
  std::unordered_map<uint32_t, int> levels_;
  std::unordered_map<uint64_t, StartKind> kinds_;
  std::vector<uint8_t> probe_;
};

}  // namespace pictorix
