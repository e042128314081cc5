/*
 * Opens an exFAT volume on top of the FAT code. The boot region gives the geometry, which
 * ApplyExfatLayout maps onto a FAT32-style layout so that the FAT reader and FatFileReader can
 * address clusters. The root directory's first clusters are then searched for the allocation
 * bitmap and the up-case table. ReadExfatStream is the single path for cluster data, used here and
 * by the scans. ExfatClusterOrder decides whether a stream follows the FAT chain or lies
 * contiguous, and ExfatClustersFree checks a stream against the bitmap.
 */
#include "exfat/ExfatVolume.h"

#include <algorithm>
#include <cstring>

#include "exfat/ExfatEntrySet.h"
#include "platform/LittleEndian.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// The largest up-case table the format allows (every UTF-16 unit mapped).
constexpr uint64_t kMaxUpcaseBytes = 65536 * 2 * 2;
// Bitmaps beyond this (a volume of more than 512 M clusters) are not loaded.
constexpr uint64_t kMaxBitmapBytes = 64ull * 1024 * 1024;
// The FAT code reads 28-bit entries; exFAT volumes beyond that are refused.
constexpr uint32_t kMaxClusters = 0x0FFFFFEF;

// Rounds up: 5000 bytes in 4096-byte clusters is 2 clusters; a zero cluster size gives 0.
uint64_t ClusterCountOf(uint64_t size, uint32_t clusterBytes) {
  return clusterBytes == 0 ? 0 : (size + clusterBytes - 1) / clusterBytes;
}

// Starts from the identity map, so units that the table skips or never reaches map to themselves.
std::vector<uint16_t> DecodeUpcase(const std::vector<uint8_t>& bytes) {
  std::vector<uint16_t> table(65536);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i);
  size_t index = 0;
  for (size_t offset = 0; offset + 2 <= bytes.size() && index < table.size(); offset += 2) {
    const uint16_t unit = ReadLe16(bytes.data() + offset);
    // 0xFFFF followed by a count skips that many identity entries; a final 0xFFFF with no count
    // after it is stored as an ordinary unit.
    if (unit == 0xFFFF && offset + 4 <= bytes.size()) {
      // A run of units that map to themselves.
      offset += 2;
      index += ReadLe16(bytes.data() + offset);
      continue;
    }
    // After a run, index can jump past 65535; the loop condition then stops the decode before any
    // write.
    table[index++] = unit;
  }
  return table;
}

// The bitmap and up-case entries of the root directory.
void LoadSystemTables(ExfatVolume& volume) {
  const ExfatGeometry& geometry = volume.geometry;
  std::vector<uint8_t> root;
  // The root has no stream entry telling its size: a few clusters hold the
  // system entries, which come first.
  const uint64_t probe = uint64_t{geometry.ClusterBytes()} * 4;
  // A failed read keeps whatever arrived in root, and the walk below uses that.
  ReadExfatStream(volume, geometry.rootCluster, probe, FatClusterOrder::kChain, probe, root);
  bool haveBitmap = false;
  bool haveUpcase = false;
  for (size_t offset = 0; offset + kExfatEntryBytes <= root.size(); offset += kExfatEntryBytes) {
    const uint8_t* entry = root.data() + offset;
    // A zero type byte ends the directory's entries.
    if (entry[0] == 0) break;
    const uint32_t first = ReadLe32(entry + 20);
    const uint64_t length = ReadLe64(entry + 24);
    // Only the first bitmap entry whose flags byte has bit 0 clear is taken.
    if (entry[0] == kExfatBitmapEntry && !haveBitmap && (entry[1] & 1) == 0) {
      // One bit per cluster, rounded up: 1,000,001 clusters need 125,001 bytes.
      const uint64_t needed = (uint64_t{geometry.clusterCount} + 7) / 8;
      // An unusable bitmap entry is skipped, so a later one can still be taken.
      if (length < needed || needed > kMaxBitmapBytes) continue;
      std::vector<uint8_t> bits;
      if (ReadExfatStream(volume, first, needed, FatClusterOrder::kChain, needed, bits) != kSuccess) continue;
      // After a short read, haveBitmap stays false and the bitmap stays unloaded.
      if (bits.size() < needed) continue;
      volume.bitmap.Assign(std::move(bits), volume.fat.layout);
      haveBitmap = true;
    } else if (entry[0] == kExfatUpcaseEntry && !haveUpcase) {
      if (length == 0 || length > kMaxUpcaseBytes) continue;
      std::vector<uint8_t> bytes;
      if (ReadExfatStream(volume, first, length, FatClusterOrder::kChain, length, bytes) != kSuccess) continue;
      volume.upcase = DecodeUpcase(bytes);
      haveUpcase = true;
    }
  }
}

}  // namespace

