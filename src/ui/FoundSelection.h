#pragma once
// The ticked found files: one entry per record (the same record ticked in
// the type view and in the folder view is one entry), with their total size.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "app/jobs/RecoveryJob.h"
#include "engine/FoundFileRecord.h"

namespace pictorix::ui {

using FoundEntry = FoundItem;

class FoundSelection {
 public:
  bool Contains(const FoundEntry& entry) const { return items_.count(KeyOf(entry)) != 0; }
  // Ticks or clears one record; true when that changed the selection.
  bool Set(const FoundEntry& entry, bool ticked);
  void Clear();
  void Reserve(size_t count) { items_.reserve(count); }
  size_t Count() const { return items_.size(); }
  uint64_t TotalBytes() const { return totalBytes_; }
  // The ticked records in no particular order.
  std::vector<RecoveryItem> Items() const;

 private:
  struct Key {
    const IFileRecoveryParse* engine;
    int32_t sourceKind;
    int32_t recordNumber;
    uint64_t entrySector;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  static Key KeyOf(const FoundEntry& entry);

  std::unordered_map<Key, RecoveryItem, KeyHash> items_;
  uint64_t totalBytes_ = 0;
};

}  // namespace pictorix::ui
