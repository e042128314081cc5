/*
 * Copies a source's sector range into an image through a SectorSource, tracking in byte ranges
 * what is still to read and what failed. OpenSource validates the range and either resumes into
 * the existing .part file, when a matching map exists, or creates the image and marks the whole
 * copy pending. Copy walks the pending list in two passes, CopyRange reads and writes block by
 * block, and Finish writes or removes the map and renames the .part file. RunSource chains these
 * steps and closes every file.
 */
#include "disk/DiskImageCopier.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>

#include "disk/SalvageScope.h"
#include "platform/Clock.h"
#include "platform/DriveMap.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"
#include "platform/Trace.h"

namespace pictorix {
namespace {

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int DiskImageCopier::Open(int driveNumber, uint64_t startSector, uint64_t sectorCount,
                          const std::string& imagePath, ImageCopyProgress callback, void* context) {
  const std::string path = DrivePathFromNumber(driveNumber);
  if (path.empty()) return kErrorFileNotFound;
  return OpenSource(path, startSector, sectorCount, imagePath, callback, context);
}

// A change of source, start, count or sector size changes the heading, so a map left by a
// different copy is never reused.
std::string DiskImageCopier::MapHeading() const {
  return "Copy of " + sourcePath_ + " from sector " + std::to_string(startSector_) + ", " +
         std::to_string(sectorCount_) + " sectors of " + std::to_string(sectorSize_) + " bytes";
}

int DiskImageCopier::OpenSource(const std::string& sourcePath, uint64_t startSector, uint64_t sectorCount,
                                const std::string& imagePath, ImageCopyProgress callback, void* context) {
  Close();
  sourcePath_ = sourcePath;
  imagePath_ = imagePath;
  startSector_ = startSector;
  sectorCount_ = sectorCount;
  callback_ = callback;
  context_ = context;
  sectorSize_ = 512;
  pending_.Clear();
  unreadable_.Clear();
  retrying_ = false;

  int status = source_.Open(sourcePath, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  status = source_.GetLogicalSectorSize(sectorSize_);
  if (status != kSuccess) return status;
  uint64_t bytes = 0;
  status = source_.GetSize(bytes);
  if (status != kSuccess) return status;
  // When the reported size holds no whole sector, the count comes from the geometry, for example
  // 1000 × 255 × 63 = 16,065,000 sectors.
  uint64_t driveSectors = bytes / sectorSize_;
  if (driveSectors == 0) {
    DriveGeometry geometry;
    if (source_.GetGeometry(geometry) == kSuccess) {
      driveSectors = geometry.cylinders * geometry.tracksPerCylinder * geometry.sectorsPerTrack;
    }
  }
  if (startSector_ > driveSectors) return kErrorInvalidParameter;
  // A count of 0 means "to the end of the drive" from the start sector; a
  // count past the end would copy bytes the drive does not have.
  if (sectorCount_ == 0) sectorCount_ = driveSectors - startSector_;
  // With 1000 drive sectors and start 900, a count of 0 becomes 100 and a count of 101 is refused.
  if (sectorCount_ > driveSectors - startSector_) return kErrorInvalidParameter;
  status = source_.IsBlockDevice() ? reader_.OpenDevicePath(sourcePath) : reader_.OpenImageFile(sourcePath);
  if (status != kSuccess) return status;

  uint64_t sourceId = 0, imageDevice = 0;
  source_.GetDeviceId(sourceId);
  const uint64_t totalBytes = sectorCount_ * sectorSize_;
  // An earlier copy of the same range with a map: read only what it lists.
  ByteRanges unreadable, untried;
  uint64_t covered = 0;
  const std::string mapText = ReadSmallFile(MapPathOf(imagePath));
  // Resumes only when the map begins with this copy's exact heading, parses cleanly and covers
  // exactly the copy's byte count; any mismatch starts over.
  const bool sameCopy = mapText.rfind("# " + MapHeading() + "\n", 0) == 0 &&
                        ByteRanges::FromMapText(mapText, unreadable, covered, &untried) && covered == totalBytes;
  const std::string part = PartPathOf(imagePath);
  // A finished image from an earlier run is moved back to its .part name so it is patched rather
  // than rewritten; a device destination is not renamed.
  if (sameCopy && PathExists(imagePath) && !IsBlockDevicePath(imagePath)) RenameFile(imagePath, part);
  if (sameCopy && PathExists(part)) {
    status = image_.Open(part, FileMode::kReadWriteExisting);
    if (status != kSuccess) return status;
    uint64_t imageBytes = 0;
    // The part file must already have the copy's full size; otherwise retrying_ stays false and
    // the branch below recreates the image.
    if (image_.GetSize(imageBytes) == kSuccess && imageBytes == totalBytes) {
      retrying_ = true;
      pending_.AddAll(unreadable);
      pending_.AddAll(untried);
    }
  }
  if (!retrying_) {
    // The image is created or emptied: an older, longer image must not keep
    // a tail of sectors that do not belong to this copy. A device as the
    // destination is written in place.
    const bool toDevice = IsBlockDevicePath(imagePath);
    status = image_.Open(toDevice ? imagePath : part, FileMode::kWriteCreateTruncate);
    if (status != kSuccess) return status;
    pending_.Add(0, totalBytes);
  }
  if (image_.IsBlockDevice() && image_.GetDeviceId(imageDevice) == kSuccess && imageDevice == sourceId) {
    return kErrorInvalidParameter;  // never write onto the disk being copied
  }
  return kSuccess;
}

int DiskImageCopier::Run(int driveNumber, uint64_t startSector, uint64_t sectorCount, const std::string& imagePath,
                         ImageCopyProgress callback, void* context) {
  const std::string path = DrivePathFromNumber(driveNumber);
  if (path.empty()) return kErrorFileNotFound;
  return RunSource(path, startSector, sectorCount, imagePath, callback, context);
}

int DiskImageCopier::RunSource(const std::string& sourcePath, uint64_t startSector, uint64_t sectorCount,
                               const std::string& imagePath, ImageCopyProgress callback, void* context) {
  int status = OpenSource(sourcePath, startSector, sectorCount, imagePath, callback, context);
  // Copy's result goes through Finish even after a failure or a cancel, so the map records what is
  // still missing.
  if (status == kSuccess) status = Finish(Copy());
  Close();
  return status;
}

int DiskImageCopier::Copy() {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kBlockSize]);
  if (!buffer) return kErrorNotEnoughMemory;
  startTime_ = TickCountMs();
  lastEstimate_ = startTime_;
  secondsLeft_ = -1;
  // Progress counts only what this run must read, so a retry of 10 sectors reports against 10
  // sectors, not the whole range.
  toRead_ = pending_.TotalBytes();
  done_ = 0;
  SalvageScope scope;
  // The scope reports byte positions on the source; base turns them into offsets within the copy.
  const uint64_t base = startSector_ * sectorSize_;
  const uint64_t totalBytes = sectorCount_ * sectorSize_;
  // What the scope learnt, in bytes of the copy: unreadable sectors, and
  // stretches passed over that are still to read.
  auto absorb = [&] {
    auto inCopy = [&](const ByteRange& range, ByteRanges& into) {
      const uint64_t begin = std::max(range.offset, base);
      const uint64_t end = std::min(range.End(), base + totalBytes);
      // Example: with base 1,048,576 and a copy of 4096 bytes, the scope range [1,048,000,
      // 1,049,088) is added as [0, 512).
      if (end > begin) into.Add(begin - base, end - begin);
    };
    for (const ByteRange& bad : scope.Unreadable().List()) inCopy(bad, unreadable_);
    for (const ByteRange& skipped : scope.Skipped().List()) inCopy(skipped, pending_);
    scope.Skipped().Clear();
  };
  // A first copy passes over long bad stretches and comes back to them at
  // the end; a second run already knows where they are and reads them
  // sector by sector past the cache.
  scope.SetSkipLongStretches(!retrying_);
  // Pass 0 may pass over long bad stretches, which absorb puts back into pending_. Pass 1 reads
  // what is still pending, uncached and without skipping, so those stretches get their
  // sector-by-sector try.
  for (int pass = 0; pass < 2; ++pass) {
    for (const ByteRange& range : pending_.List()) {
      // The range is read again, so its old unreadable marks are dropped; absorb re-adds any that
      // the scope reports.
      unreadable_.Remove(range.offset, range.length);
      const int status = CopyRange(range.offset, range.length, retrying_ || pass > 0, buffer.get());
      absorb();
      if (status != kSuccess) return status;
    }
    scope.SetSkipLongStretches(false);
  }
  return kSuccess;
}

int DiskImageCopier::CopyRange(uint64_t offset, uint64_t length, bool uncached, uint8_t* buffer) {
  const uint64_t totalBytes = sectorCount_ * sectorSize_;
  const uint64_t end = std::min(offset + length, totalBytes);
  // Rounds the offset down to a sector and rounds the last sector up. Example: with 512-byte
  // sectors, offset 1000 and length 100, the offset becomes 512 and count is (1100 - 512 + 511) /
  // 512 = 2.
  offset = offset / sectorSize_ * sectorSize_;
  while (offset < end) {
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, end - offset + sectorSize_ - 1) /
                                                 sectorSize_);
    const uint64_t first = startSector_ + offset / sectorSize_;
    uint32_t read = 0;
    const int status = uncached ? reader_.ReadSectorsUncached(buffer, count, first, sectorSize_, read)
                                : reader_.ReadSectors(buffer, count, first, sectorSize_, read);
    const size_t bytes = size_t{count} * sectorSize_;
    if (status != kSuccess) {
      // Gone, or ended early: what was read is kept, the rest stays to do.
      if (read > 0 && image_.WriteAt(offset, buffer, size_t{read} * sectorSize_) == kSuccess) {
        // Only the sectors actually read leave pending_; the rest of the block stays listed for a
        // later run.
        pending_.Remove(offset, uint64_t{read} * sectorSize_);
      }
      // Any read error other than a disconnect is returned as a read fault, which ends this run.
      return status == kErrorDeviceNotConnected ? status : kErrorReadFault;
    }
    const int writeStatus = image_.WriteAt(offset, buffer, bytes);
    if (writeStatus != kSuccess) {
      NoteFailure("image", writeStatus, "writing " + std::to_string(bytes) + " bytes at byte " +
                                            std::to_string(offset) + " of the image");
      return writeStatus;
    }
    pending_.Remove(offset, bytes);
    offset += bytes;
    done_ += bytes;
    const int answer = Report();
    if (answer != 0) return answer;
  }
  return kSuccess;
}

