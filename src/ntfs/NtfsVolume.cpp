/*
 * Parses an NTFS boot sector into NtfsGeometry, binds the volume to a SectorSource and locates
 * $MFT through the data runs of record 0, so records can be read by number or by absolute sector.
 * Open or OpenWithGeometry must run first: they go through Attach, which clears the MFT state and
 * checks the source. All reads inside the volume go through ReadBytes, which turns volume byte
 * offsets into whole source sectors. When the MFT cannot be placed, the open still succeeds and
 * mftStatus_ keeps the failure; reads by record number then fail, while reads by sector still
 * work.
 */
#include "ntfs/NtfsVolume.h"

#include <algorithm>
#include <cstring>

#include "ntfs/FileAttributes.h"
#include "ntfs/MftRecord.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix::ntfs {
namespace {

// Both ParseBootSector and OpenWithGeometry reject clusters above this size.
constexpr uint32_t kMaxClusterBytes = 2u * 1024 * 1024;

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Sectors per cluster: the byte itself, or for clusters above 64 KiB the
// power of two that a value of 0xF4 and above stands for.
uint32_t SectorsPerCluster(uint8_t value) {
  // Values up to 0x80 are the count itself (0 is later rejected as not a power of two). Above
  // that, 0xF4 gives a shift of 12 and 4096 sectors; shifts above 20 give 0, which the caller
  // rejects.
  if (value <= 0x80) return value;
  const unsigned shift = 256u - value;
  return shift <= 20 ? (1u << shift) : 0;
}

// The record size the boot sector states (byte 0x40): clusters when
// positive, 2^-n bytes when negative. 0 when it is not usable.
uint32_t BootRecordSize(int8_t value, uint32_t clusterBytes) {
  // A value of 2 with 4096-byte clusters gives 8192 bytes; 0xF6 (-10) gives 1024. Only powers of
  // two from 512 to 65536 are kept.
  uint64_t size = 0;
  if (value > 0) {
    size = uint64_t{static_cast<uint8_t>(value)} * clusterBytes;
  } else if (value < 0 && value >= -16) {
    size = uint64_t{1} << static_cast<unsigned>(-value);
  }
  return size >= 512 && size <= 65536 && IsPowerOfTwo(size) ? static_cast<uint32_t>(size) : 0;
}

}  // namespace

int ParseBootSector(const uint8_t* boot, size_t size, NtfsGeometry& geometry) {
  if (boot == nullptr || size < 512) return kErrorInvalidData;
  NtfsGeometry g;
  g.bytesPerSector = ReadLe16(boot + 0x0B);
  // A sector size of 0 is taken as 512.
  if (g.bytesPerSector == 0) g.bytesPerSector = 512;
  if (g.bytesPerSector < 512 || g.bytesPerSector > 4096 || !IsPowerOfTwo(g.bytesPerSector)) return kErrorInvalidData;
  g.sectorsPerCluster = SectorsPerCluster(boot[0x0D]);
  if (!IsPowerOfTwo(g.sectorsPerCluster)) return kErrorInvalidData;
  const uint64_t clusterBytes = uint64_t{g.bytesPerSector} * g.sectorsPerCluster;
  if (clusterBytes > kMaxClusterBytes) return kErrorInvalidData;
  g.bytesPerCluster = static_cast<uint32_t>(clusterBytes);
  // The record size used is derived from the sector size; the boot byte's own size is kept only
  // for the retry in LoadMftRuns.
  g.bytesPerRecord = g.bytesPerSector == 512 ? 1024 : g.bytesPerSector;
  g.recordSizeFromBoot = BootRecordSize(static_cast<int8_t>(boot[0x40]), g.bytesPerCluster);
  g.totalSectors = ReadLe64(boot + 0x28);
  // A trailing partial cluster is not counted.
  g.totalClusters = g.totalSectors / g.sectorsPerCluster;
  g.mftCluster = ReadLe64(boot + 0x30);
  if (g.totalClusters == 0 || g.mftCluster >= g.totalClusters) return kErrorInvalidData;
  // Byte positions of clusters must fit 63 bits; no real volume comes near.
  if (g.totalClusters > (uint64_t{1} << 63) / g.bytesPerCluster) return kErrorInvalidData;
  geometry = g;
  return kSuccess;
}

