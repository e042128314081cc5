#pragma once
// Small bounds-checked comparisons that the type tests are built from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace pictorix {

// `text` lies at `offset` of the buffer, entirely inside `length`.
inline bool HasTextAt(const uint8_t* buffer, size_t length, size_t offset, std::string_view text) {
  return offset <= length && length - offset >= text.size() &&
         std::memcmp(buffer + offset, text.data(), text.size()) == 0;
}

// The bytes `bytes` lie at `offset` of the buffer, entirely inside `length`.
inline bool HasBytesAt(const uint8_t* buffer, size_t length, size_t offset, std::initializer_list<uint8_t> bytes) {
  if (offset > length || length - offset < bytes.size()) return false;
  return std::memcmp(buffer + offset, bytes.begin(), bytes.size()) == 0;
}

// `pattern` occurs anywhere in the first `length` bytes.
inline bool ContainsBytes(const uint8_t* buffer, size_t length, const uint8_t* pattern, size_t patternLength) {
  if (patternLength == 0 || length < patternLength) return false;
  for (size_t i = 0; i + patternLength <= length; ++i) {
    if (buffer[i] == pattern[0] && std::memcmp(buffer + i, pattern, patternLength) == 0) return true;
  }
  return false;
}

inline uint8_t AsciiLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// The bytes at `offset` begin with `prefix`, ignoring ASCII case.
inline bool HasPrefixIgnoringCase(const uint8_t* buffer, size_t length, size_t offset, std::string_view prefix) {
  if (offset > length || length - offset < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(buffer[offset + i]) != AsciiLower(static_cast<uint8_t>(prefix[i]))) return false;
  }
  return true;
}

}  // namespace pictorix
