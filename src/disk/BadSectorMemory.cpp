/*
 * Keeps one process-wide table, keyed by target, of byte ranges found unreadable, guarded by a
 * mutex. Each BadSectorMemory object raises a nesting depth when built and lowers it when
 * destroyed; the table and its flag are emptied when the depth returns to zero. Note records only
 * while the depth is above zero. Overlaps and NextFrom return at once, without taking the lock,
 * while the atomic flag says nothing has been noted.
 */
#include "disk/BadSectorMemory.h"

#include <atomic>
#include <map>
#include <mutex>

namespace pictorix {
namespace {

// Process-wide: the window thread, a job's thread and its helpers all read
// the same disks.
struct Memory {
  std::mutex lock;
  int depth = 0;
  std::map<std::string, ByteRanges> unreadable;
  // Read without the lock on every sector read: a healthy disk never waits.
  std::atomic<bool> any{false};
};

Memory& TheMemory() {
  // A function-local static, built on first use with thread-safe initialisation.
  static Memory memory;
  return memory;
}

}  // namespace

BadSectorMemory::BadSectorMemory() {
  Memory& memory = TheMemory();
  std::lock_guard<std::mutex> hold(memory.lock);
  ++memory.depth;
}

BadSectorMemory::~BadSectorMemory() {
  Memory& memory = TheMemory();
  std::lock_guard<std::mutex> hold(memory.lock);
  if (--memory.depth == 0) {
    memory.unreadable.clear();
    memory.any = false;
  }
}

void BadSectorMemory::Note(const std::string& key, uint64_t offset, uint64_t length) {
  if (key.empty()) return;
  Memory& memory = TheMemory();
  std::lock_guard<std::mutex> hold(memory.lock);
  // Outside any living memory nothing is kept, so reads noted before the first memory or after the
  // last one are dropped.
  if (memory.depth > 0) {
    memory.unreadable[key].Add(offset, length);
    memory.any = true;
  }
}

bool BadSectorMemory::Overlaps(const std::string& key, uint64_t offset, uint64_t length) {
  Memory& memory = TheMemory();
  if (key.empty() || !memory.any) return false;
  std::lock_guard<std::mutex> hold(memory.lock);
  const auto found = memory.unreadable.find(key);
  return found != memory.unreadable.end() && found->second.Overlaps(offset, length);
}

}  // namespace pictorix

namespace pictorix {

uint64_t BadSectorMemory::NextFrom(const std::string& key, uint64_t offset) {
  Memory& memory = TheMemory();
  if (key.empty() || !memory.any) return UINT64_MAX;
  std::lock_guard<std::mutex> hold(memory.lock);
  const auto found = memory.unreadable.find(key);
  return found == memory.unreadable.end() ? UINT64_MAX : found->second.NextFrom(offset).offset;
}

}  // namespace pictorix