int NtfsVolume::Attach(SectorSource* source, uint64_t partitionStart, uint64_t sectorCount) {
  // Cleared first, so a failed Attach leaves IsOpen() false and no MFT from an earlier volume.
  source_ = nullptr;
  mftRuns_.clear();
  mftRecordCount_ = 0;
  mftStatus_ = kSuccess;
  if (source == nullptr || !source->IsOpen()) return kErrorInvalidHandle;
  sourceSectorSize_ = source->NativeSectorSize();
  partitionStart_ = partitionStart;
  sectorCount_ = sectorCount;
  // No size given: the volume reaches to the end of the source.
  if (sectorCount_ == 0 && partitionStart < source->TotalSectors()) {
    sectorCount_ = source->TotalSectors() - partitionStart;
  }
  volumeBytes_ = 0;
  // volumeBytes_ stays 0 when the size is unknown or its byte count would overflow, and ReadBytes
  // then refuses every non-empty read.
  if (sectorCount_ > 0 && sectorCount_ <= ~uint64_t{0} / sourceSectorSize_) volumeBytes_ = sectorCount_ * sourceSectorSize_;
  source_ = source;
  return kSuccess;
}

int NtfsVolume::Open(SectorSource* source, uint64_t partitionStart, uint64_t sectorCount) {
  int status = Attach(source, partitionStart, sectorCount);
  if (status != kSuccess) return status;
  // 4096 bytes cover the largest accepted sector size; the vector starts zeroed, so the 512-byte
  // retry leaves zeros after the first sector.
  std::vector<uint8_t> boot(4096);
  status = ReadBytes(0, boot.data(), boot.size());
  // ReadBytes refuses a range that leaves the volume with kErrorInvalidParameter, which is the
  // case for a 4096-byte read of a smaller volume.
  if (status == kErrorInvalidParameter) status = ReadBytes(0, boot.data(), 512);  // a volume below 4 KiB
  if (status == kSuccess) status = ParseBootSector(boot.data(), boot.size(), geometry_);
  // Sectors of the volume are whole sectors of the source (an NTFS sector
  // smaller than the drive's cannot be addressed).
  if (status == kSuccess && geometry_.bytesPerSector % sourceSectorSize_ != 0) status = kErrorNotSupported;
  if (status != kSuccess) {
    source_ = nullptr;
    return status;
  }
  // A $MFT that fails to load does not fail the open.
  mftStatus_ = LoadMftRuns();
  return kSuccess;
}

int NtfsVolume::OpenWithGeometry(SectorSource* source, uint64_t partitionStart, uint64_t sectorCount,
                                 const NtfsGeometry& geometry, const uint8_t* mftRecord) {
  int status = Attach(source, partitionStart, sectorCount);
  if (status != kSuccess) return status;
  NtfsGeometry g = geometry;
  // Applies the same limits that ParseBootSector enforces, and also requires clusters of whole
  // sectors, records of 512 to 65536 bytes, and sectors that are whole source sectors.
  const bool usable = IsPowerOfTwo(g.bytesPerSector) && g.bytesPerSector >= 512 && g.bytesPerSector <= 4096 &&
                      g.bytesPerSector % sourceSectorSize_ == 0 && IsPowerOfTwo(g.bytesPerCluster) &&
                      g.bytesPerCluster >= g.bytesPerSector && g.bytesPerCluster <= kMaxClusterBytes &&
                      IsPowerOfTwo(g.bytesPerRecord) && g.bytesPerRecord >= 512 && g.bytesPerRecord <= 65536;
  if (!usable) {
    source_ = nullptr;
    return kErrorInvalidData;
  }
  g.sectorsPerCluster = g.bytesPerCluster / g.bytesPerSector;
  // With no boot sector, the sizes come from the volume's byte length, and a recordSizeFromBoot of
  // 0 turns off the retry in LoadMftRuns.
  g.totalSectors = volumeBytes_ / g.bytesPerSector;
  g.totalClusters = volumeBytes_ / g.bytesPerCluster;
  g.recordSizeFromBoot = 0;
  geometry_ = g;
  // Without record 0 the MFT stays empty, so ReadRecord fails and only ReadRecordAtSector can read
  // records.
  mftStatus_ = mftRecord != nullptr ? PlaceMft(mftRecord, g.bytesPerRecord) : kStatusNoAttribute;
  return kSuccess;
}

