/*
 * Reads any byte range of a file through one page-aligned window buffer, so that the offset,
 * length and memory rules of direct I/O hold whatever the caller asks. Open allocates the window
 * and opens the file, trying O_DIRECT first. ReadAt cuts a request into aligned windows and copies
 * the wanted bytes out. ReadWindow fills the window and turns O_DIRECT off the first time a read
 * is refused with EINVAL. Open must succeed before ReadAt.
 */
#include "platform/UncachedReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Status.h"

namespace pictorix {

void UncachedReader::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

UncachedReader::~UncachedReader() {
  if (fd_ >= 0) ::close(fd_);
}

int UncachedReader::Open(const std::string& path, uint32_t alignment) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // An alignment below 512 or not a power of two becomes 4096: 1000 gives 4096, while 1024 stays
  // 1024.
  alignment_ = alignment < 512 || (alignment & (alignment - 1)) != 0 ? 4096 : alignment;
  // Page alignment satisfies every device's memory alignment for direct I/O.
  const size_t memoryAlignment = std::max<size_t>(alignment_, 4096);
  void* memory = nullptr;
  // The extra alignment_ bytes leave room for a window length rounded up to the alignment.
  if (::posix_memalign(&memory, memoryAlignment, kWindowBytes + alignment_) != 0) return kErrorNotEnoughMemory;
  window_.reset(static_cast<uint8_t*>(memory));
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_DIRECT);
  } while (fd < 0 && errno == EINTR);
  direct_ = fd >= 0;
  // EINVAL here means O_DIRECT itself was refused, so the file is opened again for cached reads,
  // and direct_ stays false.
  if (fd < 0 && errno == EINVAL) {
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return StatusFromErrno(errno);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  return kSuccess;
}

int UncachedReader::ReadWindow(uint64_t offset, size_t length, size_t& got) {
  got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd_, window_.get() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINVAL && direct_) {
      // The file system takes no direct reads after all: read through the cache.
      direct_ = false;
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_DIRECT);
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return kSuccess;
}

int UncachedReader::ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) {
  got = 0;
  if (fd_ < 0) return kErrorInvalidHandle;
  // offset + length must fit in a signed 64-bit file offset.
  if (offset > static_cast<uint64_t>(INT64_MAX) - length) return kErrorInvalidParameter;
  auto* out = static_cast<uint8_t*>(buffer);
  while (got < length) {
    const uint64_t at = offset + got;
    const uint64_t windowStart = at / alignment_ * alignment_;
    const size_t lead = static_cast<size_t>(at - windowStart);
    const size_t wanted = std::min(length - got, kWindowBytes - lead);
    // With alignment 512, offset 1000 and length 100: windowStart is 512, lead 488, wanted 100 and
    // windowLength 1024, so 1024 bytes are read at 512 and 100 are copied from window byte 488.
    const size_t windowLength = (lead + wanted + alignment_ - 1) / alignment_ * alignment_;
    size_t arrived = 0;
    const int status = ReadWindow(windowStart, windowLength, arrived);
    if (status != kSuccess) return status;
    // The file ends before the first requested byte, so got keeps only what earlier windows gave.
    if (arrived <= lead) break;
    const size_t usable = std::min(wanted, arrived - lead);
    std::memcpy(out + got, window_.get() + lead, usable);
    got += usable;
    if (usable < wanted) break;
  }
  return kSuccess;
}

}  // namespace pictorix
