#include "disk/SectorSource.h"

#include <algorithm>
#include <cstring>

#include "disk/BadSectorMemory.h"
#include "disk/SalvageScope.h"
#include "platform/DriveMap.h"
#include "platform/Status.h"
#include "platform/TargetPresence.h"
#include "platform/UncachedReader.h"

namespace pictorix {
namespace {

class FileReader final : public ByteReader {
 public:
  FileReader(PlatformFile file, std::string path, uint64_t bytes, uint32_t sectorSize)
      : file_(std::move(file)), path_(std::move(path)), bytes_(bytes), sectorSize_(sectorSize) {}
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    return file_.ReadAt(offset, buffer, length, got);
  }
  int ReadUncached(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    // Opened on the first retry: a healthy target never needs it.
    if (!uncached_.IsOpen() && uncached_.Open(path_, sectorSize_) != kSuccess) {
      return file_.ReadAt(offset, buffer, length, got);
    }
    return uncached_.ReadAt(offset, buffer, length, got);
  }
  int CheckPresent() override { return CheckTargetPresent(file_, path_, bytes_); }

 private:
  PlatformFile file_;
  std::string path_;
  uint64_t bytes_;
  uint32_t sectorSize_;
  UncachedReader uncached_;
};

class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    got = 0;
    if (offset >= bytes_.size()) return kSuccess;
    got = static_cast<size_t>(std::min<uint64_t>(length, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, got);
    return kSuccess;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// The target's key in the BadSectorMemory: the same disk reached through
// another path, or the same image through a symlink, shares it.
std::string KeyOf(const PlatformFile& file) {
  uint64_t device = 0;
  uint64_t node = 0;
  if (file.GetNodeId(device, node) != kSuccess) return {};
  return std::to_string(device) + ":" + std::to_string(node);
}

}  // namespace

int SectorSource::OpenPhysicalDrive(int driveNumber) {
  std::string path = DrivePathFromNumber(driveNumber);
  if (path.empty()) return kErrorFileNotFound;
  return OpenDevicePath(path);
}

int SectorSource::OpenDevicePath(const std::string& path) {
  PlatformFile file;
  int status = file.Open(path, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  uint32_t sectorSize = 512;
  status = file.GetLogicalSectorSize(sectorSize);
  if (status != kSuccess) return status;
  uint64_t bytes = 0;
  uint64_t total = 0;
  if (file.GetSize(bytes) == kSuccess) total = bytes / sectorSize;
  if (total == 0) {
    // No length: size the drive from its geometry.
    DriveGeometry geometry;
    if (file.GetGeometry(geometry) == kSuccess) {
      total = geometry.cylinders * geometry.tracksPerCylinder * geometry.sectorsPerTrack;
    }
  }
  file.AdviseSequential();
  std::string key = KeyOf(file);
  Attach(std::make_unique<FileReader>(std::move(file), path, bytes, sectorSize), total, sectorSize, std::move(key));
  return kSuccess;
}

int SectorSource::OpenImageFile(const std::string& path) {
  PlatformFile file;
  int status = file.Open(path, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  uint64_t bytes = 0;
  status = file.GetSize(bytes);
  if (status != kSuccess) return status;
  // A disk read as an image keeps 512-byte addressing, but its sectors fail
  // (and are read past the cache) in the disk's own size.
  uint32_t unit = 512;
  if (file.IsBlockDevice() && (file.GetLogicalSectorSize(unit) != kSuccess || unit % 512 != 0)) unit = 512;
  file.AdviseSequential();
  std::string key = KeyOf(file);
  Attach(std::make_unique<FileReader>(std::move(file), path, bytes, unit), bytes / 512, 512, std::move(key));
  salvageUnit_ = unit;
  return kSuccess;
}

void SectorSource::OpenMemory(std::vector<uint8_t> bytes) {
  uint64_t total = bytes.size() / 512;
  Attach(std::make_unique<MemoryReader>(std::move(bytes)), total, 512);
}

void SectorSource::Attach(std::unique_ptr<ByteReader> reader, uint64_t totalSectors, uint32_t nativeSectorSize,
                          std::string memoryKey) {
  reader_ = std::move(reader);
  unreadable_.Clear();
  totalSectors_ = totalSectors;
  nativeSectorSize_ = nativeSectorSize == 0 ? 512 : nativeSectorSize;
  salvageUnit_ = nativeSectorSize_;
  memoryKey_ = std::move(memoryKey);
}

void SectorSource::Close() {
  reader_.reset();
  unreadable_.Clear();
  totalSectors_ = 0;
  nativeSectorSize_ = 512;
  salvageUnit_ = 512;
  memoryKey_.clear();
}

int SectorSource::ReadSectors(void* buffer, uint32_t count, uint64_t start, uint32_t sectorSize,
                              uint32_t& sectorsRead) {
  return ReadRun(buffer, count, start, sectorSize, true, sectorsRead);
}

int SectorSource::ReadSectorsUncached(void* buffer, uint32_t count, uint64_t start, uint32_t sectorSize,
                                      uint32_t& sectorsRead) {
  return ReadRun(buffer, count, start, sectorSize, false, sectorsRead);
}

int SectorSource::ReadRun(void* buffer, uint32_t count, uint64_t start, uint32_t sectorSize, bool cached,
                          uint32_t& sectorsRead) {
  sectorsRead = 0;
  if (reader_ == nullptr) return kErrorInvalidHandle;
  if (buffer == nullptr || sectorSize == 0) return kErrorInvalidParameter;
  // The run must end at or before the target's end. The target's size is
  // counted in its own sectors and the run in the caller's, so compare bytes;
  // reading up to and including the last byte is allowed.
  const uint64_t targetBytes = totalSectors_ * nativeSectorSize_;
  if (start > targetBytes / sectorSize) return kStatusPastEnd;
  const uint64_t offset = start * uint64_t{sectorSize};
  const uint64_t wanted = uint64_t{count} * sectorSize;
  if (wanted > targetBytes - offset) return kStatusPastEnd;
  return Read(static_cast<uint8_t*>(buffer), offset, wanted, sectorSize, cached, sectorsRead);
}

int SectorSource::Read(uint8_t* out, uint64_t offset, uint64_t wanted, uint32_t sectorSize, bool cached,
                       uint32_t& sectorsRead) {
  if (SalvageScope* scope = SalvageScope::Current()) scope->NoteSectorSize(salvageUnit_);
  uint64_t done = 0;
  int status = kSuccess;
  // A run near a sector known to be unreadable goes past the cache: a cached
  // read would fetch the whole failing page around it again.
  if (cached && !KnownUnreadable(offset, wanted)) {
    while (done < wanted) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kMaxReadPerCall, wanted - done));
      size_t got = 0;
      status = reader_->ReadAt(offset + done, out + done, chunk, got);
      done += got;
      if (status != kSuccess || got == 0) break;
    }
    if (done >= wanted) {
      sectorsRead = static_cast<uint32_t>(wanted / sectorSize);
      return kSuccess;
    }
    if (IsDeviceGoneStatus(status) || reader_->CheckPresent() != kSuccess) {
      sectorsRead = static_cast<uint32_t>(done / sectorSize);
      return kErrorDeviceNotConnected;
    }
    if (status == kSuccess) {
      // The target ended early without an error.
      sectorsRead = static_cast<uint32_t>(done / sectorSize);
      return kErrorReadFault;
    }
  }
  uint64_t good = 0;
  // After a failed read, sector by sector; near sectors already known bad,
  // the good stretches between them in one read each.
  status = Salvage(out, offset, done, wanted, good, cached && done == 0 && KnownUnreadable(offset, wanted));
  sectorsRead = static_cast<uint32_t>((status == kSuccess ? wanted : good) / sectorSize);
  return status;
}

