#pragma once
// The user-interface texts of the current language, by section and key.
//
// Where the files are: the program's read-only data folder holds the
// shipped "config.ini" and "Languages/<name>.ini"; the user's settings
// folder ($XDG_CONFIG_HOME/VeltroPictorix) holds the user's "config.ini",
// made as a copy of the shipped one on first use. The current language is
// the user's [DefaultLanguage] Default ("English" when absent); the
// languages on offer are the [Languages] lines of the shipped config.ini,
// so that an update that ships a new language offers it at once.
//
// A language name is a file name inside Languages/ and nothing else: a name
// that is empty, longer than kMaxLanguageNameChars, or holds "/", "\" or a
// control character is refused and "English" is used instead, so that no
// config.ini can make the program read outside that folder.
//
// Thread safety: windows on worker threads read texts while the main
// thread may switch the language; every call is safe from any thread.
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/jobs/ProfileFileText.h"

namespace pictorix {

inline constexpr size_t kMaxLanguageNameChars = 63;
inline constexpr char kDefaultLanguage[] = "English";

using TextTable = std::map<std::string, std::string, CaseInsensitiveLess>;
using SectionTables = std::map<std::string, TextTable, CaseInsensitiveLess>;

struct LanguageEntry {
  std::string name;   // the language's file name without ".ini"
  std::string value;  // the caption of its menu item
  bool operator==(const LanguageEntry&) const = default;
};

struct CataloguePaths {
  std::string dataFolder;      // holds the shipped config.ini and Languages/
  std::string settingsFolder;  // holds the user's config.ini
};

bool IsSafeLanguageName(std::string_view name);

class LanguageCatalogue {
 public:
  // Loads at once from the given folders (tests and tools use their own).
  explicit LanguageCatalogue(CataloguePaths paths);
  LanguageCatalogue(const LanguageCatalogue&) = delete;
  LanguageCatalogue& operator=(const LanguageCatalogue&) = delete;

  // The process's catalogue over DefaultPaths(), loaded on first use.
  static LanguageCatalogue& Instance();
  // The data folder beside the program, or the install's share folder
  // (see FindDataFolder), and the user's settings folder.
  static CataloguePaths DefaultPaths();
  // The first of these that holds config.ini or Languages/: the program's
  // own folder, <program>/../share/pictorix (an install under a prefix) and
  // <program>/../../share/pictorix (programs in the build tree, whose data
  // the build copies to <build>/share/pictorix). The program's folder when
  // none does.
  static std::string FindDataFolder(const std::string& programFolder);

  // The key -> text table of a section; empty when the section is missing.
  TextTable Section(std::string_view section) const;
  // One text; empty when section or key is missing.
  std::string Text(std::string_view section, std::string_view key) const;
  // The (name, caption) pairs of the languages on offer, in file order.
  std::vector<LanguageEntry> GetLanguages() const;
  std::string CurrentLanguage() const;

  // Saves `name` as the user's language, reads the setting back and loads
  // that language. An unsafe name gives kErrorInvalidParameter and changes
  // nothing. When the setting cannot be saved, the language still changes
  // for this run and the save's status is returned.
  int SetLanguage(const std::string& name);
  // Another setting of the user's config.ini ("1"/"0" for a switch); the
  // shipped file's value while the user has none.
  std::string UserSetting(const std::string& section, const std::string& key) const;
  int SetUserSetting(const std::string& section, const std::string& key, const std::string& value);
  // Reads the files again.
  void Reload();

  std::string UserConfigPath() const;
  std::string ShippedConfigPath() const;
  std::string LanguageFilePath(const std::string& name) const;

 private:
  struct State {
    std::string language;
    std::vector<LanguageEntry> languages;
    SectionTables tables;
  };
  // Builds the state for `language` (read from the user's config.ini when
  // empty); reads files only, touches no member.
  std::shared_ptr<const State> LoadState(const std::string& language) const;
  void EnsureUserConfig() const;
  std::shared_ptr<const State> Snapshot() const;

  const CataloguePaths paths_;
  std::mutex writeMutex_;         // one language switch or reload at a time
  mutable std::mutex stateMutex_;  // guards state_ only; held for a pointer copy
  std::shared_ptr<const State> state_;
};

}  // namespace pictorix
