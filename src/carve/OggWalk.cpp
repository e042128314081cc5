// Ogg: a sequence of pages, each a 27-byte header, a table of segment sizes
// and the segments, checked by a CRC-32 over the whole page (its own field
// taken as zero). The streams of a file begin with pages flagged
// beginning-of-stream and end with pages flagged end-of-stream; the file
// ends after the page that ends its last stream.
#include <algorithm>
#include <array>
#include <cstring>

#include "carve/StructureWalks.h"
#include "platform/LittleEndian.h"

namespace pictorix {
namespace {

constexpr uint64_t kPageHeaderBytes = 27;
constexpr size_t kMaxStreams = 16;
constexpr uint8_t kFirstPage = 0x02;
constexpr uint8_t kLastPage = 0x04;

const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t crc = i << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
      t[i] = crc;
    }
    return t;
  }();
  return table;
}

bool PageChecksumHolds(const uint8_t* page, size_t size) {
  const auto& table = CrcTable();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = (i >= 22 && i < 26) ? 0 : page[i];
    crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc == ReadLe32(page + 22);
}

}  // namespace

WalkResult WalkOgg(CarvedFileBytes& bytes) {
  std::array<uint32_t, kMaxStreams> streams{};  // serial numbers of the streams begun and not ended
  size_t openCount = 0;
  bool beginning = true;  // only the first pages of a file begin streams
  uint64_t at = 0;
  while (true) {
    const uint8_t* header = bytes.Get(at, kPageHeaderBytes);
    if (header == nullptr || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) break;
    const uint8_t flags = header[5];
    const uint32_t serial = ReadLe32(header + 14);
    const uint8_t segments = header[26];
    const uint8_t* table = bytes.Get(at + kPageHeaderBytes, segments);
    if (segments == 0 || table == nullptr) break;
    uint64_t size = kPageHeaderBytes + segments;
    for (uint8_t i = 0; i < segments; ++i) size += table[i];
    if (bytes.Size() - at < size) break;
    const uint8_t* page = bytes.Get(at, static_cast<size_t>(size));
    if (page == nullptr || !PageChecksumHolds(page, static_cast<size_t>(size))) break;

    const auto stream = std::find(streams.begin(), streams.begin() + static_cast<std::ptrdiff_t>(openCount), serial);
    const bool known = stream != streams.begin() + static_cast<std::ptrdiff_t>(openCount);
    if ((flags & kFirstPage) != 0) {
      if (!beginning || known || openCount == kMaxStreams) break;
      streams[openCount++] = serial;
    } else {
      beginning = false;
      if (!known) break;  // a page of another file
    }
    at += size;
    if ((flags & kLastPage) != 0) {
      const auto ended = std::find(streams.begin(), streams.begin() + static_cast<std::ptrdiff_t>(openCount), serial);
      std::copy(ended + 1, streams.begin() + static_cast<std::ptrdiff_t>(openCount), ended);
      --openCount;
      if (openCount == 0) return bytes.Finish(WalkOutcome::kEnded, at);
    }
  }
  if (at == 0) return bytes.Finish(WalkOutcome::kUndecided, 0);
  return bytes.Finish(WalkOutcome::kBroken, at);
}

}  // namespace pictorix