int DiskImageCopier::Report() {
  const uint64_t now = TickCountMs();
  // The estimate is refreshed at most every 5 s. Example: 300 MB done in 60 s gives 5 MB/s; with
  // 900 MB to read, (900 - 300) / 5 = 120 s are left.
  if (now - lastEstimate_ >= kEstimateIntervalMs) {
    const uint64_t elapsed = (now - startTime_) / 1000;
    uint64_t rate = elapsed == 0 ? 0 : done_ / elapsed;
    // Under a second elapsed, or nothing read, gives a rate of 0, which is raised to 1 so the
    // division cannot fail.
    if (rate == 0) rate = 1;
    const uint64_t left = (toRead_ > done_ ? toRead_ - done_ : 0) / rate;
    secondsLeft_ = left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
    lastEstimate_ = now;
  }
  if (callback_ == nullptr) return 0;
  const uint64_t total = std::max<uint64_t>(toRead_, 1);
  // A toRead_ of 0 is treated as 1, so an empty copy reports 0% rather than dividing by zero.
  const int percent = static_cast<int>(std::min(done_, total) * 100 / total);
  return callback_(context_, percent, std::min(done_, toRead_) / sectorSize_, toRead_ / sectorSize_, secondsLeft_);
}

int DiskImageCopier::Finish(int status) {
  const std::string mapPath = MapPathOf(imagePath_);
  const std::string part = PartPathOf(imagePath_);
  const bool toDevice = image_.IsBlockDevice();
  if (status == kSuccess) status = image_.Flush();
  // Complete needs every pending byte tried; unreadable sectors alone do not make a copy
  // incomplete.
  const bool complete = status == kSuccess && pending_.Empty();
  if (complete && unreadable_.Empty()) {
    // A clean, full copy leaves no map, so a later run with the same paths starts afresh.
    if (PathExists(mapPath)) RemoveFile(mapPath);
  } else {
    // The map says what is still missing; without it a second run would start over.
    ByteRanges untried = pending_;
    ReplaceFileContents(mapPath, unreadable_.ToMapText(sectorCount_ * sectorSize_, MapHeading(), &untried));
  }
  image_.Close();
  if (complete && !toDevice) {
    const int renamed = RenameFile(part, imagePath_);
    if (renamed != kSuccess) return renamed;
  }
  return status;
}

void DiskImageCopier::Close() {
  source_.Close();
  reader_.Close();
  image_.Close();
}

}  // namespace pictorix
