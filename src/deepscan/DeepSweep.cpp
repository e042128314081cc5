// The deep scan's sweep over the unallocated sectors, read top to bottom:
// read a block (zeros where the target could not give it), dispatch its
// sectors to the engine that takes each one (a FILE record to the deep NTFS
// engine, FAT directory data to the deep FAT engine, anything else to the
// carver), keep time and checkpoints, report progress. Then the second look
// at the stretches passed over, and the saved position.
#include <algorithm>
#include <exception>
#include <new>

#include "deepscan/CProfessionalRecovery.h"
#include "deepscan/UnreadableSectorLog.h"
#include "engine/StoreBackedEngine.h"
#include "fat/format/FatDirectorySector.h"
#include "platform/Clock.h"
#include "platform/DriveMap.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix {
namespace {

constexpr size_t kReadBytes = 65536;
constexpr size_t kRecordReadBytes = 8192;
constexpr uint64_t kEstimateIntervalMs = 5000;
// The sweep's percent runs from 10 (the quick phase before it) to 110, which
// the progress displays clip.
constexpr int kSweepFirstPercent = 10;
constexpr int kRevisitPercent = 99;

// The sectors of one read that an engine failed on are passed over.
void TraceDispatchFault(uint64_t firstSector, uint64_t count, const std::exception& error) {
  Trace("deep scan", [&] {
    return "sectors " + std::to_string(firstSector) + " to " + std::to_string(firstSector + count - 1) +
           " passed over: " + error.what();
  });
}

}  // namespace

int CProfessionalRecovery::Sweep(SweepPosition& position, uint64_t startTick) {
  const uint32_t bps = bytesPerSector_;
  const uint64_t perRead = std::max<uint64_t>(kReadBytes / bps, 1);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[perRead * bps]);
  if (!buffer) return kErrorNotEnoughMemory;
  SweepClock clock{startTick, startTick, TickCountMs(), -1};
  do {
    while (position.offset < position.rangeLength) {
      const uint64_t remaining = position.rangeLength - position.offset;
      const BlockRead block = ReadBlock(position, buffer.get(), perRead);
      // Gone: the scan ends here, failed, and can be continued.
      if (block.status == kErrorDeviceNotConnected) return block.status;

      const uint64_t first = partitionStart_ + position.rangeStart + position.offset;
      Dispatched dispatched;
      if (block.read > 0) {
        dispatched = DispatchGuarded(buffer.get(), size_t{block.read} * bps, first, position.done, clock.secondsLeft);
      }
      // Sectors past the target's end are passed over with the read.
      const uint64_t step = block.count - block.read + dispatched.consumed;
      position.offset += step;
      position.done += std::min(step, remaining);
      if (dispatched.status != kSuccess) return dispatched.status;

      KeepTime(position, clock);
      if (scanCallback_ != nullptr) {
        const uint64_t total = totalSweep_ == 0 ? 1 : totalSweep_;
        const int percent =
            static_cast<int>(std::min<uint64_t>(position.done, total) * 100 / total) + kSweepFirstPercent;
        const int answer = ReportSweepProgress(percent, clock.secondsLeft, position.done);
        if (answer != 0) return answer;
      }
      if (block.status == kStatusPastEnd && block.read == 0) break;  // the target ended early
    }
  } while (NextRange(position, false));
  return kSuccess;
}

CProfessionalRecovery::BlockRead CProfessionalRecovery::ReadBlock(const SweepPosition& position, uint8_t* buffer,
                                                                  uint64_t perRead) {
  const uint32_t bps = bytesPerSector_;
  BlockRead block;
  block.count = static_cast<uint32_t>(std::min(perRead, position.rangeLength - position.offset));
  const uint64_t first = partitionStart_ + position.rangeStart + position.offset;
  block.status = source_.ReadSectors(buffer, block.count, first, bps, block.read);
  if (block.status != kSuccess && block.status != kStatusPastEnd && block.status != kErrorDeviceNotConnected) {
    // The target gave fewer bytes than its size promised: zeros for the rest.
    std::fill(buffer + size_t{block.read} * bps, buffer + size_t{block.count} * bps, uint8_t{0});
    block.read = block.count;
  }
  return block;
}

