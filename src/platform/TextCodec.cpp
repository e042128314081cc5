/*
 * Converts text between UTF-16, UTF-8 and code page 437, and cuts UTF-8 names to a byte limit
 * without splitting a character. Both UTF-16 entry points share DecodeUtf16, while Utf8ToUtf16
 * validates each sequence with DecodeUtf8At. Malformed input never fails a call: each bad unit or
 * byte becomes U+FFFD.
 */
#include "platform/TextCodec.h"

namespace pictorix {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks the sequence length from the code point's range. U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9. Callers pass no surrogates, since DecodeUtf16 replaces them first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

template <typename UnitAt>
std::string DecodeUtf16(size_t units, UnitAt unitAt) {
  std::string out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    char32_t unit = unitAt(i);
    // A high surrogate followed by a low one combines, and the low unit is consumed: 0xD83D,
    // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high surrogate in the last place
    // falls through to the replacement.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      char32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  return out;
}

// Length of the UTF-8 sequence starting at `text[i]` and its code point;
// 0 when the bytes there are not a well-formed sequence.
size_t DecodeUtf8At(std::string_view text, size_t i, char32_t& c) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms by the least code point each length may hold: E0 80 80 decodes to 0 and
  // fails against 0x800. Surrogate code points are rejected too.
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  return DecodeUtf16(text.size(), [&](size_t i) { return char32_t{text[i]}; });
}

std::string Utf16LeBytesToUtf8(const uint8_t* bytes, size_t units) {
  if (bytes == nullptr) return {};
  return DecodeUtf16(units, [&](size_t i) { return char32_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)); });
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    size_t length = DecodeUtf8At(text, i, c);
    // A malformed sequence advances one byte, so each bad byte yields one U+FFFD and decoding
    // resumes at the next byte.
    if (length == 0) {
      c = kReplacement;
      length = 1;
    }
    // U+1F600 splits as 0xF600 >> 10 = 0x3D and 0xF600 & 0x3FF = 0x200, giving 0xD83D then 0xDE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kCp437High[b - 0x80]});
  }
  return out;
}

std::string TruncateUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // Here text is longer than maxBytes, so text[end] exists. For "aé" (61 C3 A9) with maxBytes 2,
  // text[2] is a continuation byte, end becomes 1 and the result is "a".
  size_t end = maxBytes;
  // Step back over continuation bytes so the cut falls before a lead byte.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string TruncateNameKeepingExtension(std::string_view name, size_t maxBytes) {
  if (name.size() <= maxBytes) return std::string(name);
  // Falls back to a plain cut when there is no dot, when the dot starts the name, when the
  // extension with its dot is longer than kMaxKeptExtension, or when it would leave no byte for
  // the stem.
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kMaxKeptExtension ||
      name.size() - dot >= maxBytes) {
    return TruncateUtf8(name, maxBytes);
  }
  const std::string_view extension = name.substr(dot);
  // A 300-byte name ending ".jpg" with maxBytes 255 keeps a 251-byte stem plus the 4-byte
  // extension.
  return TruncateUtf8(name.substr(0, dot), maxBytes - extension.size()) + std::string(extension);
}

}  // namespace pictorix
