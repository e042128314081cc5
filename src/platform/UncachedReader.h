#pragma once
// Reads that bypass the page cache: a second descriptor opened for direct
// I/O, so that one unreadable sector costs only itself and not the 4 KiB page
// the cache would read around it. Where the file system refuses direct reads
// (tmpfs, some FUSE file systems) it falls back to ordinary reads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pictorix {

class UncachedReader {
 public:
  UncachedReader() = default;
  ~UncachedReader();
  UncachedReader(const UncachedReader&) = delete;
  UncachedReader& operator=(const UncachedReader&) = delete;

  // `alignment`: the device's logical sector size (direct reads must start
  // and end on it).
  int Open(const std::string& path, uint32_t alignment);
  bool IsOpen() const { return fd_ >= 0; }
  // False once the reads fell back to the page cache.
  bool IsDirect() const { return direct_; }
  // Reads up to `length` bytes at `offset`; any offset and length, widened
  // internally to the alignment. `got` is what arrived.
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got);

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };
  int ReadWindow(uint64_t offset, size_t length, size_t& got);

  static constexpr size_t kWindowBytes = 65536;
  int fd_ = -1;
  bool direct_ = false;
  uint32_t alignment_ = 512;
  std::unique_ptr<uint8_t, FreeDeleter> window_;
};

}  // namespace pictorix
