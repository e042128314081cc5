/*
 * Turns profile file bytes into UTF-8 text and back, splits that text into lines, and classifies
 * each line, plus ASCII-only name comparison. DecodeProfileBytes picks the encoding from the
 * leading byte-order mark, and EncodeProfileText writes that same mark back, so decoding and then
 * encoding keeps the file's encoding. SplitProfileLines and ClassifyProfileLine return views into
 * their input, so that text must outlive the results.
 */
#include "app/jobs/ProfileFileText.h"

#include "platform/TextCodec.h"

namespace pictorix {
namespace {

// Only A to Z are folded, so the bytes of non-ASCII letters compare exactly.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The characters the Windows profile parser trims: white space and the
// Ctrl-Z end-of-file mark of old editors.
bool IsProfileSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsProfileSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsProfileSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string units(bytes.size() / 2, u'\0');  // an odd last byte is dropped
  for (size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<uint8_t>(bytes[2 * i]);
    const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
    // Little-endian bytes 0x41 0x00 give the unit 0x0041, while big-endian reads the same pair as
    // 0x4100.
    units[i] = bigEndian ? static_cast<char16_t>(first << 8 | second) : static_cast<char16_t>(second << 8 | first);
  }
  return Utf16ToUtf8(units);
}

std::string EncodeUtf16(std::string_view text, bool bigEndian) {
  const std::u16string units = Utf8ToUtf16(text);
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  bytes.reserve(2 + 2 * units.size());
  for (char16_t unit : units) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
    // Bytes are compared unsigned, so UTF-8 bytes above 0x7F sort after every ASCII character.
    // When one name is a prefix of the other, the shorter one sorts first.
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

DecodedProfileText DecodeProfileBytes(std::string_view bytes, bool sanitize) {
  DecodedProfileText decoded;
  // Both UTF-16 marks are tested before the UTF-8 one. Input carrying none of them is taken as
  // UTF-8 without a mark.
  if (StartsWith(bytes, "\xFF\xFE")) {
    decoded.encoding = ProfileEncoding::kUtf16Le;
    decoded.text = DecodeUtf16(bytes.substr(2), false);
  } else if (StartsWith(bytes, "\xFE\xFF")) {
    decoded.encoding = ProfileEncoding::kUtf16Be;
    decoded.text = DecodeUtf16(bytes.substr(2), true);
  } else {
    const bool bom = StartsWith(bytes, "\xEF\xBB\xBF");
    decoded.encoding = bom ? ProfileEncoding::kUtf8Bom : ProfileEncoding::kUtf8;
    const std::string_view body = bytes.substr(bom ? 3 : 0);
    decoded.text = sanitize ? Utf16ToUtf8(Utf8ToUtf16(body)) : std::string(body);
  }
  return decoded;
}

std::string EncodeProfileText(std::string_view text, ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::kUtf16Le: return EncodeUtf16(text, false);
    case ProfileEncoding::kUtf16Be: return EncodeUtf16(text, true);
    case ProfileEncoding::kUtf8Bom: return "\xEF\xBB\xBF" + std::string(text);
    case ProfileEncoding::kUtf8: break;
  }
  return std::string(text);
}

std::vector<ProfileTextLine> SplitProfileLines(std::string_view text) {
  std::vector<ProfileTextLine> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\0') ++end;
    ProfileTextLine line;
    line.content = text.substr(start, end - start);
    if (end < text.size()) line.terminator = text.substr(end, 1);
    lines.push_back(line);
    // This steps past the terminator, and the loop stops at the end of the text. So "a\nb" gives
    // "a" ending in "\n" and then "b" with no terminator, "a\n" gives one line, and empty text
    // gives none.
    start = end + 1;
  }
  return lines;
}

ProfileLine ClassifyProfileLine(std::string_view line) {
  ProfileLine result;
  line = Trim(line);
  // Only ";" starts a comment after trimming, so a line beginning with "#" is read as an entry.
  if (line.empty() || line.front() == ';') return result;
  if (line.front() == '[') {
    // The last "]" closes the name, so "[a]b]" names section "a]b" and "[]" names the empty
    // section. close is at least 1 because the first character is "[".
    const size_t close = line.rfind(']');
    if (close != std::string_view::npos) {
      result.kind = ProfileLineKind::kSection;
      result.name = Trim(line.substr(1, close - 1));
      return result;
    }
    // A "[" without "]" is no section header; it reads as an ordinary line.
  }
  result.kind = ProfileLineKind::kEntry;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    result.name = line;
    return result;
  }
  result.name = Trim(line.substr(0, equals));
  result.value = Trim(line.substr(equals + 1));
  result.hasValue = true;
  return result;
}

}  // namespace pictorix
