#pragma once
// Text conversions between the encodings found on disks and the UTF-8 the
// system uses for names and paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pictorix {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// `units` UTF-16LE code units stored at `bytes` (unaligned), to UTF-8.
std::string Utf16LeBytesToUtf8(const uint8_t* bytes, size_t units);
// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Code page 437 bytes (FAT short names) to UTF-8; bytes below 0x80 stay.
std::string Cp437ToUtf8(std::string_view bytes);
// The longest prefix of `text` of at most `maxBytes` bytes that ends at a
// character boundary.
std::string TruncateUtf8(std::string_view text, size_t maxBytes);
// Longest extension (with its dot) that a cut name keeps whole.
inline constexpr size_t kMaxKeptExtension = 16;
// `name` cut to at most `maxBytes` bytes at a character boundary, keeping
// its extension ("." and up to 15 bytes after the last dot) whole: a
// 300-byte "<...>.jpg" still ends in ".jpg".
std::string TruncateNameKeepingExtension(std::string_view name, size_t maxBytes);

}  // namespace pictorix
