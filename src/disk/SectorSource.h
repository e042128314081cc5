#pragma once
// Every byte the system reads from a disk, a partition or an image passes
// through a SectorSource: runs of sectors at 64-bit addresses counted from the
// first sector of the drive or image, bounds-checked against its size. The
// target is opened read-only; the system never writes to what it scans.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatformFile.h"

namespace pictorix {

// Where a SectorSource's bytes come from: an open file or device, or memory
// (tests and fuzzing).
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) = 0;
};

class SectorSource {
 public:
  static constexpr size_t kMaxReadPerCall = 65536;

  SectorSource() = default;
  virtual ~SectorSource() = default;
  SectorSource(const SectorSource&) = delete;
  SectorSource& operator=(const SectorSource&) = delete;

  // Whole disk `driveNumber`; total sectors in the drive's logical sector size.
  int OpenPhysicalDrive(int driveNumber);
  // A disk device by path ("/dev/sdb"), sized like OpenPhysicalDrive.
  int OpenDevicePath(const std::string& path);
  // A raw image file (or any readable file); total sectors = size / 512.
  int OpenImageFile(const std::string& path);
  // Bytes held in memory; total sectors = size / 512.
  void OpenMemory(std::vector<uint8_t> bytes);
  void Close();
  bool IsOpen() const { return reader_ != nullptr; }

  uint64_t TotalSectors() const { return totalSectors_; }
  // Bytes per sector of the drive (512 for images and memory).
  uint32_t NativeSectorSize() const { return nativeSectorSize_; }

  // Reads `count` sectors of `sectorSize` bytes from sector `start` into
  // `buffer`. 87 when the run reaches past the target's end (nothing read);
  // 30 when the target delivers fewer bytes, with `sectorsRead` the whole
  // sectors that arrived. Reads go to the target in calls of at most 64 KiB.
  virtual int ReadSectors(void* buffer, uint32_t count, uint64_t start, uint32_t sectorSize,
                          uint32_t& sectorsRead);

  // A source whose bytes come from elsewhere (tests, fuzzing, counting).
  void Attach(std::unique_ptr<ByteReader> reader, uint64_t totalSectors, uint32_t nativeSectorSize);

 private:
  std::unique_ptr<ByteReader> reader_;
  uint64_t totalSectors_ = 0;
  uint32_t nativeSectorSize_ = 512;
};

}  // namespace pictorix