bool NtfsVolume::AssumeContiguousMft(uint64_t firstCluster) {
  if (source_ == nullptr || firstCluster >= geometry_.totalClusters) return false;
  ClusterRun run;
  run.lcn = static_cast<int64_t>(firstCluster);
  run.length = geometry_.totalClusters - firstCluster;
  mftRuns_.assign(1, run);
  // With 1000 clusters, first cluster 100, 4096-byte clusters and 1024-byte records, the count is
  // 900 * 4096 / 1024 = 3600 records.
  mftRecordCount_ = run.length * geometry_.bytesPerCluster / geometry_.bytesPerRecord;
  mftStatus_ = kSuccess;
  return true;
}

int NtfsVolume::LoadMftRuns() {
  // Record 0 describes the MFT itself; it is read where the boot sector
  // says the MFT starts.
  const uint64_t mftOffset = geometry_.mftCluster * geometry_.bytesPerCluster;
  std::vector<uint8_t> record(geometry_.bytesPerRecord);
  int status = ReadBytes(mftOffset, record.data(), record.size());
  if (status != kSuccess) return status;
  // A failed fix-up is the signal that the record size may be wrong, and that triggers the retry
  // with the boot sector's size.
  status = ApplyFixup(record.data(), record.size());
  if (status == kErrorInvalidData && geometry_.recordSizeFromBoot != 0 &&
      geometry_.recordSizeFromBoot != geometry_.bytesPerRecord) {
    // A volume whose records are not the usual size for its sectors: the
    // boot sector's own record size holds when record 0 fits it.
    std::vector<uint8_t> other(geometry_.recordSizeFromBoot);
    if (ReadBytes(mftOffset, other.data(), other.size()) == kSuccess &&
        ApplyFixup(other.data(), other.size()) == kSuccess) {
      geometry_.bytesPerRecord = geometry_.recordSizeFromBoot;
      record.swap(other);
      status = kSuccess;
    }
  }
  if (status != kSuccess) return status;
  return PlaceMft(record.data(), record.size());
}

int NtfsVolume::PlaceMft(const uint8_t* record, size_t size) {
  // The first extent of $MFT's $DATA (in record 0 itself) locates the
  // records that hold the others; then the whole chain is read.
  FileAttributes attributes(*this, record, size, kMftRecord);
  FileData data;
  std::vector<ClusterRun> placed;
  // Pass 0 uses only what record 0 itself holds, which places the first extent. Pass 1 runs only
  // when Load succeeds and finds an attribute list, and by then the runs from pass 0 are in place;
  // it re-reads the data with every extent.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      if (attributes.Load() != kSuccess || !attributes.HasList()) break;
    }
    const int dataStatus = ReadFileData(attributes, true, data);
    if (dataStatus != kSuccess) return dataStatus;
    if (data.resident) return kErrorInvalidData;
    placed.clear();
    // The placement status is ignored here; each pass replaces mftRuns_ with its own result.
    PlaceRuns(data.runs, geometry_.totalClusters, placed);
    mftRuns_ = placed;
    uint64_t clusters = 0;
    for (const ClusterRun& run : mftRuns_) clusters += run.length;
    uint64_t bytes = clusters * geometry_.bytesPerCluster;
    // Cut to the data size: 64 clusters of 4096 bytes (262144) with a size of 200000 give 195
    // records of 1024 bytes.
    if (data.sizeKnown) bytes = std::min(bytes, data.size);
    mftRecordCount_ = bytes / geometry_.bytesPerRecord;
  }
  if (mftRuns_.empty()) return kErrorInvalidData;
  // Damage in the run list is reported even though the runs placed before it are kept.
  return data.runStatus;
}

int NtfsVolume::ReadBytes(uint64_t offset, uint8_t* buffer, size_t length) const {
  if (source_ == nullptr) return kErrorInvalidHandle;
  if (buffer == nullptr) return kErrorInvalidParameter;
  if (length == 0) return kSuccess;
  // Written as a subtraction so that offset + length cannot overflow.
  if (offset > volumeBytes_ || length > volumeBytes_ - offset) return kErrorInvalidParameter;
  const uint64_t sectorSize = sourceSectorSize_;
  const uint64_t first = offset / sectorSize;
  // With 512-byte sectors, offset 1000 and length 100 give first sector 1, last 3 and a count of 2
  // sectors.
  const uint64_t last = (offset + length + sectorSize - 1) / sectorSize;
  const uint64_t count = last - first;
  if (count > 0xFFFFFFFFu) return kErrorInvalidParameter;
  uint32_t got = 0;
  // Aligned reads land straight in the caller's buffer; any other read goes through a whole-sector
  // buffer and copies out the asked-for bytes.
  if (offset % sectorSize == 0 && length % sectorSize == 0) {
    const int status = source_->ReadSectors(buffer, static_cast<uint32_t>(count), partitionStart_ + first,
                                            sourceSectorSize_, got);
    return status;
  }
  std::vector<uint8_t> whole(static_cast<size_t>(count * sectorSize));
  const int status = source_->ReadSectors(whole.data(), static_cast<uint32_t>(count), partitionStart_ + first,
                                          sourceSectorSize_, got);
  if (status != kSuccess) return status;
  std::memcpy(buffer, whole.data() + (offset - first * sectorSize), length);
  return kSuccess;
}

