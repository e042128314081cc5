#include "carve/CarveState.h"

#include "platform/Status.h"

namespace pictorix {

uint8_t* CarveState::Scratch(size_t bytes) {
  if (scratch_.size() < bytes) scratch_.resize(bytes);
  return scratch_.data();
}

const uint8_t* CarveState::ReadSectors(uint64_t firstSector, uint32_t count, size_t offset) {
  if (reader == nullptr || count == 0 || sectorSize < kMinSectorSize || sectorSize > kMaxSectorSize) return nullptr;
  const size_t bytes = size_t{count} * sectorSize;
  uint8_t* target = Scratch(offset + bytes) + offset;
  uint32_t sectorsRead = 0;
  const int status = reader->ReadSectors(target, count, firstSector, sectorSize, sectorsRead);
  if (status != kSuccess || sectorsRead != count) return nullptr;
  return target;
}

void CarveState::EnsureReadBuffer() {
  if (readBuffer.size() < kReadBufferBytes) readBuffer.resize(kReadBufferBytes);
}

CarveState& SharedCarveState() {
  static CarveState state;
  return state;
}

}  // namespace pictorix
