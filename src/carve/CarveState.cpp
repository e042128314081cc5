/*
 * Implements the shared carving state's buffers. A scratch buffer that ReadSectors fills and that
 * only grows. A block buffer whose lifetime a process-wide lease count ties to the carving
 * engines. The bound to the target's end. SharedCarveState returns one function-local static
 * instance.
 */
#include "carve/CarveState.h"

#include <mutex>

#include "platform/Status.h"

namespace pictorix {

uint8_t* CarveState::Scratch(size_t bytes) {
  if (scratch_.size() < bytes) scratch_.resize(bytes);
  return scratch_.data();
}

const uint8_t* CarveState::ReadSectors(uint64_t firstSector, uint32_t count, size_t offset) {
  if (reader == nullptr || count == 0 || sectorSize < kMinSectorSize || sectorSize > kMaxSectorSize) return nullptr;
  const size_t bytes = size_t{count} * sectorSize;
  // Growing the scratch buffer may reallocate it, so a pointer from an earlier ReadSectors is no
  // longer valid once a later call needs more bytes.
  uint8_t* target = Scratch(offset + bytes) + offset;
  uint32_t sectorsRead = 0;
  const int status = reader->ReadSectors(target, count, firstSector, sectorSize, sectorsRead);
  if (status != kSuccess || sectorsRead != count) return nullptr;
  return target;
}

void CarveState::EnsureReadBuffer() {
  const size_t bytes = kReadBufferLookback + kReadBufferBytes;
  if (readBuffer.size() < bytes) readBuffer.resize(bytes);
}

uint64_t CarveState::BytesToTargetEnd(uint64_t sector) const {
  if (reader == nullptr) return UINT64_MAX;
  const uint64_t targetBytes = reader->TotalSectors() * reader->NativeSectorSize();
  // Example: 1000 native sectors of 512 bytes with a sector size of 4096 give 512000 bytes; sector
  // 100 leaves 102400 bytes, sector 126 gives 0.
  if (sectorSize == 0 || sector > targetBytes / sectorSize) return 0;
  return targetBytes - sector * sectorSize;
}

CarveState& SharedCarveState() {
  static CarveState state;
  return state;
}

namespace {
std::mutex leaseMutex;
int leaseCount = 0;
}  // namespace

CarveBufferLease::CarveBufferLease() {
  std::lock_guard lock(leaseMutex);
  if (leaseCount++ == 0) SharedCarveState().EnsureReadBuffer();
}

CarveBufferLease::~CarveBufferLease() {
  std::lock_guard lock(leaseMutex);
  if (--leaseCount == 0) std::vector<uint8_t>().swap(SharedCarveState().readBuffer);
}

}  // namespace pictorix
