#pragma once
// A profile (INI) file read the way the Windows profile calls read one:
// "[section]" headers, key=value lines split at the first "=", names looked
// up ignoring case, the first section and the first key of a name winning a
// lookup. The text rules are in ProfileFileText.h.
//
// What is read is capped so that a damaged or hostile file cannot make the
// program hold unbounded memory: only the first kMaxProfileFileBytes of a
// file are parsed, a section read hands out at most kMaxSectionBytes and a
// list of section names at most kMaxSectionNamesBytes (both counted as the
// Windows calls count their buffers: every string plus its NUL). Whatever
// does not fit whole is left out, never cut in the middle.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pictorix {

inline constexpr size_t kMaxProfileFileBytes = 1024 * 1024;
inline constexpr size_t kMaxSectionBytes = 64 * 1024;
inline constexpr size_t kMaxSectionNamesBytes = 4 * 1024;

struct ProfileEntry {
  std::string key;        // text before the first "=", or the whole line without one
  std::string value;      // text after the first "=", empty without one
  bool hasValue = false;  // the line had an "="
  bool operator==(const ProfileEntry&) const = default;
};

class ProfileFile {
 public:
  // Reads and parses the file. A file that cannot be opened leaves the
  // profile empty and returns its status (kErrorFileNotFound when missing).
  int Load(const std::string& path);
  // Parses the bytes of a whole file (after the read cap).
  void Parse(std::string_view bytes);

  bool HasSection(std::string_view section) const;
  // The value of `key` in `section` as GetPrivateProfileString gives it: one
  // pair of matching quotes (" or ') around it is removed; a line without
  // "=" has the empty value. No value when section or key is missing.
  std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
  // The entries of `section` in file order, duplicates included (a reader
  // that stores them by key keeps the later one). Empty when missing.
  std::vector<ProfileEntry> GetSection(std::string_view section) const;
  // Names of all sections in file order, as GetPrivateProfileSectionNames.
  std::vector<std::string> GetSectionNames() const;

 private:
  struct Section {
    std::string name;
    std::vector<ProfileEntry> entries;
  };
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> sections_;
};

// Reads at most kMaxProfileFileBytes of a file; `wasCut` tells whether the
// file held more. Used by the reader and by the writer, which refuses to
// rewrite a file it could not read whole.
int ReadProfileFileBytes(const std::string& path, std::string& bytes, bool& wasCut);

}  // namespace pictorix
