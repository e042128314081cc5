#pragma once
// The NTFS volumes that a deep scan attributes the FILE records it finds to.
// A volume is known from a boot sector (at the start of the scanned area or
// of a partition of its table), from a "$MFT" record met in the sweep (its
// $DATA places the whole MFT, and gives the cluster size and the partition
// start), or, for a record that no known MFT holds at its position, from
// the assumption that its MFT runs on contiguously from record 0.
//
// Memory stays bounded on any disk: at most kMaxVolumes volumes are kept
// (real disks hold a handful; every further MFT position seen is attributed
// to nothing), each with its $MFT run list (decoded from one record and its
// extension records, so bounded by their size) and the places of the folders
// above the files found on it (FolderPlacement, capped by the scan).
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "disk/SectorSource.h"
#include "ntfs/FileAttributes.h"
#include "ntfs/FolderPlacement.h"
#include "ntfs/NtfsVolume.h"

namespace pictorix::ntfs {

class DeepNtfsVolume {
 public:
  enum class Origin { kBootSector, kMftRecord, kContiguous };

  DeepNtfsVolume(Origin origin, uint64_t mftStart);
  DeepNtfsVolume(const DeepNtfsVolume&) = delete;
  DeepNtfsVolume& operator=(const DeepNtfsVolume&) = delete;

  Origin GetOrigin() const { return origin_; }
  NtfsVolume& Volume() { return volume_; }
  const NtfsVolume& Volume() const { return volume_; }
  uint64_t PartitionStart() const { return volume_.PartitionStart(); }
  uint32_t ClusterBytes() const { return volume_.BytesPerCluster(); }
  uint32_t RecordBytes() const { return volume_.BytesPerRecord(); }
  // Absolute sector of MFT record 0.
  uint64_t MftStart() const { return mftStart_; }
  void SetMftStart(uint64_t sector) { mftStart_ = sector; }
  // The MFT is only assumed to run on contiguously from record 0.
  bool IsAssumed() const { return origin_ == Origin::kContiguous; }
  // Records are read through MFT runs (known, or assumed contiguous from a
  // cluster boundary); else by their sector only.
  bool HasMftRuns() const { return !volume_.MftRuns().empty(); }
  // Opens an assumed volume at `partitionStart` with `geometry`, its MFT
  // contiguous from MftStart(); false for a geometry no volume has.
  bool OpenAssumed(SectorSource* source, uint64_t partitionStart, uint64_t sectorCount, const NtfsGeometry& geometry);
  // A contiguous volume's cluster size came from one of its records' data
  // (not from a guess).
  bool ClusterLearned() const { return clusterLearned_; }
  void SetClusterLearned() { clusterLearned_ = true; }

  // Absolute sector of record `number`; false when the volume cannot place
  // it (beyond its MFT, or not on a sector boundary).
  bool RecordSector(uint64_t number, uint64_t& sector) const;
  // Reads and fixes record `number` into `record` (RecordBytes() bytes).
  int ReadRecord(uint64_t number, std::vector<uint8_t>& record) const;

  // A folder record of this volume as the folder tree needs it.
  struct Folder {
    uint64_t sector = 0;
    bool inUse = false;
    FileNames names;
  };
  // Reads folder `number`: 0 when it is still a folder that names itself
  // `number` and has a name; else the read error or kErrorInvalidData.
  int ReadFolder(uint64_t number, Folder& folder);

  FolderPlacement& Placement() { return placement_; }

 private:
  FolderPlacement::FolderRecord PlaceFolder(uint64_t number);

  Origin origin_;
  uint64_t mftStart_;
  bool clusterLearned_ = false;
  NtfsVolume volume_;
  FolderPlacement placement_;
  std::vector<uint8_t> folderRecord_;
};

class DeepNtfsVolumes {
 public:
  static constexpr size_t kMaxVolumes = 256;
  // Volumes kept for reading found records of volumes that are not known
  // (made on demand, dropped all at once when there are more).
  static constexpr size_t kMaxReadingVolumes = 32;
  // Records read ahead to learn the cluster size of an assumed MFT.
  static constexpr uint32_t kProbeRecords = 128;

  // Forgets every volume. `areaStart` (absolute sector of the source) is
  // where the scanned area starts: the partition start of records that no
  // known volume surrounds.
  void Reset(SectorSource* source, uint64_t areaStart);

  // A volume from an NTFS boot sector at `partitionStart`, `sectorCount`
  // sectors long; nullptr when there is none there or no room.
  DeepNtfsVolume* AddFromBootSector(uint64_t partitionStart, uint64_t sectorCount);
  // The volume that a "$MFT" record (fixed up, `size` bytes) found at
  // absolute `sector` describes; a volume known from the same MFT position
  // is kept (boot sector) or replaced (an earlier $MFT record). nullptr when
  // the record does not place its volume, or when no root folder follows
  // where it says the MFT starts (the copy of the record in $MFTMirr).
  DeepNtfsVolume* AddFromMftRecord(const uint8_t* record, size_t size, uint64_t sector);

  // The volume of record `number` (of `recordBytes`) found at `sector`: a
  // known MFT that holds the record exactly there, else the contiguous MFT
  // whose record 0 lies `number` records before it, made when new (in the
  // known volume around it, else at the area start; with `ownCluster`, the
  // record's own cluster size, else the first that the records after it in
  // the same MFT tell, else the surrounding volume's, else `guessCluster`).
  // nullptr when the record fits no MFT (it would start before the area)
  // or there is no room for another volume.
  DeepNtfsVolume* Attribute(uint64_t sector, uint64_t number, uint32_t recordBytes, uint32_t ownCluster,
                            uint32_t guessCluster);

  // Drops the contiguous volumes and every folder place (a new scan).
  void ForgetScanState();
  // Drops the folder places (after the folders were written).
  void ForgetPlacements();
  const std::vector<std::unique_ptr<DeepNtfsVolume>>& All() const { return volumes_; }
  // Folders placed on all volumes.
  size_t PlacedFolders() const;

  // A volume to read records and data of a found record: the known volume
  // that holds record `number` at `entrySector` with the same partition
  // start, cluster and record size, else one made from those values with
  // its MFT assumed contiguous from record 0. nullptr for sizes no volume
  // has. The pointer is valid until the next call.
  const NtfsVolume* ReadingVolume(uint64_t partitionStart, uint32_t clusterBytes, uint32_t recordBytes,
                                  uint64_t entrySector, uint64_t number);

 private:
  // The boot-sector or $MFT volume whose area holds `sector`, nearest start.
  const DeepNtfsVolume* Surrounding(uint64_t sector) const;
  NtfsGeometry GeometryOf(uint32_t clusterBytes, uint32_t recordBytes) const;
  // The cluster size that the records following record `number` at
  // `sector` (at most kProbeRecords, numbered on from it) tell; 0 when none
  // does.
  uint32_t ProbeClusterBytes(uint64_t sector, uint64_t number, uint32_t recordBytes) const;
  uint64_t SectorsFrom(uint64_t partitionStart) const;

  SectorSource* source_ = nullptr;
  uint64_t areaStart_ = 0;
  std::vector<std::unique_ptr<DeepNtfsVolume>> volumes_;
  std::map<uint64_t, DeepNtfsVolume*> contiguous_;  // by MFT start
  // By partition start, cluster and record size, and assumed MFT start.
  std::map<std::tuple<uint64_t, uint32_t, uint32_t, uint64_t>, std::unique_ptr<NtfsVolume>> reading_;
};

}  // namespace pictorix::ntfs
