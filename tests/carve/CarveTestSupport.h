#pragma once
// Helpers for the carving tests: fixture media files, sector sources over
// bytes in memory, and sources whose reads fail.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "carve/CarveState.h"
#include "disk/SectorSource.h"
#include "platform/Status.h"
#include "support/TestSupport.h"

namespace pictorix::test {

// `count` bytes of noise, the same for the same seed.
inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

inline std::vector<uint8_t> MediaBytes(const std::string& name) {
  return ReadFileBytes(FixturePath("media/" + name));
}

// Zero bytes up to the next whole 512-byte sector.
inline std::vector<uint8_t> PaddedToSectors(std::vector<uint8_t> bytes) {
  bytes.resize((bytes.size() + 511) / 512 * 512, 0);
  return bytes;
}

inline std::unique_ptr<SectorSource> SourceOver(const std::vector<uint8_t>& bytes) {
  auto source = std::make_unique<SectorSource>();
  source->OpenMemory(PaddedToSectors(bytes));
  return source;
}

// Serves `bytes` but fails every read that touches a byte in
// [failBegin, failEnd).
class FailingReader final : public ByteReader {
 public:
  FailingReader(std::vector<uint8_t> bytes, uint64_t failBegin, uint64_t failEnd)
      : bytes_(std::move(bytes)), failBegin_(failBegin), failEnd_(failEnd) {}
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    got = 0;
    const bool touchesBadBytes = offset < failEnd_ && offset + length > failBegin_;
    if (touchesBadBytes || offset + length > bytes_.size()) return kErrorIoDevice;
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
              bytes_.begin() + static_cast<std::ptrdiff_t>(offset + length), static_cast<uint8_t*>(buffer));
    got = length;
    return kSuccess;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t failBegin_;
  uint64_t failEnd_;
};

inline std::unique_ptr<SectorSource> FailingSourceOver(const std::vector<uint8_t>& bytes, uint64_t failBegin,
                                                       uint64_t failEnd = UINT64_MAX) {
  std::vector<uint8_t> padded = PaddedToSectors(bytes);
  const uint64_t sectors = padded.size() / 512;
  auto source = std::make_unique<SectorSource>();
  source->Attach(std::make_unique<FailingReader>(std::move(padded), failBegin, failEnd), sectors, 512);
  return source;
}

// Serves `bytes` followed by zeros up to `totalBytes` (a large target costs
// no memory), and counts the reads that reach it.
class SparseReader final : public ByteReader {
 public:
  SparseReader(std::vector<uint8_t> bytes, uint64_t totalBytes, int* reads)
      : bytes_(std::move(bytes)), totalBytes_(totalBytes), reads_(reads) {}
  int ReadAt(uint64_t offset, void* buffer, size_t length, size_t& got) override {
    if (reads_ != nullptr) ++*reads_;
    got = 0;
    if (offset >= totalBytes_) return kSuccess;
    got = static_cast<size_t>(std::min<uint64_t>(length, totalBytes_ - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    std::fill(out, out + got, 0);
    if (offset < bytes_.size()) {
      const size_t copied = static_cast<size_t>(std::min<uint64_t>(got, bytes_.size() - offset));
      std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes_.begin() + static_cast<std::ptrdiff_t>(offset + copied), out);
    }
    return kSuccess;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t totalBytes_;
  int* reads_;
};

// A target of `totalBytes` (whole 512-byte sectors) that begins with `bytes`.
inline std::unique_ptr<SectorSource> SparseSource(std::vector<uint8_t> bytes, uint64_t totalBytes,
                                                  int* reads = nullptr) {
  auto source = std::make_unique<SectorSource>();
  const uint64_t sectors = totalBytes / 512;
  source->Attach(std::make_unique<SparseReader>(std::move(bytes), sectors * 512, reads), sectors, 512);
  return source;
}

// A fresh carving state that reads `source`, looking at `sector`.
inline CarveState StateAt(SectorSource* source, uint64_t sector = 0) {
  CarveState state;
  state.reader = source;
  state.startSector = sector;
  state.currentSector = sector;
  return state;
}

}  // namespace pictorix::test
