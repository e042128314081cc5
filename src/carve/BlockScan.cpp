/*
 * Sizes a carved file by reading on from its hit sector. The length rules drive it block by block
 * and search each block for their own end markers. BlockScan reads runs of sectors into the shared
 * state's read buffer, just after a lookback area. Before each read, CarryOver copies the tail of
 * the previous block, or the whole hit sector, into that area, so a marker that straddles a block
 * start still lies inside the window. Each read adds to the state's doneSectors, reports progress,
 * and checks every sector for a boundary that ends the file. Continue then accepts the block and
 * moves the offsets on; Result holds the file's end offset throughout.
 */
#include "carve/BlockScan.h"

#include <algorithm>
#include <cstring>

#include "carve/FileTypeDetection.h"
#include "carve/MetadataSector.h"
#include "platform/Status.h"

namespace pictorix {

// Example with 512-byte sectors and endOffset 1000: 1000 is not a multiple of 512, so nextBoundary
// is 1024, which must not pass window.end, and bytes 1000 to 1023 must all be zero.
bool IsAlignedEnd(const ScanWindow& window, uint64_t endOffset) {
  const uint32_t sectorSize = window.sectorSize;
  if (sectorSize == 0 || endOffset < window.first) return false;
  if (endOffset % sectorSize == 0) return true;
  const uint64_t nextBoundary = (endOffset / sectorSize + 1) * sectorSize;
  if (nextBoundary > window.end) return false;
  const uint8_t* bytes = window.At(endOffset);
  const size_t count = static_cast<size_t>(nextBoundary - endOffset);
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Uses memchr to find each candidate first byte and memcmp to confirm the whole marker. lastStart
// is the last index at which the marker still fits, so with a span of 10 and a 4-byte marker it is
// 6, and memchr looks at 7 bytes.
std::optional<uint64_t> FindInWindow(const ScanWindow& window, uint64_t from, std::string_view marker) {
  if (marker.empty() || window.bytes == nullptr) return std::nullopt;
  const uint64_t start = std::max(from, window.first);
  // This check comes before the subtraction in lastStart, so span - marker.size() cannot wrap
  // below zero.
  if (start >= window.end || window.end - start < marker.size()) return std::nullopt;
  const uint8_t* base = window.At(start);
  const size_t span = static_cast<size_t>(window.end - start);
  const size_t lastStart = span - marker.size();
  const auto lead = static_cast<uint8_t>(marker[0]);
  size_t i = 0;
  while (i <= lastStart) {
    const void* hit = std::memchr(base + i, lead, lastStart - i + 1);
    if (hit == nullptr) break;
    i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - base);
    if (std::memcmp(base + i, marker.data(), marker.size()) == 0) return start + i;
    ++i;
  }
  return std::nullopt;
}

ScanWindow HitSectorWindow(const CarveState& state, const uint8_t* buffer, size_t length) {
  ScanWindow window;
  window.bytes = buffer;
  window.sectorSize = state.sectorSize;
  // first stays 0, so the hit sector's byte 0 is offset 0; a null buffer yields an empty window.
  window.end = buffer == nullptr ? 0 : std::min<uint64_t>(length, state.sectorSize);
  return window;
}

int ReportScanProgress(CarveState& state) {
  if (state.scanCallback == nullptr) return 0;
  const uint64_t total = state.totalSectors;
  // The percentage starts at 10 and adds the share of sectors done, so 50 of 200 gives 10 + 25 =
  // 35.
  const int percent = static_cast<int>(10 + (total == 0 ? 0 : state.doneSectors * 100 / total));
  state.callbackResult = state.scanCallback(state.callbackContext, percent, state.progressShare, state.progressExtra,
                                            state.doneSectors, total, state.foundCount, 0);
  return state.callbackResult;
}

// result_ starts at one sector, so a scan that reads nothing sizes the file as the hit sector
// alone; blockOffset_ starts there too, because the first block follows the hit sector.
BlockScan::BlockScan(CarveState& state, const uint8_t* hit, size_t hitLength, uint64_t limit, BoundaryRule rule,
                     TypeCode ownType)
    : state_(state),
      hit_(hit),
      hitBytes_(hit == nullptr ? 0 : std::min<size_t>(hitLength, state.sectorSize)),
      rule_(rule),
      ownType_(ownType),
      sectorSize_(state.sectorSize),
      result_(state.sectorSize),
      blockOffset_(state.sectorSize) {
  const bool usableSectorSize =
      sectorSize_ >= CarveState::kMinSectorSize && sectorSize_ <= CarveState::kMaxSectorSize;
  // The hit sector counts towards the limit.
  const uint64_t limitSectors = usableSectorSize ? limit / sectorSize_ : 0;
  // Example: an 8 MiB limit with 512-byte sectors allows 16384 sectors, so 16383 remain after the
  // hit. A sector size outside the allowed range leaves 0, and Next then returns false at once.
  remaining_ = limitSectors > 0 ? limitSectors - 1 : 0;
  if (remaining_ > 0) state_.EnsureReadBuffer();
}

// Both sources are copied with memmove, because the previous block's tail can overlap the lookback
// area it is copied into.
void BlockScan::CarryOver() {
  uint8_t* blockStart = state_.readBuffer.data() + CarveState::kReadBufferLookback;
  const uint8_t* previous = nullptr;
  size_t previousBytes = 0;
  if (haveBlock_) {
    previous = blockStart;
    previousBytes = size_t{blockSectors_} * sectorSize_;
  } else if (hitBytes_ == sectorSize_) {
    // The hit sector lies right before the first block.
    previous = hit_;
    // A hit sector is carried over only when it is whole; a shorter one contributes no lookback
    // bytes.
    previousBytes = hitBytes_;
  }
  const size_t carried = std::min(CarveState::kReadBufferLookback, previousBytes);
  if (carried > 0) std::memmove(blockStart - carried, previous + previousBytes - carried, carried);
  window_.bytes = blockStart - carried;
  window_.first = blockOffset_ - carried;
}

bool BlockScan::Next() {
  boundary_.reset();
  if (readFailed_ || stopped_ || remaining_ == 0 || state_.reader == nullptr) return false;
  // The + 1 skips the hit sector, and readSoFar_ counts only the sectors of blocks that Continue
  // has accepted.
  const uint64_t firstSector = state_.startSector + 1 + readSoFar_;
  uint64_t sectors = std::min<uint64_t>(CarveState::kReadBufferBytes / sectorSize_, remaining_);
  // A run that reaches past the target's end would be refused whole: read
  // up to the last whole sector instead.
  sectors = std::min(sectors, state_.BytesToTargetEnd(firstSector) / sectorSize_);
  if (sectors == 0) return false;

  // CarryOver must run before the read, because the read overwrites the previous block at
  // blockStart.
  CarryOver();
  uint8_t* blockStart = state_.readBuffer.data() + CarveState::kReadBufferLookback;
  uint32_t got = 0;
  const int status =
      state_.reader->ReadSectors(blockStart, static_cast<uint32_t>(sectors), firstSector, sectorSize_, got);
  if (got == 0) {
    readFailed_ = true;
    return false;
  }
  // Sectors that did arrive before a failure still count; the scan ends after them.
  if (status != kSuccess || got < sectors) readFailed_ = true;

  state_.doneSectors += got;
  // On a stop, result_ stays at the end of the last accepted block, and stopped_ makes every later
  // Next return false.
  if (ReportScanProgress(state_) != 0) {
    stopped_ = true;
    return false;
  }

  blockSectors_ = got;
  haveBlock_ = true;
  window_.blockOffset = blockOffset_;
  window_.end = blockOffset_ + uint64_t{got} * sectorSize_;
  window_.sectorSize = sectorSize_;
  // FindBoundary advances state_.currentSector once per sector it checks and stops at the first
  // boundary, so sectors after a boundary are not counted.
  FindBoundary(blockStart, got);
  return true;
}

void BlockScan::FindBoundary(const uint8_t* block, uint32_t sectors) {
  for (uint32_t i = 0; i < sectors; ++i) {
    ++state_.currentSector;
    const uint8_t* sector = block + size_t{i} * sectorSize_;
    const TypeCode type = DetectFileType(state_, sector, sectorSize_);
    const bool startsFile =
        type != TypeCode::kNoMatch && !(rule_ == BoundaryRule::kAnyButOwn && type == ownType_);
    // A sector that starts a recognised file, or a metadata sector, ends the carved file at that
    // sector's first byte.
    if (startsFile || IsMetadataSector(sector, sectorSize_)) {
      boundary_ = blockOffset_ + uint64_t{i} * sectorSize_;
      result_ = *boundary_;
      return;
    }
  }
}

// Returns false when no block was read or the block held a boundary; in that case result_ is
// already the boundary.
bool BlockScan::Continue() {
  if (!haveBlock_ || boundary_.has_value()) return false;
  const uint64_t bytes = uint64_t{blockSectors_} * sectorSize_;
  result_ = blockOffset_ + bytes;
  blockOffset_ += bytes;
  // This cannot wrap, because Next never reads more than remaining_ sectors.
  remaining_ -= blockSectors_;
  readSoFar_ += blockSectors_;
  return !readFailed_;
}

}  // namespace pictorix
