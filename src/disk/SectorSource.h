#pragma once
// Every byte the system reads from a disk, a partition or an image passes
// through a SectorSource: runs of sectors at 64-bit addresses counted from the
// first sector of the drive or image, bounds-checked against its size. The
// target is opened read-only; the system never writes to what it scans.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk/ByteRanges.h"
#include "platform/PlatformFile.h"
#include "platform/Status.h"

namespace pictorix {

// Where a SectorSource's bytes come from: an open file or device, or memory
// (tests and fuzzing).
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) = 0;
  // The same read past any cache, for retries of a failing stretch.
  virtual int ReadUncached(uint64_t offset, void* buffer, size_t length, size_t& got) {
    return ReadAt(offset, buffer, length, got);
  }
  // kSuccess while the target is still there with the size it had when opened;
  // kErrorDeviceNotConnected once it vanished or changed size.
  virtual int CheckPresent() { return kSuccess; }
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

  // A sector that fails is tried this many times more, each past the cache.
  static constexpr int kSectorTries = 2;
  // Unreadable sectors in a row after which the rest of a read is passed
  // over (when the thread's SalvageScope skips long stretches).
  static constexpr int kSkipAfterBadSectors = 8;

  // Reads `count` sectors of `sectorSize` bytes from sector `start` into
  // `buffer`. kStatusPastEnd when the run reaches past the target's end
  // (nothing read); kErrorReadFault when the target delivers fewer bytes,
  // with `sectorsRead` the whole sectors that arrived;
  // kErrorDeviceNotConnected when the target vanished or changed size.
  // Reads go to the target in calls of at most 64 KiB. When one fails, the
  // rest is read sector by sector past the cache, each sector tried a
  // bounded number of times: outside a SalvageScope the read then stops at
  // the first unreadable sector (kErrorReadFault); inside one, unreadable sectors read as
  // zeros, are listed in the scope and the read succeeds.
  virtual int ReadSectors(void* buffer, uint32_t count, uint64_t start, uint32_t sectorSize,
                          uint32_t& sectorsRead);
  // The same, every sector past the cache and none passed over (a second
  // look at a stretch passed over before).
  int ReadSectorsUncached(void* buffer, uint32_t count, uint64_t start, uint32_t sectorSize,
                          uint32_t& sectorsRead);

  // Sectors of this source found unreadable so far, in the device's own sector size.
  uint64_t UnreadableSectorCount() const { return unreadable_.TotalBytes() / salvageUnit_; }
  const ByteRanges& UnreadableBytes() const { return unreadable_; }
  // True when some byte of [offset, offset + length) is known unreadable, by
  // this source, the thread's SalvageScope or the BadSectorMemory.
  bool IsKnownUnreadable(uint64_t offset, uint64_t length) const;

  // A source whose bytes come from elsewhere (tests, fuzzing, counting);
  // `memoryKey` names the target in the BadSectorMemory ("" for none).
  void Attach(std::unique_ptr<ByteReader> reader, uint64_t totalSectors, uint32_t nativeSectorSize,
              std::string memoryKey = {});

 private:
  int ReadRun(void* buffer, uint32_t count, uint64_t start, uint32_t sectorSize, bool cached, uint32_t& sectorsRead);
  int Read(uint8_t* out, uint64_t offset, uint64_t wanted, uint32_t sectorSize, bool cached, uint32_t& sectorsRead);
  // Reads [offset + from, offset + wanted) sector by sector past the cache.
  int Salvage(uint8_t* out, uint64_t offset, uint64_t from, uint64_t wanted, uint64_t& good, bool stretches);
  // Reads one of the target's own sectors, with retries; the target's status.
  int ReadOneSector(uint64_t sectorOffset, uint8_t* sector);
  bool KnownUnreadable(uint64_t offset, uint64_t length) const;
  // Found unreadable by another source of the same target (BadSectorMemory).
  bool RememberedUnreadable(uint64_t offset, uint64_t length) const;
  void NoteUnreadable(uint64_t offset, uint64_t length);

  std::unique_ptr<ByteReader> reader_;
  ByteRanges unreadable_;
  uint64_t totalSectors_ = 0;
  uint32_t nativeSectorSize_ = 512;
  uint32_t salvageUnit_ = 512;  // the size in which sectors fail
  std::string memoryKey_;       // the target's BadSectorMemory key ("" for memory)
};

}  // namespace pictorix
