#pragma once
// The text layer under profile (INI) files: how the bytes of a file become
// UTF-8 text and back, how that text splits into lines, and what one line is.
// Reader and writer share these rules so that the line the writer edits is
// the line the reader finds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pictorix {

// Windows compares section and key names ignoring case; only ASCII letters
// are folded here, which covers every name the program itself uses.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

enum class ProfileEncoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be };

struct DecodedProfileText {
  ProfileEncoding encoding = ProfileEncoding::kUtf8;
  std::string text;  // UTF-8, byte-order mark removed
};

// Picks the encoding from the byte-order mark (UTF-16LE, UTF-16BE, UTF-8;
// none means UTF-8) and converts to UTF-8. With `sanitize`, malformed UTF-8
// becomes U+FFFD so that readers only ever hand out valid UTF-8; the writer
// keeps UTF-8 bytes as they are so that lines it does not touch stay
// byte-identical.
DecodedProfileText DecodeProfileBytes(std::string_view bytes, bool sanitize);
// The bytes of `text` in `encoding`, with the byte-order mark it had.
std::string EncodeProfileText(std::string_view text, ProfileEncoding encoding);

struct ProfileTextLine {
  std::string_view content;     // without its terminator
  std::string_view terminator;  // "\n", "\0" or empty for a last line without one
};
// Lines end at "\n" (a "\r" before it is trailing space of the line). A NUL
// ends a line too: the Windows calls hand out NUL-separated strings, so a
// NUL inside a line never reaches a caller as part of one text.
std::vector<ProfileTextLine> SplitProfileLines(std::string_view text);

enum class ProfileLineKind { kIgnored, kSection, kEntry };

struct ProfileLine {
  ProfileLineKind kind = ProfileLineKind::kIgnored;
  std::string_view name;   // section name, or the key of an entry
  std::string_view value;  // text after the first "=" of an entry
  bool hasValue = false;   // the entry had an "="
};
// Blank lines and ";" comments are ignored. "[name]" opens a section (the
// name runs to the last "]", spaces around it trimmed, text after it
// ignored). Any other line is an entry split at its first "=": the key is
// the text before it and the value the text after it, both trimmed of
// spaces, tabs, "\r" and Ctrl-Z; a line without "=" is a key with no value.
ProfileLine ClassifyProfileLine(std::string_view line);

}  // namespace pictorix
