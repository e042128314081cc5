#include "disk/ReadAheadWorker.h"

#include <algorithm>
#include <memory>
#include <new>

namespace pictorix {

ReadAheadWorker::ReadAheadWorker(const PlatformFile& file) : file_(file), thread_([this] { Run(); }) {}

ReadAheadWorker::~ReadAheadWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void ReadAheadWorker::Request(uint64_t offset, uint64_t length) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    next_ = offset;
    end_ = offset + length;
  }
  wake_.notify_one();
}

void ReadAheadWorker::Run() {
  std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kPieceBytes]);
  if (!piece) return;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || next_ < end_; });
    if (stop_) return;
    const uint64_t offset = next_;
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kPieceBytes, end_ - next_));
    next_ += length;
    lock.unlock();
    size_t got = 0;
    const int status = file_.ReadAt(offset, piece.get(), length, got);
    lock.lock();
    // The end of the target or a bad stretch: nothing more to read ahead
    // here until the reader asks for another range.
    if ((status != 0 || got < length) && next_ == offset + length) next_ = end_;
  }
}

}  // namespace pictorix
