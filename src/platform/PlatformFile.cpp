/*
 * Wraps one POSIX file descriptor for a regular file or a block device, owned by the object and
 * closed on destruction, on move-assignment or on the next Open. Open chooses the flags for the
 * mode, may get a disk descriptor from the disk access broker when direct opening is denied, and
 * rejects every other kind of file, so each later call may assume a file or a disk. blockDevice_
 * picks the ioctl route over the fstat route for size, sector size and device number. Calls on a
 * closed object return kErrorInvalidHandle.
 */
#include "platform/PlatformFile.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DiskAccessBroker.h"
#include "platform/Status.h"

namespace pictorix {

PlatformFile::~PlatformFile() { Close(); }

PlatformFile::PlatformFile(PlatformFile&& other) noexcept
    : fd_(other.fd_), blockDevice_(other.blockDevice_) {
  // Only fd_ is reset; a stale blockDevice_ in the moved-from object is harmless because every
  // call first checks fd_.
  other.fd_ = -1;
}

PlatformFile& PlatformFile::operator=(PlatformFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    blockDevice_ = other.blockDevice_;
    other.fd_ = -1;
  }
  return *this;
}

int PlatformFile::Open(const std::string& path, FileMode mode) {
  // Closing first means that a failed Open leaves the object closed rather than still holding the
  // old file.
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    // Non-blocking so that a FIFO or a terminal never holds open() up; the
    // flag is cleared again once the file is known to be a file or a disk.
    case FileMode::kReadOnly: flags |= O_RDONLY | O_NONBLOCK; break;
    case FileMode::kReadWriteExisting: flags |= O_RDWR; break;
    case FileMode::kReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    case FileMode::kWriteCreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
  }
  int fd;
  do {
    // 0644 applies only when O_CREAT creates the file, and the process umask still narrows it.
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EACCES || errno == EPERM) && mode == FileMode::kReadOnly) {
    // A disk the user may not open: the disk service may open it for us.
    const int openError = errno;
    struct stat device {};
    if (::stat(path.c_str(), &device) == 0 && S_ISBLK(device.st_mode)) {
      fd = OpenThroughDiskAccessBroker(path);
      if (fd < 0) return kErrorAccessDenied;
    }
    errno = openError;
  }
  if (fd < 0) return StatusFromErrno(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int status = StatusFromErrno(errno);
    ::close(fd);
    return status;
  }
  // Only regular files and block devices are read or written: a folder,
  // FIFO, socket or character device is refused.
  const bool readable = S_ISREG(info.st_mode) || S_ISBLK(info.st_mode);
  // A read-only open clears O_NONBLOCK again so that later reads wait for data; if fcntl fails the
  // file is refused too.
  if (!readable || (mode == FileMode::kReadOnly && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    ::close(fd);
    return kErrorAccessDenied;
  }
  fd_ = fd;
  blockDevice_ = S_ISBLK(info.st_mode);
  return kSuccess;
}

void PlatformFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  blockDevice_ = false;
}