CProfessionalRecovery::Dispatched CProfessionalRecovery::DispatchGuarded(const uint8_t* buffer, size_t bytes,
                                                                         uint64_t firstSector, uint64_t done,
                                                                         int secondsLeft) {
  try {
    return DispatchSectors(buffer, bytes, firstSector, done, secondsLeft);
  } catch (const std::exception& error) {
    // One bad buffer never ends the scan.
    TraceDispatchFault(firstSector, bytes / bytesPerSector_, error);
    return Dispatched{bytes / bytesPerSector_, kSuccess};
  }
}

CProfessionalRecovery::Dispatched CProfessionalRecovery::DispatchSectors(const uint8_t* buffer, size_t bytes,
                                                                         uint64_t firstSector, uint64_t done,
                                                                         int secondsLeft) {
  const uint32_t bps = bytesPerSector_;
  const uint64_t sectors = bytes / bps;
  // A FILE record is 1 KiB on 512-byte sectors, else one sector.
  const size_t recordSize = bps <= 512 ? size_t{2} * bps : bps;
  uint64_t found = ShownCount();
  uint64_t position = 0;
  while (position < sectors) {
    const uint8_t* sector = buffer + position * bps;
    const uint64_t absolute = firstSector + position;
    const size_t left = bytes - position * bps;
    uint64_t step = 1;
    // exFAT entry sets are looked for beside the others: the sector still
    // goes on to the engine or carver that takes it.
    if (CProfessionalExfatRecovery::MayHoldEntrySet(sector, bps)) deepExfat_.TakeSector(sector, left, absolute);
    if (CProfessionalNtfsRecovery::IsFileRecord(sector, std::min(left, recordSize))) {
      TakeFileRecord(sector, left, recordSize, absolute);
    } else if (IsDirectoryStartSector(sector, bps)) {
      deepFat_.TakeDirectoryStart(sector, absolute);
    } else if (IsDirectorySector(sector, bps)) {
      deepFat_.TakeDirectorySector(sector, absolute);
    } else {
      CarveHitContext hit;
      hit.hitSector = absolute;
      hit.reader = &source_;
      hit.sectorSize = bps;
      hit.doneSectors = done + position;
      hit.totalSectors = totalSweep_;
      hit.remainingSeconds = secondsLeft;
      // A sector where nothing is carved leaves the step at one sector.
      const int carved = carver_.CarveHit(sector, bps, hit, step, found);
      if (carved == kUserCancel) return {position, kUserCancel};
      if (carved == kSuccess && quickData_ && quickData_->Covers(absolute)) {
        // A copy of a file the quick scan found by name: listed once, counted once.
        ++carvedCopies_;
        --found;
      }
    }
    position += step == 0 ? 1 : step;
  }
  return {position, kSuccess};
}

void CProfessionalRecovery::TakeFileRecord(const uint8_t* sector, size_t left, size_t recordSize, uint64_t absolute) {
  const uint32_t bps = bytesPerSector_;
  const uint8_t* record = sector;
  size_t recordBytes = left;
  if (left < recordSize) {
    // The record runs past this read: read it whole.
    if (!recordBuffer_) recordBuffer_.reset(new uint8_t[kRecordReadBytes]);
    uint32_t got = 0;
    source_.ReadSectors(recordBuffer_.get(), static_cast<uint32_t>(kRecordReadBytes / bps), absolute, bps, got);
    record = recordBuffer_.get();
    recordBytes = size_t{got} * bps;
  }
  if (recordBytes >= recordSize) deepNtfs_.ProcessCandidate(record, recordBytes, absolute);
}

void CProfessionalRecovery::KeepTime(const SweepPosition& position, SweepClock& clock) {
  const uint32_t bps = bytesPerSector_;
  const uint64_t now = TickCountMs();
  if (now - clock.lastEstimate >= kEstimateIntervalMs) {
    const uint64_t elapsed = (now - clock.startTick) / 1000;
    uint64_t speed = elapsed == 0 ? 0 : position.done * bps / elapsed;
    if (speed == 0) speed = 1;
    const uint64_t left = (totalSweep_ > position.done ? totalSweep_ - position.done : 0) * bps / speed;
    clock.secondsLeft = left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
    clock.lastEstimate = now;
  }
  if (now - clock.lastCheckpoint >= checkpointMs_) {
    Checkpoint(position);
    clock.lastCheckpoint = now;
  }
}

