/*
 * Implements CarvedFileBytes, and LengthByStructure, which builds one over a hit and runs a
 * structure walk on it. Reads come from the hit's own bytes first, then from one window of whole
 * sectors that Load refills on each miss. Load also moves the scan's done-sector count and asks
 * the progress callback. A non-zero answer sets stopped_, so every later Get fails.
 */
#include "carve/CarvedFileBytes.h"

#include <algorithm>

#include "carve/BlockScan.h"
#include "carve/FileTypeDetection.h"
#include "carve/MetadataSector.h"
#include "carve/StructureWalks.h"
#include "platform/Status.h"

namespace pictorix {

CarvedFileBytes::CarvedFileBytes(CarveState& state, const uint8_t* hit, size_t hitLength, uint64_t limit)
    : state_(state),
      hit_(hit),
      hitBytes_(hit == nullptr ? 0 : std::min<size_t>(hitLength, state.sectorSize)),
      sectorSize_(state.sectorSize),
      doneBefore_(state.doneSectors) {
  if (sectorSize_ < CarveState::kMinSectorSize || sectorSize_ > CarveState::kMaxSectorSize) {
    size_ = hitBytes_;
    return;
  }
  const uint64_t toTargetEnd = state.BytesToTargetEnd(state.startSector);
  // Both bounds round down to whole sectors: a limit of 10000 with 4096-byte sectors gives 8192.
  // The max below keeps the hit's bytes readable even when the rounding gives less.
  size_ = std::min(limit / sectorSize_ * sectorSize_, toTargetEnd / sectorSize_ * sectorSize_);
  size_ = std::max<uint64_t>(size_, hitBytes_);
}

bool CarvedFileBytes::Load(uint64_t offset, size_t count) {
  const uint64_t firstSector = offset / sectorSize_;
  // Whole sectors from the one that holds `offset`, a full window where the
  // file allows it, so that a walk moving forward reads each sector once.
  const uint64_t wanted = std::max<uint64_t>(offset + count, firstSector * sectorSize_ + kWindowBytes);
  const uint64_t last = std::min(wanted, size_);
  const uint64_t endSector = (last + sectorSize_ - 1) / sectorSize_;
  // Example: offset 5000, count 100, 512-byte sectors: firstSector 9, wanted 4608 + 65536 = 70144.
  // With Size() at least that, endSector is 137 and the window holds the 128 sectors 9 to 136.
  const auto sectors = static_cast<uint32_t>(endSector - firstSector);
  // A buffer of its own: the type tests of StartsOtherFile use the state's.
  window_ = nullptr;
  if (state_.reader == nullptr) return false;
  buffer_.resize(size_t{sectors} * sectorSize_);
  uint32_t got = 0;
  const int status =
      state_.reader->ReadSectors(buffer_.data(), sectors, state_.startSector + firstSector, sectorSize_, got);
  if (status != kSuccess || got != sectors) return false;
  window_ = buffer_.data();
  windowFirst_ = firstSector * sectorSize_;
  windowEnd_ = endSector * sectorSize_;
  // Sector 0 of the file is the hit itself, so endSector - 1 further sectors count as done. The
  // max keeps the count from moving back when a walk reads an earlier window again.
  state_.doneSectors = std::max(state_.doneSectors, doneBefore_ + endSector - 1);
  if (ReportScanProgress(state_) != 0) {
    stopped_ = true;
    window_ = nullptr;
    return false;
  }
  return true;
}

const uint8_t* CarvedFileBytes::Get(uint64_t offset, size_t count) {
  // offset > size_ is tested first so that size_ - offset cannot wrap.
  if (stopped_ || count > kWindowBytes || offset > size_ || size_ - offset < count) return nullptr;
  if (offset + count <= hitBytes_) return hit_ + offset;
  const bool inWindow = window_ != nullptr && offset >= windowFirst_ && offset + count <= windowEnd_;
  if (!inWindow && !Load(offset, count)) return nullptr;
  return window_ + (offset - windowFirst_);
}

const uint8_t* CarvedFileBytes::Span(uint64_t offset, size_t& available) {
  available = 0;
  if (offset < hitBytes_) {
    available = hitBytes_ - static_cast<size_t>(offset);
    return hit_ + offset;
  }
  const uint8_t* bytes = Get(offset, 1);
  if (bytes == nullptr) return nullptr;
  // From a window, available runs to the window's end or the file's end, whichever comes first.
  available = static_cast<size_t>(std::min(windowEnd_, size_) - offset);
  return bytes;
}

bool CarvedFileBytes::StartsOtherFile(uint64_t offset) {
  const uint8_t* sector = Get(offset, sectorSize_);
  if (sector == nullptr) return false;
  // Set because type tests such as the compound-document one read the sectors that follow
  // currentSector.
  state_.currentSector = state_.startSector + offset / sectorSize_;
  return DetectFileType(state_, sector, sectorSize_) != TypeCode::kNoMatch || IsMetadataSector(sector, sectorSize_);
}

WalkResult CarvedFileBytes::Finish(WalkOutcome outcome, uint64_t end) const {
  if (stopped_) return {WalkOutcome::kStopped, std::max<uint64_t>(end, sectorSize_)};
  return {outcome, end};
}

std::optional<uint64_t> LengthByStructure(CarveState& state, const uint8_t* buffer, size_t length, uint64_t limit,
                                          StructureWalk walk) {
  if (buffer == nullptr || state.sectorSize < CarveState::kMinSectorSize ||
      state.sectorSize > CarveState::kMaxSectorSize) {
    return std::nullopt;
  }
  const uint64_t doneBefore = state.doneSectors;
  CarvedFileBytes bytes(state, buffer, length, limit);
  const WalkResult result = walk(bytes);
  // An undecided walk undoes the progress its reads added, so the format's reading-on rule starts
  // from the same count.
  if (result.outcome == WalkOutcome::kUndecided) {
    state.doneSectors = doneBefore;
    return std::nullopt;
  }
  return result.end;
}

}  // namespace pictorix
