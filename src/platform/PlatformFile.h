#pragma once
// An open file or block device. The only way the rest of the system touches
// bytes on disk; every call returns a status code (platform/Status.h).
#include <cstddef>
#include <cstdint>
#include <string>

namespace pictorix {

enum class FileMode {
  kReadOnly,            // existing file or device, never written
  kReadWriteExisting,   // existing file, read and written in place
  kReadWriteCreate,     // opened or created, not truncated
  kWriteCreateTruncate  // created or emptied
};

struct DriveGeometry {
  uint64_t cylinders = 0;
  uint32_t tracksPerCylinder = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = 0;
};

class PlatformFile {
 public:
  PlatformFile() = default;
  ~PlatformFile();
  PlatformFile(PlatformFile&& other) noexcept;
  PlatformFile& operator=(PlatformFile&& other) noexcept;
  PlatformFile(const PlatformFile&) = delete;
  PlatformFile& operator=(const PlatformFile&) = delete;

  int Open(const std::string& path, FileMode mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool IsBlockDevice() const { return blockDevice_; }

  // Reads up to `length` bytes at `offset`; `got` is what arrived. A read
  // past the end returns success with fewer bytes, as the OS does.
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) const;
  // Writes all `length` bytes at `offset`, repeating short writes.
  int WriteAt(uint64_t offset, const void* data, size_t length) const;

  int GetSize(uint64_t& size) const;  // file size, or device length in bytes
  int GetLogicalSectorSize(uint32_t& size) const;  // 512 for regular files
  // Device geometry; synthesised as 255 heads x 63 sectors when the device
  // reports none. Fails with kErrorNotSupported for regular files.
  int GetGeometry(DriveGeometry& geometry) const;
  int Flush() const;
  int Truncate(uint64_t size) const;
  // Device number of the file (st_dev) or of the device itself (st_rdev).
  int GetDeviceId(uint64_t& id) const;
  // What the open file is, whichever path reached it: the device number of
  // a block device, or the file system's device and the file's inode.
  int GetNodeId(uint64_t& device, uint64_t& node) const;
  // Hints that the file is read front to back (read-ahead).
  void AdviseSequential() const;

 private:
  int fd_ = -1;
  bool blockDevice_ = false;
};

}  // namespace pictorix
