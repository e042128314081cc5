#pragma once
// A 64-bit FNV-1a hash, fed in pieces: the fingerprint of a medium's first
// sectors and the checksums of scan-log files.
#include <cstddef>
#include <cstdint>

namespace pictorix {

inline constexpr uint64_t kContentHashStart = 0xCBF29CE484222325ull;

inline uint64_t ContentHash(uint64_t hash, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

}  // namespace pictorix