int PlatformFile::ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) const {
  got = 0;
  if (fd_ < 0) return kErrorInvalidHandle;
  if (offset > static_cast<uint64_t>(INT64_MAX)) return kErrorInvalidParameter;
  auto* out = static_cast<unsigned char*>(buffer);
  while (got < length) {
    // pread leaves the file position alone, so reads at different offsets need no seek; on an
    // error, `got` still counts the bytes read before it.
    ssize_t n = ::pread(fd_, out + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    // End of file or device: the loop stops and returns success with the shorter count.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return kSuccess;
}

int PlatformFile::WriteAt(uint64_t offset, const void* data, size_t length) const {
  if (fd_ < 0) return kErrorInvalidHandle;
  if (offset > static_cast<uint64_t>(INT64_MAX)) return kErrorInvalidParameter;
  const auto* in = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pwrite(fd_, in + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    // A write that stores nothing without an error is reported as a full disk, which also stops
    // the loop from spinning.
    if (n == 0) return kErrorDiskFull;
    done += static_cast<size_t>(n);
  }
  return kSuccess;
}

int PlatformFile::GetSize(uint64_t& size) const {
  size = 0;
  if (fd_ < 0) return kErrorInvalidHandle;
  if (blockDevice_) {
    uint64_t bytes = 0;
    // st_size is 0 for a block device, so its length comes from BLKGETSIZE64 in bytes.
    if (::ioctl(fd_, BLKGETSIZE64, &bytes) != 0) return StatusFromErrno(errno);
    size = bytes;
    return kSuccess;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return StatusFromErrno(errno);
  size = static_cast<uint64_t>(info.st_size);
  return kSuccess;
}

int PlatformFile::GetLogicalSectorSize(uint32_t& size) const {
  // The 512 is set before any check, so a failing call still leaves 512 in `size`.
  size = 512;
  if (fd_ < 0) return kErrorInvalidHandle;
  if (!blockDevice_) return kSuccess;
  int bytes = 0;
  if (::ioctl(fd_, BLKSSZGET, &bytes) != 0) return StatusFromErrno(errno);
  if (bytes <= 0) return kErrorNotSupported;
  size = static_cast<uint32_t>(bytes);
  return kSuccess;
}

int PlatformFile::GetGeometry(DriveGeometry& geometry) const {
  geometry = {};
  if (fd_ < 0) return kErrorInvalidHandle;
  if (!blockDevice_) return kErrorNotSupported;
  uint32_t sectorSize = 512;
  int status = GetLogicalSectorSize(sectorSize);
  if (status != kSuccess) return status;
  uint64_t bytes = 0;
  status = GetSize(bytes);
  if (status != kSuccess) return status;
  geometry.bytesPerSector = sectorSize;
  struct hd_geometry reported {};
  if (::ioctl(fd_, HDIO_GETGEO, &reported) == 0 && reported.heads != 0 && reported.sectors != 0) {
    geometry.tracksPerCylinder = reported.heads;
    geometry.sectorsPerTrack = reported.sectors;
  } else {
    geometry.tracksPerCylinder = 255;
    geometry.sectorsPerTrack = 63;
  }
  // The kernel's cylinder field is 16 bits wide; derive the count from the length.
  uint64_t perCylinder = uint64_t{geometry.tracksPerCylinder} * geometry.sectorsPerTrack;
  // 255 x 63 = 16065 sectors per cylinder; 1953525168 sectors of 512 bytes give 121601 cylinders,
  // and the 5103 sectors left over are dropped.
  geometry.cylinders = bytes / sectorSize / perCylinder;
  return kSuccess;
}

int PlatformFile::Flush() const {
  if (fd_ < 0) return kErrorInvalidHandle;
  // EINVAL (the file does not support syncing) and EROFS are taken as success.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return StatusFromErrno(errno);
  return kSuccess;
}

int PlatformFile::Truncate(uint64_t size) const {
  if (fd_ < 0) return kErrorInvalidHandle;
  // A device's length cannot change, so truncating one succeeds without doing anything.
  if (blockDevice_) return kSuccess;
  if (size > static_cast<uint64_t>(INT64_MAX)) return kErrorInvalidParameter;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return StatusFromErrno(errno);
  return kSuccess;
}

int PlatformFile::GetDeviceId(uint64_t& id) const {
  id = 0;
  if (fd_ < 0) return kErrorInvalidHandle;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return StatusFromErrno(errno);
  // st_rdev names the device itself and st_dev the file system that holds the file.
  id = blockDevice_ ? info.st_rdev : info.st_dev;
  return kSuccess;
}

int PlatformFile::GetNodeId(uint64_t& device, uint64_t& node) const {
  device = 0;
  node = 0;
  if (fd_ < 0) return kErrorInvalidHandle;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return StatusFromErrno(errno);
  device = blockDevice_ ? info.st_rdev : info.st_dev;
  // Together with the device number, the inode tells whether two paths, links included, reach the
  // same file; block devices get node 0.
  node = blockDevice_ ? 0 : info.st_ino;
  return kSuccess;
}

void PlatformFile::AdviseSequential() const {
  // Offset 0 and length 0 cover the whole file; the hint's result is ignored.
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace pictorix
