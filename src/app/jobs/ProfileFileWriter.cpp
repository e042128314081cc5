#include "app/jobs/ProfileFileWriter.h"

#include <optional>
#include <vector>

#include "app/jobs/ProfileFile.h"
#include "app/jobs/ProfileFileText.h"
#include "platform/FileSystem.h"
#include "platform/Status.h"

namespace pictorix {
namespace {

// Three pieces joined by appending (gcc 12 at -O3 warns falsely about
// overlapping copies in the operator+ chain).
std::string Concat(std::string_view a, std::string_view b, std::string_view c) {
  std::string joined;
  joined.reserve(a.size() + b.size() + c.size());
  joined.append(a).append(b).append(c);
  return joined;
}

struct EditableLine {
  std::string content;
  std::string terminator;
};

bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r\v\f\x1a") == line.npos; }

bool IsTrimmed(std::string_view text) {
  const ProfileLine probe = ClassifyProfileLine(text);
  return probe.kind == ProfileLineKind::kEntry && !probe.hasValue && probe.name == text;
}

bool IsWritable(std::string_view section, std::string_view key, std::string_view value) {
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) return false;
  // The key must read back as itself: no "=", not a comment or header, no
  // surrounding spaces. The section must be a name a header can carry.
  if (key.empty() || key.front() == '[' || key.find('=') != key.npos || !IsTrimmed(key)) return false;
  return !section.empty() && section.find(']') == section.npos && IsTrimmed(section);
}

std::optional<size_t> FindSectionHeader(const std::vector<EditableLine>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const ProfileLine line = ClassifyProfileLine(lines[i].content);
    if (line.kind == ProfileLineKind::kSection && EqualsIgnoringCase(line.name, section)) return i;
  }
  return std::nullopt;
}

}  // namespace

std::string SetProfileStringInText(std::string_view text, std::string_view section, std::string_view key,
                                   std::string_view value) {
  const std::string eol = text.find("\r\n") != text.npos ? "\r\n" : "\n";
  std::vector<EditableLine> lines;
  for (const ProfileTextLine& line : SplitProfileLines(text)) {
    lines.push_back(EditableLine{std::string(line.content), std::string(line.terminator)});
  }
  // Before a line is added after `lines[index]`, that line needs an end.
  auto endLine = [&](size_t index) {
    if (lines[index].terminator.empty()) lines[index].terminator = eol;
  };

  if (const std::optional<size_t> header = FindSectionHeader(lines, section)) {
    size_t insertAfter = *header;
    bool replaced = false;
    for (size_t i = *header + 1; i < lines.size(); ++i) {
      const ProfileLine line = ClassifyProfileLine(lines[i].content);
      if (line.kind == ProfileLineKind::kSection) break;
      if (line.kind == ProfileLineKind::kEntry && !line.name.empty() && EqualsIgnoringCase(line.name, key)) {
        const bool crlf = !lines[i].content.empty() && lines[i].content.back() == '\r';
        lines[i].content = std::string(line.name) + "=" + std::string(value) + (crlf ? "\r" : "");
        replaced = true;
        break;
      }
      // A new key goes after the section's last line that is not blank, so
      // that blank lines before the next section stay where they are.
      if (!IsBlank(lines[i].content)) insertAfter = i;
    }
    if (!replaced) {
      endLine(insertAfter);
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAfter) + 1,
                   EditableLine{Concat(key, "=", value), eol});
    }
  } else {
    if (!lines.empty()) {
      endLine(lines.size() - 1);
      lines.push_back(EditableLine{"", eol});  // a blank line between sections
    }
    lines.push_back(EditableLine{Concat("[", section, "]"), eol});
    lines.push_back(EditableLine{Concat(key, "=", value), eol});
  }

  std::string result;
  result.reserve(text.size() + key.size() + value.size() + section.size() + 8);
  for (const EditableLine& line : lines) result += line.content + line.terminator;
  return result;
}

int WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view value) {
  if (!IsWritable(section, key, value)) return kErrorInvalidParameter;
  std::string bytes;
  bool wasCut = false;
  const int status = ReadProfileFileBytes(path, bytes, wasCut);
  if (status != kSuccess && status != kErrorFileNotFound) return status;
  if (wasCut) return kErrorFileTooLarge;
  const DecodedProfileText decoded = DecodeProfileBytes(bytes, false);
  const std::string changed =
      EncodeProfileText(SetProfileStringInText(decoded.text, section, key, value), decoded.encoding);
  if (changed.size() > kMaxProfileFileBytes) return kErrorFileTooLarge;
  return ReplaceFileContents(path, changed);
}

}  // namespace pictorix