int OpenExfatVolume(ExfatVolume& volume, uint64_t partitionStart, uint64_t sectorCount) {
  SectorSource& source = volume.fat.source;
  const uint32_t native = source.NativeSectorSize();
  const uint64_t sourceTotal = source.TotalSectors();
  if (native == 0 || partitionStart >= sourceTotal) return kErrorInvalidParameter;
  // The largest boot region: twelve 4096-byte sectors.
  const uint32_t regionBytes = 4096 * kExfatBootRegionSectors;
  const uint32_t wanted =
      static_cast<uint32_t>(std::min<uint64_t>((regionBytes + native - 1) / native, sourceTotal - partitionStart));
  std::vector<uint8_t> region(size_t{wanted} * native, 0);
  uint32_t got = 0;
  // Only the `got` sectors that arrived are parsed, so a short read shows up as a boot region that
  // does not parse.
  source.ReadSectors(region.data(), wanted, partitionStart, native, got);
  ExfatGeometry geometry;
  if (!ParseExfatBootRegion(region.data(), size_t{got} * native, geometry)) return kErrorInvalidData;
  if (geometry.clusterCount > kMaxClusters) return kErrorInvalidData;

  const uint32_t sectorSize = geometry.bytesPerSector;
  const uint64_t startBytes = partitionStart * native;
  // Positions are converted from native sectors to the volume's sectors. For example, native 512
  // at sector 2048 with 4096-byte volume sectors gives 1 MiB / 4096 = 256; an offset that does not
  // divide evenly is refused.
  if (startBytes % sectorSize != 0) return kErrorInvalidData;
  ApplyExfatLayout(volume, geometry);
  FatVolume& fat = volume.fat;
  const FatVolumeLayout& layout = fat.layout;
  fat.partitionStart = startBytes / sectorSize;
  const uint64_t available = sourceTotal - partitionStart;
  // A sectorCount of 0 means everything from the partition start to the end of the source.
  fat.partitionSectors = (sectorCount == 0 ? available : std::min(sectorCount, available)) * native / sectorSize;
  fat.sourceSectors = sourceTotal * native / sectorSize;
  fat.ready = true;
  fat.fat.Open(&source, layout, fat.partitionStart + geometry.fatOffset, fat.sourceSectors);
  // The system tables are loaded after the FAT is opened, since the root directory is read through
  // its chain.
  LoadSystemTables(volume);
  return kSuccess;
}

void ApplyExfatLayout(ExfatVolume& volume, const ExfatGeometry& geometry) {
  FatVolumeLayout& layout = volume.fat.layout;
  // exFAT is presented to the FAT code as FAT32, with 32-bit entries and a root held in clusters,
  // so there are no fixed root directory sectors.
  layout.type = FatType::kFat32;
  layout.bytesPerSector = geometry.bytesPerSector;
  layout.sectorsPerCluster = geometry.sectorsPerCluster;
  // The FAT offset stands in for the reserved sectors, and the cluster heap offset for the first
  // data sector.
  layout.reservedSectors = geometry.fatOffset;
  layout.fatCount = geometry.numberOfFats;
  layout.sectorsPerFat = geometry.fatLength;
  layout.rootDirSectors = 0;
  layout.totalSectors = geometry.volumeLength;
  layout.firstDataSector = geometry.clusterHeapOffset;
  layout.rootCluster = geometry.rootCluster;
  layout.clusterCount = geometry.clusterCount;
  volume.geometry = geometry;
}

