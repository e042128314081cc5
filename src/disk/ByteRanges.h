#pragma once
// A set of byte ranges on a target (unreadable sectors, stretches passed
// over), kept merged and sorted, with the rescue-map text a user can read:
//
//   # pos size status   ('-' unreadable, '+' read)
//   0x00000000 0x0000fe00 +
//   0x0000fe00 0x00000200 -
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pictorix {

struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
  uint64_t End() const { return offset + length; }
  bool operator==(const ByteRange&) const = default;
};

class ByteRanges {
 public:
  void Add(uint64_t offset, uint64_t length);
  void Remove(uint64_t offset, uint64_t length);
  void Clear() { ranges_.clear(); }
  bool Empty() const { return ranges_.empty(); }
  bool Contains(uint64_t offset) const;
  bool Overlaps(uint64_t offset, uint64_t length) const;
  // The first range that ends after `offset` (offset UINT64_MAX-terminated when none).
  ByteRange NextFrom(uint64_t offset) const;
  uint64_t TotalBytes() const;
  std::vector<ByteRange> List() const;
  void AddAll(const ByteRanges& other);

  // The rescue map of a copy of `totalBytes` bytes: every byte read ('+'),
  // unreadable ('-') or, when listed in `untried`, not tried yet ('?').
  std::string ToMapText(uint64_t totalBytes, const std::string& heading, const ByteRanges* untried = nullptr) const;
  // One map line per range, all with the one status.
  std::string ToLines(char status) const;
  // Reads the '-' lines of a map into `out` and, when given, the '?' lines
  // (not tried yet) into `untried`; any other status is taken as read.
  // False when a line is malformed.
  static bool FromMapText(const std::string& text, ByteRanges& out, uint64_t& coveredBytes,
                          ByteRanges* untried = nullptr);

 private:
  std::map<uint64_t, uint64_t> ranges_;  // offset -> end
};

}  // namespace pictorix
