#pragma once
// What the deep NTFS scan reads from a FILE record found anywhere on a disk,
// before it knows which volume the record belongs to: the cheap test that
// picks candidate sectors out of a sweep, the header checks of a candidate,
// and the clues a record gives about its own volume (the cluster size from
// its data attribute, the first cluster of that data).
#include <cstddef>
#include <cstdint>
#include <string>

namespace pictorix::ntfs {

// Record sizes the deep scan takes: 1024 bytes (512-byte and 512e sectors),
// up to 4096 bytes (4096-byte sectors).
inline constexpr uint32_t kSmallestDeepRecord = 1024;
inline constexpr uint32_t kLargestDeepRecord = 4096;

// Whether `data` (`length` bytes available, at least one 512-byte stride)
// starts a FILE record: the signature, an allocated size that is a record
// size, bytes in use within it, an update-sequence array that fits the
// first stride and matches the end of every stride available. Rejects
// almost every sector after one 32-bit compare.
bool LooksLikeFileRecord(const uint8_t* data, size_t length);

// The header of a candidate the deep scan needs before it reads attributes.
struct CandidateHeader {
  uint32_t recordBytes = 0;  // allocated size: the record size of its volume
  uint16_t flags = 0;
  uint32_t bytesInUse = 0;
  uint16_t firstAttribute = 0;
  uint64_t baseReference = 0;
  // NTFS 3.1 records name themselves at 0x2C; older ones (update sequence
  // array at 0x2A) do not.
  bool hasOwnNumber = false;
  uint32_t ownNumber = 0;
};
// Reads the header of a fixed-up record of `size` bytes: false when its
// bytes in use or its first attribute lie outside the record, or the first
// attribute lies beyond the bytes in use.
bool ReadCandidateHeader(const uint8_t* record, size_t size, CandidateHeader& header);

// The first extent (lowest VCN 0) of a record's non-resident unnamed $DATA,
// from the record itself.
struct FirstDataExtent {
  bool found = false;
  bool attributeList = false;  // the record has one: the extent may not be the whole attribute
  uint64_t allocatedSize = 0;  // bytes allocated to the whole attribute
  uint64_t clusters = 0;       // clusters the extent's runs cover, sparse ones included
  bool firstRunPlaced = false; // the first run has clusters on the disk
  int64_t firstCluster = 0;    // its LCN
};
bool ReadFirstDataExtent(const uint8_t* record, size_t size, FirstDataExtent& extent);

// The volume's cluster size as a record's data tell it: allocated bytes
// over the clusters of the runs, when the runs cover the whole allocation
// and the quotient is a cluster size (a power of two of 512 bytes to
// 2 MiB); 0 when the record does not tell.
uint32_t ClusterBytesFromRecord(const uint8_t* record, size_t size);

// The sectors per cluster assumed for a volume of `totalSectors` sectors
// before any record told better (the default cluster sizes of NTFS by
// volume size).
int DefaultSectorsPerCluster(uint64_t totalSectors, uint32_t bytesPerSector);

// Whether a file name is "$MFT" (in any case).
bool IsMftName(const std::string& name);

}  // namespace pictorix::ntfs
