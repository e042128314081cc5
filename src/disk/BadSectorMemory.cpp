#include "disk/BadSectorMemory.h"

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
};

Memory& TheMemory() {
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
  if (--memory.depth == 0) memory.unreadable.clear();
}

void BadSectorMemory::Note(const std::string& key, uint64_t offset, uint64_t length) {
  if (key.empty()) return;
  Memory& memory = TheMemory();
  std::lock_guard<std::mutex> hold(memory.lock);
  if (memory.depth > 0) memory.unreadable[key].Add(offset, length);
}

bool BadSectorMemory::Overlaps(const std::string& key, uint64_t offset, uint64_t length) {
  if (key.empty()) return false;
  Memory& memory = TheMemory();
  std::lock_guard<std::mutex> hold(memory.lock);
  const auto found = memory.unreadable.find(key);
  return found != memory.unreadable.end() && found->second.Overlaps(offset, length);
}

}  // namespace pictorix

namespace pictorix {

uint64_t BadSectorMemory::NextFrom(const std::string& key, uint64_t offset) {
  if (key.empty()) return UINT64_MAX;
  Memory& memory = TheMemory();
  std::lock_guard<std::mutex> hold(memory.lock);
  const auto found = memory.unreadable.find(key);
  return found == memory.unreadable.end() ? UINT64_MAX : found->second.NextFrom(offset).offset;
}

}  // namespace pictorix
