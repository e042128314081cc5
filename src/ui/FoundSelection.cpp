/*
 * Keeps the ticked records in a hash map keyed by engine pointer, source kind, record number and
 * entry sector. A running byte total changes only when an entry is really added or removed.
 */
#include "ui/FoundSelection.h"

#include <functional>

namespace pictorix::ui {

size_t FoundSelection::KeyHash::operator()(const Key& key) const {
  size_t hash = std::hash<const void*>()(key.engine);
  // Each field is folded into the running hash with a fixed constant and shifts, so the order of
  // the fields matters.
  const auto mix = [&hash](uint64_t value) { hash ^= std::hash<uint64_t>()(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
  mix(static_cast<uint32_t>(key.sourceKind));
  mix(static_cast<uint32_t>(key.recordNumber));
  mix(key.entrySector);
  return hash;
}

FoundSelection::Key FoundSelection::KeyOf(const FoundEntry& entry) {
  return Key{entry.engine, entry.record.sourceKind, entry.record.recordNumber, entry.record.entrySector};
}

bool FoundSelection::Set(const FoundEntry& entry, bool ticked) {
  const Key key = KeyOf(entry);
  if (ticked) {
    // try_emplace leaves an existing entry untouched, so ticking the same record twice adds its
    // size once.
    const auto [it, added] = items_.try_emplace(key, RecoveryItem{entry.record, entry.engine});
    if (added) totalBytes_ += entry.record.size;
    return added;
  }
  const auto it = items_.find(key);
  if (it == items_.end()) return false;
  totalBytes_ -= it->second.record.size;
  items_.erase(it);
  return true;
}

void FoundSelection::Clear() {
  items_.clear();
  totalBytes_ = 0;
}

std::vector<RecoveryItem> FoundSelection::Items() const {
  std::vector<RecoveryItem> items;
  items.reserve(items_.size());
  for (const auto& [key, item] : items_) items.push_back(item);
  return items;
}

}  // namespace pictorix::ui
