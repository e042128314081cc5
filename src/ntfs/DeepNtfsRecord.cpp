/*
 * Tests and reads FILE records found at any disk offset, before their volume is known.
 * LooksLikeFileRecord filters raw sectors cheaply. After the fix-up, ReadCandidateHeader
 * bounds-checks the header, and ReadFirstDataExtent builds on it to find the first runs of the
 * unnamed $DATA. ClusterBytesFromRecord divides that extent's allocation by its clusters.
 * DefaultSectorsPerCluster and IsMftName serve callers that still lack any volume clue.
 */
#include "ntfs/DeepNtfsRecord.h"

#include <cstring>
#include <vector>

#include "ntfs/DataRuns.h"
#include "ntfs/MftRecord.h"
#include "ntfs/NtfsLayout.h"
#include "platform/LittleEndian.h"
#include "platform/Trace.h"

namespace pictorix::ntfs {
namespace {

constexpr uint32_t kMaxClusterBytes = 2u * 1024 * 1024;

bool IsPowerOfTwo(uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The update sequence number of an NTFS 3.1 record sits at 0x30, of an
// older one at 0x2A; nothing else is a FILE record header.
constexpr size_t kOldestArrayOffset = 0x28;

}  // namespace

bool LooksLikeFileRecord(const uint8_t* data, size_t length) {
  if (data == nullptr || length < kFixupStride) return false;
  if (std::memcmp(data, "FILE", 4) != 0) return false;
  const uint32_t allocated = ReadLe32(data + kRecordBytesAllocated);
  if (allocated < kSmallestDeepRecord || allocated > kLargestDeepRecord || !IsPowerOfTwo(allocated)) return false;
  const uint32_t inUse = ReadLe32(data + kRecordBytesInUse);
  if (inUse > allocated) return false;
  const size_t arrayOffset = ReadLe16(data + kRecordUsaOffset);
  const size_t arrayCount = ReadLe16(data + kRecordUsaCount);
  // The array holds the sequence number plus one entry per stride, so 1024 bytes give 3 entries,
  // and it must end within the first stride before its last two bytes.
  if (arrayCount != allocated / kFixupStride + 1 || arrayOffset < kOldestArrayOffset || arrayOffset % 2 != 0 ||
      arrayOffset + 2 * arrayCount > kFixupStride - 2) {
    return false;
  }
  const size_t firstAttribute = ReadLe16(data + kRecordFirstAttribute);
  if (firstAttribute < arrayOffset + 2 * arrayCount || firstAttribute >= inUse) return false;
  // Every stride at hand ends in the update sequence number (a record
  // written whole); strides past `length` are checked by the fix-up later.
  const uint16_t sequence = ReadLe16(data + arrayOffset);
  // Only strides wholly present are compared: a 512-byte sector of a 4096-byte record checks just
  // its first stride.
  const size_t strides = (length < allocated ? length : allocated) / kFixupStride;
  for (size_t i = 1; i <= strides; ++i) {
    if (ReadLe16(data + i * kFixupStride - 2) != sequence) return false;
  }
  return true;
}

bool ReadCandidateHeader(const uint8_t* record, size_t size, CandidateHeader& header) {
  RecordHeader plain;
  if (!HasFileSignature(record, size) || !ReadRecordHeader(record, size, plain)) return false;
  header = CandidateHeader();
  header.recordBytes = static_cast<uint32_t>(size);
  header.flags = plain.flags;
  header.bytesInUse = plain.bytesInUse;
  header.firstAttribute = plain.firstAttribute;
  header.baseReference = plain.baseReference;
  // Limits claimed beyond the buffer are refused here, so later attribute walks stay inside
  // `size`.
  if (plain.bytesInUse > size || plain.firstAttribute >= plain.bytesInUse) return false;
  // An array starting at or past kRecordHeaderMinimum leaves room for the record's own number at
  // 0x2C; an earlier array means an older layout.
  header.hasOwnNumber = ReadLe16(record + kRecordUsaOffset) >= kRecordHeaderMinimum;
  if (header.hasOwnNumber) header.ownNumber = ReadLe32(record + kRecordOwnNumber);
  return true;
}

bool ReadFirstDataExtent(const uint8_t* record, size_t size, FirstDataExtent& extent) {
  extent = FirstDataExtent();
  CandidateHeader header;
  if (!ReadCandidateHeader(record, size, header)) return false;
  AttributeWalker walker(record, header.bytesInUse, header.firstAttribute);
  AttributeView attribute;
  while (walker.Next(attribute)) {
    if (attribute.type == kAttrAttributeList) extent.attributeList = true;
    if (attribute.type != kAttrData || !attribute.IsUnnamed()) continue;
    uint64_t lowestVcn = 0;
    const uint8_t* pairs = nullptr;
    size_t pairsSize = 0;
    // The first unnamed $DATA decides: resident data have no clusters.
    if (!attribute.LowestVcn(lowestVcn) || lowestVcn != 0 || !attribute.RunListBytes(pairs, pairsSize)) return false;
    std::vector<DataRun> runs;
    if (!DecodeRuns(pairs, pairsSize, runs)) {
      // The runs before the damage still tell where the data start.
      Trace("deep ntfs", "a candidate record's run list is damaged; its first runs are kept");
    }
    extent.found = true;
    // The allocated size covers the whole attribute even when this record holds only its first
    // extent.
    extent.allocatedSize = ReadLe64(attribute.bytes + kAttrAllocatedSize);
    for (const DataRun& run : runs) {
      // Run lengths are at most 7 bytes: no sum of a record's runs overflows.
      extent.clusters += run.length;
    }
    if (!runs.empty() && !runs.front().sparse) {
      extent.firstRunPlaced = true;
      // As the first delta counts from cluster 0, it is the absolute first cluster.
      extent.firstCluster = runs.front().delta;
    }
    return true;
  }
  return false;
}

uint32_t ClusterBytesFromRecord(const uint8_t* record, size_t size) {
  FirstDataExtent extent;
  if (!ReadFirstDataExtent(record, size, extent) || extent.attributeList || extent.clusters == 0) return 0;
  // Example: 65536 allocated bytes over 16 clusters give 4096; a remainder means the runs do not
  // cover the allocation.
  if (extent.allocatedSize % extent.clusters != 0) return 0;
  const uint64_t clusterBytes = extent.allocatedSize / extent.clusters;
  if (clusterBytes < 512 || clusterBytes > kMaxClusterBytes || !IsPowerOfTwo(clusterBytes)) return 0;
  return static_cast<uint32_t>(clusterBytes);
}

int DefaultSectorsPerCluster(uint64_t totalSectors, uint32_t bytesPerSector) {
  // Thresholds scale with the sector size. With 4096-byte sectors the unit is 8, so 3000 MiB gives
  // 1 sector per cluster (4 KiB). With 512-byte sectors the same size gives 8 sectors, also 4 KiB.
  const double mebibytes = static_cast<double>(totalSectors) * bytesPerSector / 1048576.0;
  const double unit = bytesPerSector / 512.0;
  if (mebibytes > 7 * unit && mebibytes <= 512 * unit) return 1;
  if (mebibytes > 512 * unit && mebibytes <= 1024 * unit) return 2;
  if (mebibytes > 1024 * unit && mebibytes <= 2048 * unit) return 4;
  return 8;
}

bool IsMftName(const std::string& name) {
  if (name.size() != 4 || name[0] != '$') return false;
  for (size_t i = 1; i < 4; ++i) {
    // ASCII-only upper-casing of characters 1 to 3; character 0 was already checked to be '$'.
    const char c = static_cast<char>(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i]);
    if (c != "$MFT"[i]) return false;
  }
  return true;
}

}  // namespace pictorix::ntfs