int SectorSource::Salvage(uint8_t* out, uint64_t offset, uint64_t from, uint64_t wanted, uint64_t& good,
                          bool stretches) {
  SalvageScope* scope = SalvageScope::Current();
  const uint64_t unit = salvageUnit_;
  const uint64_t end = offset + wanted;
  const uint64_t alignedEnd = (end + unit - 1) / unit * unit;
  std::vector<uint8_t> scratch(stretches ? kMaxReadPerCall : unit);
  // Copies what lies inside the caller's run of target bytes [at, at + length).
  auto deliver = [&](uint64_t at, uint64_t length, const uint8_t* bytes) {
    const uint64_t copyFrom = std::max(at, offset);
    const uint64_t copyTo = std::min(at + length, end);
    if (copyTo > copyFrom) std::copy_n(bytes + (copyFrom - at), copyTo - copyFrom, out + (copyFrom - offset));
    if (good == copyFrom - offset) good = copyTo - offset;
  };
  good = from;
  int badInARow = 0;
  // After a stretch read failed, single sectors until the bad one in it is
  // found: a stretch read per sector would fail on it over and over.
  bool stretchFailed = false;
  uint64_t position = (offset + from) / unit * unit;
  while (position < end) {
    if (scope != nullptr && scope->SkipsLongStretches() && badInARow >= kSkipAfterBadSectors) {
      // A long bad stretch: pass over the rest of this run for now.
      scope->Skipped().Add(position, alignedEnd - position);
      const uint64_t zeroFrom = std::max(position, offset) - offset;
      std::fill(out + zeroFrom, out + wanted, uint8_t{0});
      return kSuccess;
    }
    const bool known = unreadable_.Contains(position) || (scope != nullptr && scope->Unreadable().Contains(position));
    if (!known && stretches && !stretchFailed && !RememberedUnreadable(position, unit)) {
      // Good sectors between known bad ones: one read for the whole stretch.
      uint64_t stop = std::min(alignedEnd, unreadable_.NextFrom(position).offset);
      if (scope != nullptr) stop = std::min(stop, scope->Unreadable().NextFrom(position).offset);
      stop = std::min(stop, BadSectorMemory::NextFrom(memoryKey_, position));
      const size_t length = static_cast<size_t>(std::min<uint64_t>(stop - position, kMaxReadPerCall));
      size_t got = 0;
      const int status = length > unit ? reader_->ReadUncached(position, scratch.data(), length, got) : kErrorReadFault;
      if (IsDeviceGoneStatus(status)) return kErrorDeviceNotConnected;
      if (status == kSuccess && got == length) {
        deliver(position, length, scratch.data());
        position += length;
        badInARow = 0;
        continue;
      }
      stretchFailed = length > unit;
    }
    int status = kErrorReadFault;
    if (!known && !RememberedUnreadable(position, unit)) {
      status = ReadOneSector(position, scratch.data());
      if (IsDeviceGoneStatus(status)) return kErrorDeviceNotConnected;
    }
    if (status == kSuccess) {
      deliver(position, unit, scratch.data());
      badInARow = 0;
      position += unit;
      continue;
    }
    if (!known) {
      if (reader_->CheckPresent() != kSuccess) return kErrorDeviceNotConnected;
      NoteUnreadable(position, unit);
    }
    stretchFailed = false;
    if (scope == nullptr) return kErrorReadFault;  // the caller sees where the good part ends
    const uint64_t zeroFrom = std::max(position, offset);
    std::fill(out + (zeroFrom - offset), out + (std::min(position + unit, end) - offset), uint8_t{0});
    if (!known) ++badInARow;
    position += unit;
  }
  return scope == nullptr && good < wanted ? kErrorReadFault : kSuccess;
}

