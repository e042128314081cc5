#pragma once
// An NTFS volume as the NTFS engines see it: the parameters of its boot
// sector, the run list of $MFT that maps record numbers to disk positions,
// and bounds-checked reads of records and bytes through the engine's
// SectorSource.
//
// Positions: "absolute sectors" count the source's own sectors (512 bytes
// for an image file, the drive's logical sector otherwise) from the start of
// the drive or image, like every sector address of the system; inside the
// volume the code works in byte offsets from the volume's first byte, so a
// volume whose NTFS sector size differs from the source's (an image of a
// 4096-byte-sector disk) is read correctly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk/SectorSource.h"
#include "ntfs/DataRuns.h"

namespace pictorix::ntfs {

struct NtfsGeometry {
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 0;
  uint32_t bytesPerCluster = 0;
  uint32_t bytesPerRecord = 0;  // 1024 on 512-byte sectors, else one sector
  uint32_t recordSizeFromBoot = 0;  // the boot sector's own record size, 0 when unusable
  uint64_t totalSectors = 0;    // of the volume, in its own sectors
  uint64_t totalClusters = 0;
  uint64_t mftCluster = 0;
};

// Reads the boot sector fields. kErrorInvalidData when a field the engines
// rely on is out of range (sector size not 512..4096 and a power of two,
// a cluster above 2 MiB, no clusters or more than 63 bits of bytes, $MFT
// outside the volume).
int ParseBootSector(const uint8_t* boot, size_t size, NtfsGeometry& geometry);

class NtfsVolume {
 public:
  // Largest attribute list read (the format keeps them below 256 KiB).
  static constexpr size_t kMaxAttributeListBytes = 256 * 1024;

  // Reads the boot sector at `partitionStart` (absolute sectors) and the
  // run list of $MFT. `sectorCount` is the size of the volume in the
  // source's sectors. Returns the read error, or kErrorInvalidData when the
  // boot sector is not a usable NTFS boot sector. A $MFT that cannot be read
  // does not fail the open: MftStatus() tells, and the MFT is then empty.
  int Open(SectorSource* source, uint64_t partitionStart, uint64_t sectorCount);
  // A volume whose boot sector is gone or was never read (the deep scan
  // works its parameters out from the records it meets): `geometry` gives
  // the sector, cluster and record sizes (its clusters are counted here from
  // `sectorCount`). With `mftRecord`, a fixed-up copy of record 0 ($MFT) of
  // BytesPerRecord bytes, the MFT is placed through its runs as Open does;
  // without, records can only be read by sector. kErrorInvalidData for sizes
  // no NTFS volume has; a $MFT that cannot be placed shows in MftStatus().
  int OpenWithGeometry(SectorSource* source, uint64_t partitionStart, uint64_t sectorCount,
                       const NtfsGeometry& geometry, const uint8_t* mftRecord);
  // Takes the MFT as one run from cluster `firstCluster` to the end of the
  // volume (a volume opened with geometry whose record 0 is gone); false
  // when that cluster lies outside the volume.
  bool AssumeContiguousMft(uint64_t firstCluster);
  bool IsOpen() const { return source_ != nullptr; }

  const NtfsGeometry& Geometry() const { return geometry_; }
  uint64_t PartitionStart() const { return partitionStart_; }
  uint64_t SectorCount() const { return sectorCount_; }
  uint32_t SourceSectorSize() const { return sourceSectorSize_; }
  uint32_t BytesPerRecord() const { return geometry_.bytesPerRecord; }
  uint32_t BytesPerCluster() const { return geometry_.bytesPerCluster; }
  uint64_t TotalClusters() const { return geometry_.totalClusters; }
  SectorSource* Source() const { return source_; }

  int MftStatus() const { return mftStatus_; }
  const std::vector<ClusterRun>& MftRuns() const { return mftRuns_; }
  // Records that the $MFT runs (cut to the $MFT's size) hold.
  uint64_t MftRecordCount() const { return mftRecordCount_; }

  // Reads `length` bytes at `offset` bytes into the volume. kStatusPastEnd
  // when the range leaves the volume, kErrorReadFault when the source
  // delivers less.
  int ReadBytes(uint64_t offset, uint8_t* buffer, size_t length) const;

  // Volume byte offset of a byte offset inside $MFT, and how many bytes
  // from there lie in the same run; false beyond the runs.
  bool MapMftOffset(uint64_t mftOffset, uint64_t& offset, uint64_t& contiguous) const;
  // Reads `length` bytes of $MFT from `mftOffset`, across runs.
  int ReadMft(uint64_t mftOffset, uint8_t* buffer, size_t length) const;
  // Byte offset of record `number` in the volume; false beyond the MFT.
  bool RecordOffset(uint64_t number, uint64_t& offset) const;
  // Absolute sector of a record; the partition start when it lies beyond
  // the MFT.
  uint64_t RecordToSector(uint64_t number) const;
  // Absolute sector of a byte offset in the volume (rounded down).
  uint64_t AbsoluteSector(uint64_t offset) const;
  // Byte offset in the volume of an absolute sector; false outside it.
  bool OffsetOfSector(uint64_t absoluteSector, uint64_t& offset) const;
  // Absolute sector of a cluster.
  uint64_t ClusterToSector(uint64_t cluster) const {
    return AbsoluteSector(cluster * uint64_t{geometry_.bytesPerCluster});
  }

  // Reads record `number` into `buffer` (BytesPerRecord bytes), checks the
  // signature and applies the fix-up: 0, kStatusNoFileSignature,
  // kErrorInvalidData (bad fix-up), kStatusPastEnd beyond the MFT, or the read error.
  int ReadRecord(uint64_t number, uint8_t* buffer) const;
  // The same for the record at an absolute sector.
  int ReadRecordAtSector(uint64_t absoluteSector, uint8_t* buffer) const;

 private:
  // Source, position and size of the volume, checked; 0 or the failure.
  int Attach(SectorSource* source, uint64_t partitionStart, uint64_t sectorCount);
  int LoadMftRuns();
  // Places the MFT through the runs of a fixed-up record 0 (all extents).
  int PlaceMft(const uint8_t* record, size_t size);

  SectorSource* source_ = nullptr;
  NtfsGeometry geometry_;
  uint64_t partitionStart_ = 0;
  uint64_t sectorCount_ = 0;
  uint32_t sourceSectorSize_ = 512;
  uint64_t volumeBytes_ = 0;
  int mftStatus_ = 0;
  std::vector<ClusterRun> mftRuns_;
  uint64_t mftRecordCount_ = 0;
};

}  // namespace pictorix::ntfs
