#pragma once
// What the engines of one deep scan found more than once, so that every
// file and folder is listed, counted, searched and recovered once:
// - a folder or file of the quick engine that a deep engine found again:
//   a FAT or exFAT folder is known by its volume's data area and its first cluster,
//   such a file by those and its size (an empty file by its entry's sector),
//   an NTFS file or folder by the sector of its FILE record. The deep copy
//   is left out; a deep folder's contents are shown in the quick folder it
//   repeats.
// - a carved file whose data begins inside a file found through a file
//   system (CarvedDuplicates).
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "deepscan/CarvedDuplicates.h"
#include "engine/FoundFileRecord.h"

namespace pictorix {

class FoundTwice {
 public:
  // Where a file-system file's data lie: (absolute first sector, sector
  // count) per piece; none when unknown.
  using Extents = std::vector<std::pair<uint64_t, uint64_t>>;
  using DataExtentsOf = std::function<void(const FoundFileRecord& record, Extents& extents)>;

  // Records of the quick engine, then those of the deep engines.
  void AddQuick(const FoundFileRecord& record);
  void AddDeep(const FoundFileRecord& record);
  // The data of a shown file-system file, for the carved-copy test.
  void AddFileData(const FoundFileRecord& record, const DataExtentsOf& extentsOf);

  // A deep record that repeats one of the quick engine's.
  bool IsDeepRepeat(const FoundFileRecord& record) const;
  bool IsCarvedRepeat(const FoundFileRecord& record) { return carved_.IsDuplicate(record); }
  // The deep folder that repeats the quick folder `record`, if any.
  const FoundFileRecord* DeepTwinOf(const FoundFileRecord& record) const;

 private:
  using Key = std::tuple<int, uint64_t, uint64_t, uint64_t>;
  static bool KeyOf(const FoundFileRecord& record, Key& key);

  std::set<Key> quick_;
  std::map<Key, FoundFileRecord> deepFolders_;
  CarvedDuplicates carved_;
};

}  // namespace pictorix
