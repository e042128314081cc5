/*
 * Keeps the NTFS volumes the deep scan has recognised and opens them for reading records. A
 * volume's MFT comes from a boot sector, from a $MFT record found on disk, or is assumed
 * contiguous from a record's own number. A volume reads folder records by number and feeds its
 * FolderPlacement through PlaceFolder. DeepNtfsVolumes decides which volume holds each found
 * record and adds volumes from boot sectors and $MFT records. It also caches extra reading volumes
 * for other geometries, and nothing is added until Reset gives it a source.
 */
#include "ntfs/DeepNtfsVolumes.h"

#include <algorithm>

#include "ntfs/DeepNtfsRecord.h"
#include "ntfs/MftRecord.h"
#include "platform/Status.h"

namespace pictorix::ntfs {

// The placement calls back into this object's PlaceFolder, so a volume must keep its address, as
// the unique_ptr in volumes_ does.
DeepNtfsVolume::DeepNtfsVolume(Origin origin, uint64_t mftStart)
    : origin_(origin), mftStart_(mftStart), placement_([this](uint64_t number) { return PlaceFolder(number); }) {}

bool DeepNtfsVolume::OpenAssumed(SectorSource* source, uint64_t partitionStart, uint64_t sectorCount,
                                 const NtfsGeometry& geometry) {
  // An MFT assumed before the partition start cannot belong to it.
  if (mftStart_ < partitionStart ||
      volume_.OpenWithGeometry(source, partitionStart, sectorCount, geometry, nullptr) != kSuccess) {
    return false;
  }
  // On a cluster boundary the assumed MFT is a run like any other, so that
  // extension records named by attribute lists are found too.
  const uint64_t offset = (mftStart_ - partitionStart) * volume_.SourceSectorSize();
  // Example: an MFT 16 sectors in, with 512-byte sectors and 4096-byte clusters, is at 8192 bytes,
  // which is cluster 2; off a cluster boundary no run is assumed.
  if (offset % volume_.BytesPerCluster() == 0) volume_.AssumeContiguousMft(offset / volume_.BytesPerCluster());
  return true;
}

bool DeepNtfsVolume::RecordSector(uint64_t number, uint64_t& sector) const {
  const uint64_t sectorSize = volume_.SourceSectorSize();
  uint64_t offset = 0;
  if (HasMftRuns()) {
    if (!volume_.RecordOffset(number, offset)) return false;
  } else {
    // Record 0 at the MFT start, the others right after it. Record numbers
    // are 32-bit here and records at most 64 KiB: no overflow.
    if (mftStart_ < volume_.PartitionStart() || number > 0xFFFFFFFFu) return false;
    // Example: MFT 1000 sectors after the partition start, 512-byte sectors, 1024-byte records:
    // record 40 lies at 512000 + 40960 = 552960 bytes, partition sector 1080.
    offset = (mftStart_ - volume_.PartitionStart()) * sectorSize + number * volume_.BytesPerRecord();
    if (offset / sectorSize >= volume_.SectorCount()) return false;
  }
  // A record that does not start on a sector cannot be read by sector.
  if (offset % sectorSize != 0) return false;
  sector = volume_.AbsoluteSector(offset);
  return true;
}

int DeepNtfsVolume::ReadRecord(uint64_t number, std::vector<uint8_t>& record) const {
  // One zeroed record-sized buffer for either read path.
  record.assign(volume_.BytesPerRecord(), 0);
  if (HasMftRuns()) return volume_.ReadRecord(number, record.data());
  uint64_t sector = 0;
  if (!RecordSector(number, sector)) return kErrorInvalidParameter;
  return volume_.ReadRecordAtSector(sector, record.data());
}

int DeepNtfsVolume::ReadFolder(uint64_t number, Folder& folder) {
  folder = Folder();
  if (!RecordSector(number, folder.sector)) return kErrorInvalidParameter;
  // Each call overwrites folderRecord_, so only the names copied into `folder` outlive it.
  const int status = ReadRecord(number, folderRecord_);
  if (status != kSuccess) return status;
  CandidateHeader header;
  if (!ReadCandidateHeader(folderRecord_.data(), folderRecord_.size(), header)) return kErrorInvalidData;
  // Still a folder, a base record, and the record that was looked for (an
  // MFT assumed in the wrong place shows here).
  if ((header.flags & kRecordIsDirectory) == 0 || header.baseReference != 0 ||
      (header.hasOwnNumber && header.ownNumber != number)) {
    return kErrorInvalidData;
  }
  folder.inUse = (header.flags & kRecordInUse) != 0;
  FileAttributes attributes(volume_, folderRecord_.data(), folderRecord_.size(), number);
  // Attribute lists are loaded only for a volume with MFT runs; otherwise only the record's own
  // attributes are read.
  if (HasMftRuns()) attributes.Load();
  ReadFileNames(attributes, folder.names);
  // If following the list found no name, the record's own attributes are read instead.
  if (!folder.names.found && attributes.HasList()) {
    FileAttributes own(volume_, folderRecord_.data(), folderRecord_.size(), number);
    ReadFileNames(own, folder.names);
  }
  return folder.names.found ? kSuccess : kErrorInvalidData;
}

FolderPlacement::FolderRecord DeepNtfsVolume::PlaceFolder(uint64_t number) {
  FolderPlacement::FolderRecord record;
  Folder folder;
  if (ReadFolder(number, folder) != kSuccess) return record;
  record.usable = true;
  // Entry keys and parent ids of the found tree are 32-bit.
  record.parent = folder.names.first.ParentRecord() & 0xFFFFFFFFu;
  return record;
}

void DeepNtfsVolumes::Reset(SectorSource* source, uint64_t areaStart) {
  source_ = source;
  areaStart_ = areaStart;
  volumes_.clear();
  contiguous_.clear();
  reading_.clear();
}

uint64_t DeepNtfsVolumes::SectorsFrom(uint64_t partitionStart) const {
  // Sectors from the partition start to the end of the source; 0 past the end or with no source.
  const uint64_t total = source_ != nullptr ? source_->TotalSectors() : 0;
  return partitionStart < total ? total - partitionStart : 0;
}

NtfsGeometry DeepNtfsVolumes::GeometryOf(uint32_t clusterBytes, uint32_t recordBytes) const {
  NtfsGeometry geometry;
  const uint32_t sectorSize = source_ != nullptr ? source_->NativeSectorSize() : 512;
  geometry.bytesPerSector = std::max<uint32_t>(512, sectorSize);
  geometry.bytesPerCluster = clusterBytes;
  geometry.bytesPerRecord = recordBytes;
  return geometry;
}

DeepNtfsVolume* DeepNtfsVolumes::AddFromBootSector(uint64_t partitionStart, uint64_t sectorCount) {
  if (source_ == nullptr || volumes_.size() >= kMaxVolumes) return nullptr;
  auto volume = std::make_unique<DeepNtfsVolume>(DeepNtfsVolume::Origin::kBootSector, 0);
  // A volume whose MFT start is already known from a boot sector or $MFT record is returned
  // instead of a duplicate; contiguous volumes are ignored in this match.
  if (volume->Volume().Open(source_, partitionStart, sectorCount) != kSuccess) return nullptr;
  const NtfsGeometry& geometry = volume->Volume().Geometry();
  const uint64_t mftStart = volume->Volume().ClusterToSector(geometry.mftCluster);
  for (const auto& known : volumes_) {
    if (known->GetOrigin() != DeepNtfsVolume::Origin::kContiguous && known->MftStart() == mftStart) return known.get();
  }
  volume->SetMftStart(mftStart);
  volumes_.push_back(std::move(volume));
  return volumes_.back().get();
}

DeepNtfsVolume* DeepNtfsVolumes::AddFromMftRecord(const uint8_t* record, size_t size, uint64_t sector) {
  if (source_ == nullptr) return nullptr;
  // $MFT's own data tell where the volume starts: its first run is the MFT
  // start, which is this record, counted in clusters from the volume start.
  FirstDataExtent extent;
  // A sparse first run or cluster 0 cannot tell where the volume starts.
  if (!ReadFirstDataExtent(record, size, extent) || !extent.firstRunPlaced || extent.firstCluster <= 0) return nullptr;
  const uint32_t clusterBytes = ClusterBytesFromRecord(record, size);
  if (clusterBytes == 0) return nullptr;
  const uint64_t sectorSize = source_->NativeSectorSize();
  const uint64_t firstCluster = static_cast<uint64_t>(extent.firstCluster);
  // Keeps firstCluster times clusterBytes below 2^62, so the byte count cannot overflow.
  if (firstCluster > (uint64_t{1} << 62) / clusterBytes) return nullptr;
  const uint64_t bytesBefore = firstCluster * clusterBytes;
  if (bytesBefore % sectorSize != 0 || bytesBefore / sectorSize > sector) return nullptr;
  // Example: record at sector 6293504, first cluster 786432 of 4096 bytes, 512-byte sectors:
  // 6291456 sectors before it, so the partition starts at 2048.
  const uint64_t partitionStart = sector - bytesBefore / sectorSize;

  DeepNtfsVolume* known = nullptr;
  for (const auto& volume : volumes_) {
    if (volume->GetOrigin() == DeepNtfsVolume::Origin::kContiguous || volume->MftStart() != sector) continue;
    // A boot sector describes its volume better than any copy of $MFT.
    if (volume->GetOrigin() == DeepNtfsVolume::Origin::kBootSector && volume->HasMftRuns()) return volume.get();
    known = volume.get();
  }
  if (known == nullptr && volumes_.size() >= kMaxVolumes) return nullptr;
  auto added = std::make_unique<DeepNtfsVolume>(DeepNtfsVolume::Origin::kMftRecord, sector);
  NtfsVolume& volume = added->Volume();
  if (volume.OpenWithGeometry(source_, partitionStart, SectorsFrom(partitionStart),
                              GeometryOf(clusterBytes, static_cast<uint32_t>(size)), record) != kSuccess ||
      volume.MftRuns().empty()) {
    return nullptr;
  }
  // The copy of record 0 in $MFTMirr describes the MFT as well, but from
  // the wrong place: only where the MFT really starts does its root folder
  // (record 5) follow.
  DeepNtfsVolume::Folder root;
  // The test goes through ReadFolder, so record 5 must be a base folder record that, when
  // numbered, names itself 5.
  if (added->ReadFolder(kRootFolderRecord, root) != kSuccess) return nullptr;
  if (known != nullptr) {
    // Only the NtfsVolume is replaced; the known object keeps its placement and origin.
    known->Volume() = volume;
    return known;
  }
  volumes_.push_back(std::move(added));
  return volumes_.back().get();
}

const DeepNtfsVolume* DeepNtfsVolumes::Surrounding(uint64_t sector) const {
  const DeepNtfsVolume* best = nullptr;
  for (const auto& known : volumes_) {
    if (known->GetOrigin() == DeepNtfsVolume::Origin::kContiguous) continue;
    const uint64_t start = known->PartitionStart();
    if (sector < start || sector - start >= known->Volume().SectorCount()) continue;
    // Of several volumes holding the sector, the one starting last is chosen.
    if (best == nullptr || start > best->PartitionStart()) best = known.get();
  }
  return best;
}

DeepNtfsVolume* DeepNtfsVolumes::Attribute(uint64_t sector, uint64_t number, uint32_t recordBytes,
                                           uint32_t ownCluster, uint32_t guessCluster) {
  if (source_ == nullptr || number > 0xFFFFFFFFu) return nullptr;
  for (const auto& known : volumes_) {
    uint64_t at = 0;
    // A known MFT counts only if it puts this number exactly at this sector with the same record
    // size; assumed volumes are not matched here.
    if (!known->IsAssumed() && known->HasMftRuns() && known->RecordBytes() == recordBytes &&
        known->RecordSector(number, at) && at == sector) {
      return known.get();
    }
  }
  // No known MFT holds the record there: its MFT is taken to run on
  // contiguously from record 0.
  const uint64_t sectorSize = source_->NativeSectorSize();
  const uint64_t bytesBefore = number * recordBytes;
  if (bytesBefore % sectorSize != 0 || bytesBefore / sectorSize > sector) return nullptr;
  // Example: record 100 of 1024 bytes on 512-byte sectors at sector 5200 gives an MFT start of
  // 5200 − 200 = 5000.
  const uint64_t mftStart = sector - bytesBefore / sectorSize;
  auto relearn = [&](DeepNtfsVolume& volume, uint64_t partitionStart, uint32_t clusterBytes) {
    return volume.OpenAssumed(source_, partitionStart, SectorsFrom(partitionStart),
                              GeometryOf(clusterBytes, recordBytes));
  };
  if (const auto it = contiguous_.find(mftStart); it != contiguous_.end()) {
    DeepNtfsVolume& volume = *it->second;
    // A different record size at the same MFT start contradicts it, and the record stays
    // unattributed.
    if (volume.RecordBytes() != recordBytes) return nullptr;
    // The first record that tells the cluster size replaces the guess.
    if (ownCluster != 0 && !volume.ClusterLearned()) {
      const uint32_t before = volume.ClusterBytes();
      const uint64_t start = volume.PartitionStart();
      if (relearn(volume, start, ownCluster)) {
        volume.SetClusterLearned();
      } else {
        // If the record's cluster size cannot open the volume, the earlier size reopens it so it
        // stays usable.
        relearn(volume, start, before);
      }
    }
    return &volume;
  }
  if (volumes_.size() >= kMaxVolumes) return nullptr;
  // A stale MFT inside a known volume (an earlier format of the same
  // partition) shares its start; elsewhere the area start is all there is.
  const DeepNtfsVolume* around = Surrounding(mftStart);
  const uint64_t partitionStart = around != nullptr ? around->PartitionStart() : areaStart_;
  if (mftStart < partitionStart) return nullptr;
  auto volume = std::make_unique<DeepNtfsVolume>(DeepNtfsVolume::Origin::kContiguous, mftStart);
  // Order: the record's own size, then one probed from the records after it, then the surrounding
  // volume's, then the engine's guess. Only the first two mark it learned.
  uint32_t clusterBytes = ownCluster != 0 ? ownCluster : ProbeClusterBytes(sector, number, recordBytes);
  const bool learned = clusterBytes != 0;
  if (!learned) clusterBytes = around != nullptr ? around->ClusterBytes() : guessCluster;
  if (!relearn(*volume, partitionStart, clusterBytes)) return nullptr;
  if (learned) volume->SetClusterLearned();
  contiguous_[mftStart] = volume.get();
  volumes_.push_back(std::move(volume));
  return volumes_.back().get();
}

// Reads up to kProbeRecords records after this one, in batches of whole records per source read.
// It returns the first cluster size a record of the same MFT tells; it returns 0 when none does,
// on a read error or at the source's end.
uint32_t DeepNtfsVolumes::ProbeClusterBytes(uint64_t sector, uint64_t number, uint32_t recordBytes) const {
  const uint32_t sectorSize = source_->NativeSectorSize();
  if (recordBytes % sectorSize != 0) return 0;
  const uint64_t perRecord = recordBytes / sectorSize;
  // At least one record per read, even when a record exceeds the read limit.
  const uint32_t perRead = static_cast<uint32_t>(std::max<size_t>(1, SectorSource::kMaxReadPerCall / recordBytes));
  std::vector<uint8_t> buffer(size_t{perRead} * recordBytes);
  uint32_t probed = 0;
  while (probed < kProbeRecords) {
    const uint64_t first = sector + (probed + 1) * perRecord;
    if (first >= source_->TotalSectors()) return 0;
    const uint64_t left = (source_->TotalSectors() - first) / perRecord;
    // The smallest of the batch size, the records still to probe and the whole records left on the
    // source.
    const uint32_t records = static_cast<uint32_t>(std::min<uint64_t>({perRead, kProbeRecords - probed, left}));
    if (records == 0) return 0;
    uint32_t got = 0;
    if (source_->ReadSectors(buffer.data(), static_cast<uint32_t>(records * perRecord), first, sectorSize, got) !=
        kSuccess) {
      return 0;
    }
    for (uint32_t i = 0; i < records; ++i) {
      uint8_t* record = buffer.data() + size_t{i} * recordBytes;
      // Counted before the checks, so probed is this record's distance from the starting one: the
      // first record read must name number + 1.
      ++probed;
      if (!LooksLikeFileRecord(record, recordBytes) || ApplyFixup(record, recordBytes) != kSuccess) continue;
      CandidateHeader header;
      // Only records of the same MFT, numbered on from this one.
      if (!ReadCandidateHeader(record, recordBytes, header) || header.recordBytes != recordBytes ||
          (header.hasOwnNumber && header.ownNumber != number + probed)) {
        continue;
      }
      if (const uint32_t clusterBytes = ClusterBytesFromRecord(record, recordBytes); clusterBytes != 0) {
        return clusterBytes;
      }
    }
  }
  return 0;
}

void DeepNtfsVolumes::ForgetScanState() {
  // Only volumes assumed contiguous are dropped; boot-sector and $MFT volumes stay, with their
  // placements cleared.
  volumes_.erase(std::remove_if(volumes_.begin(), volumes_.end(),
                                [](const std::unique_ptr<DeepNtfsVolume>& volume) {
                                  return volume->GetOrigin() == DeepNtfsVolume::Origin::kContiguous;
                                }),
                 volumes_.end());
  contiguous_.clear();
  ForgetPlacements();
}

void DeepNtfsVolumes::ForgetPlacements() {
  for (const auto& volume : volumes_) volume->Placement().Clear();
}

size_t DeepNtfsVolumes::PlacedFolders() const {
  size_t count = 0;
  for (const auto& volume : volumes_) count += volume->Placement().Folders().size();
  return count;
}

const NtfsVolume* DeepNtfsVolumes::ReadingVolume(uint64_t partitionStart, uint32_t clusterBytes,
                                                 uint32_t recordBytes, uint64_t entrySector, uint64_t number) {
  if (source_ == nullptr) return nullptr;
  for (const auto& known : volumes_) {
    uint64_t at = 0;
    if (known->HasMftRuns() && known->PartitionStart() == partitionStart && known->ClusterBytes() == clusterBytes &&
        known->RecordBytes() == recordBytes && known->RecordSector(number, at) && at == entrySector) {
      return &known->Volume();
    }
  }
  // Its MFT taken as contiguous from record 0, as during the scan, so that
  // extension records next to the record are found (those of other files
  // name another base record and are passed over).
  const uint64_t sectorSize = source_->NativeSectorSize();
  // Locates the MFT as Attribute does, on the number's low 32 bits. An MFT off a sector or before
  // the partition leaves mftStart all ones and assumes no run.
  const uint64_t bytesBefore = (number & 0xFFFFFFFFu) * recordBytes;
  uint64_t mftStart = ~uint64_t{0};
  if (bytesBefore % sectorSize == 0 && bytesBefore / sectorSize <= entrySector &&
      entrySector - bytesBefore / sectorSize >= partitionStart) {
    mftStart = entrySector - bytesBefore / sectorSize;
  }
  const auto key = std::make_tuple(partitionStart, clusterBytes, recordBytes, mftStart);
  if (const auto it = reading_.find(key); it != reading_.end()) return it->second.get();
  // The cache is emptied whole when full, so a returned pointer stays valid only until a later
  // call clears it.
  if (reading_.size() >= kMaxReadingVolumes) reading_.clear();
  auto volume = std::make_unique<NtfsVolume>();
  if (volume->OpenWithGeometry(source_, partitionStart, SectorsFrom(partitionStart),
                               GeometryOf(clusterBytes, recordBytes), nullptr) != kSuccess) {
    return nullptr;
  }
  // The MFT run is assumed only when the MFT start falls on a cluster boundary of this geometry.
  if (mftStart != ~uint64_t{0} && (mftStart - partitionStart) * sectorSize % clusterBytes == 0) {
    volume->AssumeContiguousMft((mftStart - partitionStart) * sectorSize / clusterBytes);
  }
  return reading_.emplace(key, std::move(volume)).first->second.get();
}

}  // namespace pictorix::ntfs
