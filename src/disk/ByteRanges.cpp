/*
 * Stores ranges as a sorted map from start to end, half-open. Add merges overlapping and touching
 * ranges and Remove splits them, so every list and text sees sorted, disjoint ranges. NextFrom is
 * the lookup that Overlaps, Contains and ToMapText build on. FromMapText parses the lines that
 * ToMapText and ToLines write.
 */
#include "disk/ByteRanges.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace pictorix {

void ByteRanges::Add(uint64_t offset, uint64_t length) {
  if (length == 0) return;
  uint64_t begin = offset;
  // An end past 2^64 is clamped to UINT64_MAX instead of wrapping.
  uint64_t end = offset + length < offset ? UINT64_MAX : offset + length;
  auto it = ranges_.upper_bound(begin);
  if (it != ranges_.begin()) {
    auto before = std::prev(it);
    // A range ending exactly at begin counts as touching, so adding [10,20) to {[0,10)} gives the
    // single range [0,20).
    if (before->second >= begin) {
      begin = before->first;
      end = std::max(end, before->second);
      it = ranges_.erase(before);
    }
  }
  // Absorbs every later range starting at or before the new end. For example, adding [5,15) to
  // {[0,8),[12,30)} first takes [0,8) (begin 0, end 15), then [12,30) (end 30), and leaves [0,30).
  while (it != ranges_.end() && it->first <= end) {
    end = std::max(end, it->second);
    it = ranges_.erase(it);
  }
  ranges_[begin] = end;
}

void ByteRanges::Remove(uint64_t offset, uint64_t length) {
  if (length == 0) return;
  const uint64_t end = offset + length < offset ? UINT64_MAX : offset + length;
  auto it = ranges_.upper_bound(offset);
  // Steps back one range so that a range starting before offset but reaching into it is also cut.
  if (it != ranges_.begin()) --it;
  while (it != ranges_.end() && it->first < end) {
    const uint64_t rangeBegin = it->first;
    const uint64_t rangeEnd = it->second;
    if (rangeEnd <= offset) {
      ++it;
      continue;
    }
    it = ranges_.erase(it);
    // The parts outside [offset, end) are put back, so removing [4,6) from [0,10) leaves [0,4) and
    // [6,10).
    if (rangeBegin < offset) ranges_[rangeBegin] = offset;
    if (rangeEnd > end) ranges_[end] = rangeEnd;
  }
}

bool ByteRanges::Contains(uint64_t offset) const { return Overlaps(offset, 1); }

bool ByteRanges::Overlaps(uint64_t offset, uint64_t length) const {
  if (length == 0) return false;
  const ByteRange next = NextFrom(offset);
  return next.length != 0 && next.offset < offset + length;
}

ByteRange ByteRanges::NextFrom(uint64_t offset) const {
  auto it = ranges_.upper_bound(offset);
  if (it != ranges_.begin()) {
    auto before = std::prev(it);
    // Only the range just below the upper bound can contain offset; it is returned whole, with its
    // own start.
    if (before->second > offset) return {before->first, before->second - before->first};
  }
  // When no range ends after offset, the result has offset UINT64_MAX and length 0, so a
  // comparison by offset ranks it after any real range.
  if (it == ranges_.end()) return {UINT64_MAX, 0};
  return {it->first, it->second - it->first};
}

uint64_t ByteRanges::TotalBytes() const {
  uint64_t total = 0;
  for (const auto& [begin, end] : ranges_) total += end - begin;
  return total;
}

std::vector<ByteRange> ByteRanges::List() const {
  std::vector<ByteRange> list;
  list.reserve(ranges_.size());
  for (const auto& [begin, end] : ranges_) list.push_back({begin, end - begin});
  return list;
}

void ByteRanges::AddAll(const ByteRanges& other) {
  for (const auto& [begin, end] : other.ranges_) Add(begin, end - begin);
}

namespace {

void AppendLine(std::string& text, uint64_t offset, uint64_t length, char status) {
  if (length == 0) return;
  char line[80];
  std::snprintf(line, sizeof line, "0x%08" PRIX64 " 0x%08" PRIX64 " %c\n", offset, length, status);
  text += line;
}

}  // namespace

std::string ByteRanges::ToLines(char status) const {
  std::string text;
  for (const auto& [begin, end] : ranges_) AppendLine(text, begin, end - begin, status);
  return text;
}

std::string ByteRanges::ToMapText(uint64_t totalBytes, const std::string& heading, const ByteRanges* untried) const {
  std::string text = "# " + heading + "\n# pos size status ('-' unreadable, '?' not tried yet, '+' read)\n";
  // Unreadable wins where both lists name a byte.
  ByteRanges pending;
  if (untried != nullptr) pending.AddAll(*untried);
  for (const auto& [begin, end] : ranges_) pending.Remove(begin, end - begin);
  uint64_t position = 0;
  while (position < totalBytes) {
    const ByteRange bad = NextFrom(position);
    const ByteRange open = pending.NextFrom(position);
    const ByteRange& next = bad.offset <= open.offset ? bad : open;
    // Neither list has a range before totalBytes, so the rest is read. Example: totalBytes 1000
    // and bad [200,300) give '+' 0..200, '-' 200..300 and '+' 300..1000.
    if (next.length == 0 || next.offset >= totalBytes) {
      AppendLine(text, position, totalBytes - position, '+');
      break;
    }
    if (next.offset > position) {
      AppendLine(text, position, next.offset - position, '+');
      position = next.offset;
    }
    // Clipped so a range reaching past the copy is not written beyond totalBytes.
    const uint64_t stop = std::min(next.End(), totalBytes);
    AppendLine(text, position, stop - position, &next == &bad ? '-' : '?');
    position = stop;
  }
  return text;
}

bool ByteRanges::FromMapText(const std::string& text, ByteRanges& out, uint64_t& coveredBytes,
                             ByteRanges* untried) {
  out.Clear();
  if (untried != nullptr) untried->Clear();
  coveredBytes = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    unsigned long long offset = 0, length = 0;
    char status = 0;
    if (std::sscanf(line.c_str(), "%llx %llx %c", &offset, &length, &status) != 3) return false;
    if (offset + length < offset) return false;
    if (status == '-') out.Add(offset, length);
    if (status == '?' && untried != nullptr) untried->Add(offset, length);
    // coveredBytes is the highest end of any line, whatever its status, so a caller can compare it
    // with the size it expects.
    coveredBytes = std::max<uint64_t>(coveredBytes, offset + length);
  }
  return true;
}

}  // namespace pictorix
