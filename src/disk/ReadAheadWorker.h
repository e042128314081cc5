#pragma once
// A thread that reads a file ahead of its reader, so that the disk keeps
// working while the sectors already read are examined: the bytes it reads go
// nowhere but into the OS's cache, where the reader's own reads then find
// them. It never changes what a read returns; a failed read-ahead is simply
// forgotten (the reader meets the error itself).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/PlatformFile.h"

namespace pictorix {

class ReadAheadWorker {
 public:
  explicit ReadAheadWorker(const PlatformFile& file);
  ~ReadAheadWorker();
  ReadAheadWorker(const ReadAheadWorker&) = delete;
  ReadAheadWorker& operator=(const ReadAheadWorker&) = delete;

  // Reads [offset, offset + length) in the background. A newer request
  // replaces one that has not been finished: only the latest matters.
  void Request(uint64_t offset, uint64_t length);

 private:
  void Run();

  static constexpr size_t kPieceBytes = size_t{1} << 20;

  const PlatformFile& file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  uint64_t next_ = 0;  // next byte to read
  uint64_t end_ = 0;   // end of the requested range
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace pictorix