FoundFileRecord ExfatStreamRecord(const ExfatVolume& volume, uint32_t firstCluster, uint64_t size) {
  FoundFileRecord record;
  // The record is zeroed first, so every field the caller does not set reads as 0.
  std::memset(&record, 0, sizeof record);
  record.entryKey = static_cast<int32_t>(firstCluster);
  record.clusterSize = static_cast<int32_t>(volume.geometry.ClusterBytes());
  record.size = size;
  record.firstDataSector = volume.geometry.clusterHeapOffset;
  record.partitionStart = volume.fat.partitionStart;
  return record;
}

FatClusterOrder ExfatClusterOrder(ExfatVolume& volume, uint32_t firstCluster, uint64_t size, bool noFatChain,
                                  bool deleted) {
  if (noFatChain) return FatClusterOrder::kContiguous;
  const FatVolumeLayout& layout = volume.fat.layout;
  const uint64_t clusters = ClusterCountOf(size, volume.geometry.ClusterBytes());
  // An empty stream, or one longer than the volume's cluster count, has no chain to follow.
  if (clusters == 0 || clusters > layout.clusterCount) return FatClusterOrder::kContiguous;
  uint32_t current = firstCluster;
  ChainLoopGuard guard;
  for (uint64_t index = 0; index < clusters; ++index) {
    // The chain is trusted only while every link is a data cluster not visited before; anything
    // else falls back to contiguous.
    if (!layout.IsDataCluster(current) || guard.Visit(current)) return FatClusterOrder::kContiguous;
    // For a deleted file, a link into a cluster the bitmap marks used means the chain now belongs
    // to other data.
    if (deleted && volume.bitmap.IsUsed(current)) return FatClusterOrder::kContiguous;
    // The last cluster's FAT entry is never read, so no end-of-chain marker is required.
    if (index + 1 == clusters) break;
    uint32_t next = 0;
    if (volume.fat.fat.ReadEntry(current, next) != kSuccess) return FatClusterOrder::kContiguous;
    current = next;
  }
  return FatClusterOrder::kChain;
}

bool ExfatClustersFree(ExfatVolume& volume, uint32_t firstCluster, uint64_t size, FatClusterOrder order) {
  // Without a bitmap, nothing can contradict the stream, so it passes.
  if (!volume.bitmap.IsLoaded()) return true;
  const FatVolumeLayout& layout = volume.fat.layout;
  const uint64_t clusters = ClusterCountOf(size, volume.geometry.ClusterBytes());
  if (clusters > layout.clusterCount) return false;
  uint32_t current = firstCluster;
  for (uint64_t index = 0; index < clusters; ++index) {
    if (!layout.IsDataCluster(current) || volume.bitmap.IsUsed(current)) return false;
    if (index + 1 == clusters) break;
    if (order == FatClusterOrder::kContiguous) {
      ++current;
    } else if (volume.fat.fat.ReadEntry(current, current) != kSuccess) {
      return false;
    }
  }
  return true;
}

int ReadExfatStream(ExfatVolume& volume, uint32_t firstCluster, uint64_t size, FatClusterOrder order, uint64_t limit,
                    std::vector<uint8_t>& out) {
  out.clear();
  const FoundFileRecord record = ExfatStreamRecord(volume, firstCluster, size);
  FatFileReader reader(volume.fat, record, limit, order);
  int status = reader.Check();
  while (status == kSuccess && !reader.Done()) {
    const uint8_t* data = nullptr;
    size_t length = 0;
    status = reader.ReadNext(data, length);
    // An empty chunk ends the loop even on success, so a reader that stops producing data cannot
    // spin forever.
    if (status != kSuccess || length == 0) break;
    out.insert(out.end(), data, data + length);
  }
  return status;
}

}  // namespace pictorix
