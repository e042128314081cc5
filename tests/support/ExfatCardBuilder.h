#pragma once
// exFAT cards built byte by byte for tests: entry sets with their checksum
// and name hash, folders whose sets lie one after another from their first
// cluster on (across sector and cluster ends, as on a real card), and file
// data in clusters, over stale bytes. No boot region is written: the deep
// scan must work the geometry out from the sets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pictorix::test {

struct ExfatTestEntry {
  std::u16string name;
  uint32_t firstCluster = 0;
  uint64_t length = 0;
  bool directory = false;
  bool deleted = true;
};

// The entry set of `entry` (file entry, stream extension, name entries).
std::vector<uint8_t> ExfatSetBytes(const ExfatTestEntry& entry);
// An up-case table that maps only a-z (what the test names need).
std::vector<uint16_t> AsciiUpcaseTable();

class ExfatCardBuilder {
 public:
  // `sectors` sectors of 512 bytes; cluster 2 at `heapOffset`.
  ExfatCardBuilder(size_t sectors, uint64_t heapOffset, uint32_t sectorsPerCluster);

  uint64_t ClusterSector(uint32_t cluster) const { return heapOffset_ + uint64_t{cluster - 2} * perCluster_; }
  // `entries`' sets, one after the other from the first sector of `firstCluster` on.
  void WriteFolder(uint32_t firstCluster, const std::vector<ExfatTestEntry>& entries);
  void WriteData(uint32_t firstCluster, const std::vector<uint8_t>& data);
  // The byte offset at which the set of entry `index` of the last folder written begins.
  size_t SetOffset(size_t index) const { return setOffsets_.at(index); }
  void Save(const std::string& path) const;

 private:
  std::vector<uint8_t> bytes_;
  uint64_t heapOffset_;
  uint32_t perCluster_;
  std::vector<size_t> setOffsets_;
};

}  // namespace pictorix::test
