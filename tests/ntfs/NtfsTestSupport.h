#pragma once
// Helpers of the NTFS tests: the fixture manifests, a walk over an engine's
// found tree, SHA-256 of recovered files, and synthetic NTFS volumes built
// record by record in memory (or generated on the fly for very large MFTs)
// for the damaged and hostile cases that real tools never write.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "disk/SectorSource.h"
#include "engine/IFileRecoveryParse.h"
#include "support/FoundTreeCollector.h"

namespace pictorix::test {

// One line of a fixture manifest (tests/fixtures/ntfs/build_scenario.py).
struct NtfsManifest {
  struct Deleted {
    std::string path;
    uint64_t size = 0;
    std::string sha256;
    std::vector<std::string> tags;
    bool Has(const std::string& tag) const;
  };
  std::map<std::string, std::string> info;
  std::vector<Deleted> deleted;
  std::vector<std::string> live;
};
NtfsManifest ReadNtfsManifest(const std::string& path);
// The tab-separated fields of every line of a manifest.
std::vector<std::vector<std::string>> ReadManifestFields(const std::string& path);

std::string Sha256Hex(const std::vector<uint8_t>& bytes);

// ---- synthetic volumes ----

// Builds one FILE record: header, attributes, end marker and the update
// sequence, exactly as a volume holds it on disk.
class RecordBuilder {
 public:
  explicit RecordBuilder(size_t size = 1024, uint16_t flags = 0);
  RecordBuilder& Flags(uint16_t flags);
  RecordBuilder& Base(uint64_t baseRecord);
  // $FILE_NAME (resident) with `parent`, a UTF-8 name and its namespace.
  RecordBuilder& FileName(uint64_t parent, const std::string& name, uint8_t nameSpace = 1, uint64_t size = 0);
  RecordBuilder& ResidentData(const std::vector<uint8_t>& value, uint8_t nameLength = 0);
  // Non-resident $DATA with the given mapping pairs (terminator added).
  RecordBuilder& NonResidentData(const std::vector<uint8_t>& pairs, uint64_t realSize, uint64_t lowestVcn = 0,
                                 uint32_t type = 0x80);
  RecordBuilder& ResidentAttributeList(const std::vector<uint8_t>& entries);
  // Raw attribute bytes as they are (for damaged attributes).
  RecordBuilder& Raw(const std::vector<uint8_t>& attribute);
  // The record bytes with the update sequence applied.
  std::vector<uint8_t> Build() const;
  // The record bytes without the update sequence (as ApplyFixup leaves them).
  std::vector<uint8_t> BuildPlain() const;

  uint16_t NextInstance() const { return instance_; }

 private:
  void Append(uint32_t type, std::vector<uint8_t> attribute);
  size_t size_;
  uint16_t flags_;
  uint64_t base_ = 0;
  uint16_t instance_ = 0;
  std::vector<uint8_t> attributes_;
};
// An $ATTRIBUTE_LIST entry.
std::vector<uint8_t> ListEntry(uint32_t type, uint64_t record, uint16_t attributeId, uint64_t lowestVcn = 0);
// Mapping pairs of (length, delta) runs; delta INT64_MIN for a sparse run.
std::vector<uint8_t> Pairs(const std::vector<std::pair<uint64_t, int64_t>>& runs);

// A volume whose bytes are produced on request: a boot sector, an MFT of
// `recordCount` contiguous records starting at `mftCluster`, and data
// clusters. Records come from `records` (numbers not given are empty, i.e.
// zero bytes) or from a generator; record 0 ($MFT) is made here.
class SyntheticVolume {
 public:
  struct Layout {
    uint32_t bytesPerSector = 512;
    uint32_t sectorsPerCluster = 8;
    uint64_t totalClusters = 4096;
    uint64_t mftCluster = 16;
    uint64_t recordCount = 64;
  };
  explicit SyntheticVolume(const Layout& layout);

  uint32_t RecordSize() const { return recordSize_; }
  uint64_t ClusterBytes() const { return uint64_t{layout_.bytesPerSector} * layout_.sectorsPerCluster; }
  const Layout& GetLayout() const { return layout_; }
  // First cluster after the MFT: free for data.
  uint64_t FirstDataCluster() const;

  void SetRecord(uint64_t number, std::vector<uint8_t> bytes);
  void SetGenerator(std::function<std::vector<uint8_t>(uint64_t number)> generator);
  void SetCluster(uint64_t cluster, std::vector<uint8_t> bytes);
  void SetBootByte(size_t offset, uint8_t value);
  // Reads touching these bytes fail, like a bad sector of a failing disk.
  void SetUnreadable(uint64_t offset, uint64_t length);
  bool IsUnreadable(uint64_t offset, uint64_t length) const;

  // A sector source over the volume (512-byte sectors, like an image file);
  // `reads`, when given, counts the reads that reach the volume.
  std::unique_ptr<SectorSource> MakeSource(uint64_t* reads = nullptr) const;
  uint64_t TotalSourceSectors() const;
  // The whole volume in memory (small volumes only).
  std::vector<uint8_t> Bytes() const;

  void Read(uint64_t offset, uint8_t* buffer, size_t length) const;

 private:
  std::vector<uint8_t> RecordBytes(uint64_t number) const;

  Layout layout_;
  uint32_t recordSize_;
  std::vector<uint8_t> boot_;
  std::map<uint64_t, std::vector<uint8_t>> records_;
  std::function<std::vector<uint8_t>(uint64_t)> generator_;
  std::map<uint64_t, std::vector<uint8_t>> clusters_;
  std::vector<std::pair<uint64_t, uint64_t>> unreadable_;
};

}  // namespace pictorix::test