int SectorSource::ReadOneSector(uint64_t sectorOffset, uint8_t* sector) {
  const size_t unit = salvageUnit_;
  int status = kErrorReadFault;
  for (int attempt = 0; attempt < kSectorTries; ++attempt) {
    size_t got = 0;
    status = reader_->ReadUncached(sectorOffset, sector, unit, got);
    if (status == kSuccess && got == unit) return kSuccess;
    if (IsDeviceGoneStatus(status)) return status;
    if (status == kSuccess) {
      // Nothing more where the target should have bytes: it shrank, or never had them.
      return reader_->CheckPresent() != kSuccess ? kErrorDeviceNotConnected : kErrorReadFault;
    }
  }
  return status;
}

bool SectorSource::KnownUnreadable(uint64_t offset, uint64_t length) const {
  // Widened to whole pages: the page cache reads and fails them whole.
  constexpr uint64_t kPage = 4096;
  const uint64_t begin = offset / kPage * kPage;
  const uint64_t span = (offset + length + kPage - 1) / kPage * kPage - begin;
  if (unreadable_.Overlaps(begin, span)) return true;
  if (RememberedUnreadable(begin, span)) return true;
  const SalvageScope* scope = SalvageScope::Current();
  return scope != nullptr && scope->Unreadable().Overlaps(begin, span);
}

bool SectorSource::IsKnownUnreadable(uint64_t offset, uint64_t length) const {
  if (unreadable_.Overlaps(offset, length) || RememberedUnreadable(offset, length)) return true;
  const SalvageScope* scope = SalvageScope::Current();
  return scope != nullptr && scope->Unreadable().Overlaps(offset, length);
}

bool SectorSource::RememberedUnreadable(uint64_t offset, uint64_t length) const {
  return BadSectorMemory::Overlaps(memoryKey_, offset, length);
}

void SectorSource::NoteUnreadable(uint64_t offset, uint64_t length) {
  unreadable_.Add(offset, length);
  BadSectorMemory::Note(memoryKey_, offset, length);
  if (SalvageScope* scope = SalvageScope::Current()) scope->Unreadable().Add(offset, length);
}

}  // namespace pictorix