bool NtfsVolume::MapMftOffset(uint64_t mftOffset, uint64_t& offset, uint64_t& contiguous) const {
  const uint64_t clusterBytes = geometry_.bytesPerCluster;
  for (const ClusterRun& run : mftRuns_) {
    const uint64_t runBytes = run.length * clusterBytes;
    // Walks the runs, taking each run's length away: with runs of 8 and 16 clusters of 4096 bytes,
    // offset 40000 lands 7232 bytes into the second run.
    if (mftOffset < runBytes) {
      // A sparse run has no place on disk, so the offset cannot be mapped.
      if (run.IsSparse()) return false;
      offset = static_cast<uint64_t>(run.lcn) * clusterBytes + mftOffset;
      contiguous = runBytes - mftOffset;
      return true;
    }
    mftOffset -= runBytes;
  }
  return false;
}

int NtfsVolume::ReadMft(uint64_t mftOffset, uint8_t* buffer, size_t length) const {
  // A stretch of the MFT may cross from one run into the next (records of
  // 1024 bytes on 512-byte clusters): read it piece by piece.
  size_t done = 0;
  while (done < length) {
    uint64_t offset = 0, contiguous = 0;
    if (!MapMftOffset(mftOffset + done, offset, contiguous)) return kErrorInvalidParameter;
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(contiguous, length - done));
    const int status = ReadBytes(offset, buffer + done, piece);
    if (status != kSuccess) return status;
    done += piece;
  }
  return kSuccess;
}

bool NtfsVolume::RecordOffset(uint64_t number, uint64_t& offset) const {
  // Checking the record count first stops a record beyond the $MFT's size from being mapped into
  // slack space at the end of the runs.
  if (number >= mftRecordCount_) return false;
  uint64_t contiguous = 0;
  return MapMftOffset(number * geometry_.bytesPerRecord, offset, contiguous);
}

uint64_t NtfsVolume::RecordToSector(uint64_t number) const {
  uint64_t offset = 0;
  // A record that cannot be placed gives the partition start.
  return RecordOffset(number, offset) ? AbsoluteSector(offset) : partitionStart_;
}

uint64_t NtfsVolume::AbsoluteSector(uint64_t offset) const { return partitionStart_ + offset / sourceSectorSize_; }

bool NtfsVolume::OffsetOfSector(uint64_t absoluteSector, uint64_t& offset) const {
  if (absoluteSector < partitionStart_) return false;
  const uint64_t relative = absoluteSector - partitionStart_;
  // Sectors at or past sectorCount_ lie outside the volume.
  if (relative >= sectorCount_) return false;
  offset = relative * sourceSectorSize_;
  return true;
}

int NtfsVolume::ReadRecord(uint64_t number, uint8_t* buffer) const {
  if (number >= mftRecordCount_) return kErrorInvalidParameter;
  // ReadMft can follow a record that crosses runs; the fix-up is applied only after the whole
  // record has arrived.
  const int status = ReadMft(number * geometry_.bytesPerRecord, buffer, geometry_.bytesPerRecord);
  if (status != kSuccess) return status;
  return ApplyFixup(buffer, geometry_.bytesPerRecord);
}

int NtfsVolume::ReadRecordAtSector(uint64_t absoluteSector, uint8_t* buffer) const {
  uint64_t offset = 0;
  if (!OffsetOfSector(absoluteSector, offset)) return kErrorInvalidParameter;
  // Reads the record's bytes right at that sector without using the MFT runs, so it works even
  // when the MFT could not be placed.
  const int status = ReadBytes(offset, buffer, geometry_.bytesPerRecord);
  if (status != kSuccess) return status;
  return ApplyFixup(buffer, geometry_.bytesPerRecord);
}

}  // namespace pictorix::ntfs
