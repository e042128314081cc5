#include "disk/SectorSource.h"

#include <algorithm>
#include <cstring>

#include "platform/DriveMap.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

class FileReader final : public ByteReader {
 public:
  explicit FileReader(PlatformFile file) : file_(std::move(file)) {}
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    return file_.ReadAt(offset, buffer, length, got);
  }

 private:
  PlatformFile file_;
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
  Attach(std::make_unique<FileReader>(std::move(file)), total, sectorSize);
  return kSuccess;
}

int SectorSource::OpenImageFile(const std::string& path) {
  PlatformFile file;
  int status = file.Open(path, FileMode::kReadOnly);
  if (status != kSuccess) return status;
  uint64_t bytes = 0;
  status = file.GetSize(bytes);
  if (status != kSuccess) return status;
  file.AdviseSequential();
  Attach(std::make_unique<FileReader>(std::move(file)), bytes / 512, 512);
  return kSuccess;
}

void SectorSource::OpenMemory(std::vector<uint8_t> bytes) {
  uint64_t total = bytes.size() / 512;
  Attach(std::make_unique<MemoryReader>(std::move(bytes)), total, 512);
}

void SectorSource::Attach(std::unique_ptr<ByteReader> reader, uint64_t totalSectors, uint32_t nativeSectorSize) {
  reader_ = std::move(reader);
  totalSectors_ = totalSectors;
  nativeSectorSize_ = nativeSectorSize == 0 ? 512 : nativeSectorSize;
}

void SectorSource::Close() {
  reader_.reset();
  totalSectors_ = 0;
  nativeSectorSize_ = 512;
}

int SectorSource::ReadSectors(void* buffer, uint32_t count, uint64_t start, uint32_t sectorSize,
                              uint32_t& sectorsRead) {
  sectorsRead = 0;
  if (reader_ == nullptr) return kErrorInvalidHandle;
  if (buffer == nullptr || sectorSize == 0) return kErrorInvalidParameter;
  // The run must end at or before the target's end. The target's size is
  // counted in its own sectors and the run in the caller's, so compare bytes;
  // reading up to and including the last byte is allowed.
  const uint64_t targetBytes = totalSectors_ * nativeSectorSize_;
  if (start > targetBytes / sectorSize) return kErrorInvalidParameter;
  const uint64_t offset = start * uint64_t{sectorSize};
  const uint64_t wanted = uint64_t{count} * sectorSize;
  if (wanted > targetBytes - offset) return kErrorInvalidParameter;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  int status = kSuccess;
  while (done < wanted) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kMaxReadPerCall, wanted - done));
    size_t got = 0;
    int readStatus = reader_->ReadAt(offset + done, out + done, chunk, got);
    done += got;
    if (readStatus != kSuccess || got == 0) {
      status = kErrorReadFault;
      break;
    }
  }
  sectorsRead = static_cast<uint32_t>(done / sectorSize);
  return status;
}

}  // namespace pictorix