int CProfessionalRecovery::ReportSweepProgress(int percent, int secondsLeft, uint64_t done) {
  if (scanCallback_ == nullptr) return 0;
  return scanCallback_(callbackContext_, percent, kSweepShare, secondsLeft, done, totalSweep_, ShownCount(), 0);
}

int CProfessionalRecovery::RevisitPassedOver(SweepPosition& position) {
  if (scanScope_ == nullptr || scanScope_->Skipped().Empty()) return kSuccess;
  scanScope_->SetSkipLongStretches(false);
  const uint32_t bps = bytesPerSector_;
  const uint64_t perRead = std::max<uint64_t>(kReadBytes / bps, 1);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[perRead * bps]);
  if (!buffer) return kErrorNotEnoughMemory;
  for (const ByteRange& range : scanScope_->Skipped().List()) {
    const uint64_t end = (range.End() + bps - 1) / bps;
    for (uint64_t first = range.offset / bps; first < end;) {
      const uint32_t count = static_cast<uint32_t>(std::min(perRead, end - first));
      uint32_t read = 0;
      const int status = source_.ReadSectorsUncached(buffer.get(), count, first, bps, read);
      if (status == kErrorDeviceNotConnected) return status;
      if (status != kSuccess) break;  // past the end of a target that shrank
      // Every sector is looked at again: a file carved on past the read
      // does not move the next one.
      const Dispatched dispatched = DispatchGuarded(buffer.get(), size_t{count} * bps, first, position.done, -1);
      if (dispatched.status != kSuccess) return dispatched.status;
      scanScope_->Skipped().Remove(first * bps, uint64_t{count} * bps);
      first += count;
      const int answer = ReportSweepProgress(kRevisitPercent, -1, position.done);
      if (answer != 0) return answer;
    }
    scanScope_->Skipped().Remove(range.offset, range.length);
  }
  return kSuccess;
}

void CProfessionalRecovery::Checkpoint(const SweepPosition& position) {
  // The logs first: the saved position must never be ahead of what is on
  // disk, so while a log cannot be written the position saved before stays.
  int status = kSuccess;
  const auto keep = [&status](int flushed) {
    if (status == kSuccess) status = flushed;
  };
  if (auto* quick = dynamic_cast<StoreBackedEngine*>(quick_.get())) keep(quick->FlushLog());
  keep(carver_.FlushLog());
  keep(deepFat_.FlushLog());
  keep(deepNtfs_.FlushLog());
  keep(deepExfat_.Checkpoint());
  if (status != kSuccess) {
    Trace("deep scan", [&] {
      return "checkpoint at swept sector " + std::to_string(position.done) +
             " not saved: a scan log could not be written (" + StatusText(status) + ")";
    });
    return;
  }
  SaveResume(position);
}

void CProfessionalRecovery::SaveResume(const SweepPosition& position) {
  if (scanScope_ != nullptr) KeepUnreadable(*scanScope_);
  const std::string target = imagePath_.empty() ? DrivePathFromNumber(driveNumber_) : imagePath_;
  int status = SaveUnreadableSectors(ScanHistory::Instance().GetJobFolder(), target, unreadable_, passedOver_);
  if (status != kSuccess && status != kErrorFileNotFound) {  // not found: an empty list had nothing to remove
    Trace("deep scan", [&] { return "the list of unreadable sectors was not saved: " + StatusText(status); });
  }
  SweepPosition saved = position;
  saved.found = GetRecordCount();
  ScanHistory& history = ScanHistory::Instance();
  status = history.RecordResume(driveNumber_, partitionStart_, totalSectors_, saved.ToResume(), history.GetJobFolder(),
                                imagePath_);
  if (status != kSuccess) {
    Trace("deep scan", [&] { return "the scan's position was not saved: " + StatusText(status); });
  }
}

}  // namespace pictorix
